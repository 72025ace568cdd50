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
    // The application's title: message boxes without a caption and the
    // notification-area tip show it; window captions do not.
    static void SetTitle(const std::string& title);
    static const std::string& Title();
};
