#pragma once
// The application object: shows the text of an error that reaches the event
// loop in a message box, as the class library's default handler did.

#include <QApplication>
#include <string>

class ZvkApplication : public QApplication {
public:
    ZvkApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // "Zelvik Mail 32 ver. 2.30.133"
    static std::string DefaultTitle();
    void SetTitle(const std::string& title);
    const std::string& Title() const { return title_; }

private:
    std::string title_;
};
