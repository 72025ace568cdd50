#include "client/MessageTextView.h"

#include "client/ViewFontLineLayout.h"
#include "controls/LinkFinder.h"
#include "platform/TextCodec.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextBlock>

MessageTextView::MessageTextView(QWidget* parent) : QPlainTextEdit(parent)
{
    UseViewFontLineLayout(*this);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    viewport()->setMouseTracking(true);
    // Ten pixels of margin on each side of the text.
    setViewportMargins(10, 0, 10, 0);
}

QString MessageTextView::ShownLine(const std::string& line)
{
    // The document would start a new block at each of these, and the links,
    // found per stored line, would land on the wrong line.
    QString text = BytesToScreen(line);
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
            c == QChar(0xFDD0) || c == QChar(0xFDD1))
            c = u' ';
    return text;
}

void MessageTextView::SetLines(const std::vector<std::string>& lines)
{
    lines_ = lines;
    QStringList shown;
    shown.reserve(qsizetype(lines.size()));
    for (const auto& l : lines)
        shown << ShownLine(l);
    // setPlainText: the text is never read as rich text or HTML.
    setPlainText(shown.join('\n'));
    links_.clear();
    pressed_ = nullptr;
    for (int i = 0; i < int(shown.size()); ++i)
        for (auto& link : FindLinks(shown[i], i))
            links_.push_back(std::move(link));
    MarkLinks();
}

std::vector<MessageTextView::Link> MessageTextView::FindLinks(const QString& line, int lineNumber)
{
    std::vector<Link> out;
    for (const auto& f : LinkFinder::Find(line))
        out.push_back({Link::Web, lineNumber, f.Start, f.Length, line.mid(f.Start, f.Length)});
    const auto overlapsWeb = [&out](int start, int length) {
        for (const auto& w : out)
            if (w.Type == Link::Web && start < w.Start + w.Length && w.Start < start + length)
                return true;
        return false;
    };
    // A web address without its scheme: "www." at the start of a word, up to a
    // blank or bracket, less the punctuation of the sentence it ends.
    static const QRegularExpression www(QStringLiteral(R"((?<![^\s(<\["'])www\.[^\s<>"()]*[^\s<>"().,;:!?'])"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (auto it = www.globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        const int start = int(m.capturedStart()), length = int(m.capturedLength());
        if (!overlapsWeb(start, length))
            out.push_back({Link::Web, lineNumber, start, length, m.captured()});
    }
    static const QRegularExpression mail(
        QStringLiteral(R"((?:mailto:)?[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)+)"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = mail.globalMatch(line);
    while (it.hasNext()) {
        const auto m = it.next();
        const int start = int(m.capturedStart()), length = int(m.capturedLength());
        if (!overlapsWeb(start, length))
            out.push_back({Link::Mail, lineNumber, start, length, m.captured()});
    }
    return out;
}

void MessageTextView::MarkLinks()
{
    QList<QTextEdit::ExtraSelection> marks;
    for (const auto& link : links_) {
        const QTextBlock block = document()->findBlockByNumber(link.Line);
        if (!block.isValid())
            continue;
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(block);
        s.cursor.setPosition(block.position() + link.Start);
        s.cursor.setPosition(block.position() + link.Start + link.Length, QTextCursor::KeepAnchor);
        s.format.setFontUnderline(true);
        s.format.setForeground(link.Type == Link::Web ? QColor(Qt::blue) : QColor(0, 128, 0));
        marks << s;
    }
    setExtraSelections(marks);
}

const MessageTextView::Link* MessageTextView::LinkAt(int line, int column) const
{
    for (const auto& link : links_)
        if (link.Line == line && column >= link.Start && column < link.Start + link.Length)
            return &link;
    return nullptr;
}

const MessageTextView::Link* MessageTextView::LinkUnder(const QPoint& p) const
{
    const QTextCursor c = cursorForPosition(p);
    // The cursor lands between characters: the character right of it is under the mouse
    // unless the mouse is past the end of the line.
    const QRect r = cursorRect(c);
    int column = c.positionInBlock();
    if (p.x() < r.left() && column > 0)
        --column;
    return LinkAt(c.blockNumber(), column);
}

void MessageTextView::mouseMoveEvent(QMouseEvent* e)
{
    viewport()->setCursor(LinkUnder(e->position().toPoint()) ? Qt::PointingHandCursor : Qt::IBeamCursor);
    QPlainTextEdit::mouseMoveEvent(e);
}

void MessageTextView::mousePressEvent(QMouseEvent* e)
{
    pressed_ = e->button() == Qt::LeftButton ? LinkUnder(e->position().toPoint()) : nullptr;
    QPlainTextEdit::mousePressEvent(e);
}

void MessageTextView::mouseReleaseEvent(QMouseEvent* e)
{
    QPlainTextEdit::mouseReleaseEvent(e);
    const Link* link = e->button() == Qt::LeftButton ? LinkUnder(e->position().toPoint()) : nullptr;
    // A drag that selects text is no click on a link.
    if (!link || link != pressed_ || textCursor().hasSelection())
        return;
    pressed_ = nullptr;
    const std::string text = ScreenToBytes(link->Text);
    if (link->Type == Link::Web && OnWebLinkClick)
        OnWebLinkClick(text);
    else if (link->Type == Link::Mail && OnMailLinkClick)
        OnMailLinkClick(text);
}
