#pragma once
// The read-only message text of a view window. The text is always plain text:
// nothing in a message is read as markup. Web addresses are underlined in
// blue and e-mail addresses ("mailto:" ones included) in green; a click on one
// is reported with the link's text.

#include <QPlainTextEdit>
#include <functional>
#include <string>
#include <vector>

class MessageTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MessageTextView(QWidget* parent = nullptr);

    struct Link {
        enum Kind { Web, Mail } Type;
        int Line;
        int Start, Length; // characters in the line as shown
        QString Text;
    };

    // The lines as bytes; shown through the one screen conversion.
    void SetLines(const std::vector<std::string>& lines);
    const std::vector<std::string>& Lines() const { return lines_; }
    const std::vector<Link>& Links() const { return links_; }
    // The link at a position in the document, or none.
    const Link* LinkAt(int line, int column) const;

    std::function<void(const std::string& url)> OnWebLinkClick;
    std::function<void(const std::string& address)> OnMailLinkClick;

    // A stored line as shown: line and paragraph breaks inside it become blanks.
    static QString ShownLine(const std::string& line);
    // Finds the links of one shown line.
    static std::vector<Link> FindLinks(const QString& line, int lineNumber);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    const Link* LinkUnder(const QPoint& p) const;
    void MarkLinks();

    std::vector<std::string> lines_;
    std::vector<Link> links_;
    const Link* pressed_ = nullptr;
};
