/*
 * Sends each box and dialog request through one shared State. A request first checks whether the
 * program is ending, then asks a test responder if one is set, and only then shows a real Qt
 * dialog parented to the active window. Message requests are also logged for tests to read and
 * clear. System texts go to the screen through ScreenText and BytesToScreen, and answers come back
 * through ScreenToBytes. Each real dialog runs inside a ProgramEnd::ModalScope, so the end of the
 * program can wait for it.
 */
#include "platform/gui/MessageService.h"

#include "platform/gui/DialogBorder.h"
#include "platform/gui/ProgramEnd.h"
#include "platform/TextCodec.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>

namespace {

// The single shared instance; an empty responder means real dialogs are shown.
struct State {
    std::string title = "Zelvik Mail 32";
    std::function<int(const MessageRequest&)> messageResponder;
    std::function<std::vector<std::string>(const FileRequest&)> fileResponder;
    std::function<std::optional<std::string>(const InputRequest&)> inputResponder;
    std::function<std::optional<QFont>(const QFont&)> fontResponder;
    std::function<std::optional<QColor>(const QColor&)> colorResponder;
    // Only MessageDlg appends here, so file, input, font and colour requests are not logged.
    std::vector<MessageRequest> messages;
};

State& S()
{
    static State s;
    return s;
}

// May be null when no application window is active; the dialog is then top-level.
QWidget* DialogParent() { return QApplication::activeWindow(); }

QString Screen(const std::string& text) { return BytesToScreen(MessageService::ScreenText(text)); }

int ShowBox(const MessageRequest& r)
{
    QMessageBox box(DialogParent());
    // An empty caption falls back to the current application title.
    box.setWindowTitle(Screen(r.Caption.empty() ? S().title : r.Caption));

    // Texts may carry a server's reply: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(Screen(r.Text));
    switch (r.Type) {
    case MsgDlgType::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgDlgType::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgDlgType::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgDlgType::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgDlgType::Custom:
        break;
    }
    struct ButtonMap {
        unsigned flag;
        QMessageBox::StandardButton button;
        int result;
    };
    static const ButtonMap map[] = {
        {mbYes, QMessageBox::Yes, mrYes},
        {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},
        {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort},
        {mbRetry, QMessageBox::Retry, mrRetry},
        {mbIgnore, QMessageBox::Ignore, mrIgnore},
        {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
        {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    };
    // Buttons are added in the table's order; mbAll is handled separately below.
    for (const auto& m : map)
        if (r.Buttons & m.flag)
            box.addButton(m.button);
    // All is a custom button, so exec returns no standard value for it; it is recognised through
    // clickedButton instead.
    QPushButton* all = (r.Buttons & mbAll) ? box.addButton(QObject::tr("&All"), QMessageBox::AcceptRole) : nullptr;
    // A request with no buttons still gets OK, so the box can be closed and answers mrOk.
    if (r.Buttons == 0)
        box.addButton(QMessageBox::Ok);
    // The box sizes itself for its text and a title bar narrower than a window
    // manager's, so a short text cut the caption. Its icon built its layout afresh.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(TitleBarWidth(&box, box.windowTitle()), 0, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    int pressed = 0;
    {
        // The scope ends as soon as exec returns, so the modal count drops before the answer is
        // worked out.
        ProgramEnd::ModalScope modal;
        pressed = box.exec();
    }
    if (all && box.clickedButton() == all)
        return mrAll;
    for (const auto& m : map)
        if (pressed == m.button)
            return m.result;
    // Any return value not in the table counts as Cancel when Cancel was offered, and as mrNone
    // otherwise.
    return (r.Buttons & mbCancel) ? mrCancel : mrNone;
}

// What a box answers unseen once the program is ending: Cancel, else No, else OK.
int EndingAnswer(unsigned buttons)
{
    // For example, mbYes|mbNo|mbCancel gives mrCancel, mbYes|mbNo gives mrNo, and mbYes alone
    // gives mrNone.
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbOK)
        return mrOk;
    return mrNone;
}

} // namespace

std::string MessageService::ScreenText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone "\r" and a "\r\n" pair each become one "\n": "a\r\nb\rc" gives "a\nb\nc". A lone
        // "\n" is copied as it is.
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string MessageService::QtFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at every bar and keeps empty parts; "<=" lets a trailing bar give a final empty part,
    // and an empty filter gives one empty part.
    while (start <= filter.size()) {
        const auto bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string out;
    // Parts are taken as name and pattern pairs, and a last name without a pattern is dropped. For
    // example, "Text files (*.txt)|*.txt;*.log|All files|*.*" gives "Text files (*.txt) (*.txt
    // *.log);;All files (*)".
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        for (auto& c : patterns)
            if (c == ';')
                c = ' ';
        // "*.*" means every file, with or without a dot.
        for (std::size_t p; (p = patterns.find("*.*")) != std::string::npos;)
            patterns.erase(p + 1, 2);
        if (!out.empty())
            out += ";;";
        out += parts[i] + " (" + patterns + ")";
    }
    return out;
}

int MessageService::MessageDlg(const std::string& text, MsgDlgType type, unsigned buttons, const std::string& caption)
{
    MessageRequest r{text, caption, type, buttons};
    // The request is logged before the ending check, so tests also see boxes that were answered
    // unseen.
    S().messages.push_back(r);
    if (ProgramEnd::Requested())
        return EndingAnswer(buttons);
    if (S().messageResponder)
        return S().messageResponder(r);
    return ShowBox(r);
}

void MessageService::ShowMessage(const std::string& text) { MessageDlg(text, MsgDlgType::Information, mbOK); }

void MessageService::ShowError(const std::string& text) { MessageDlg(text, MsgDlgType::Error, mbOK); }

std::vector<std::string> MessageService::FileDialog(const FileRequest& r)
{
    if (ProgramEnd::Requested())
        return {};
    if (S().fileResponder)
        return S().fileResponder(r);
    const QString caption = BytesToScreen(r.Caption);
    QString start = BytesToScreen(r.InitialFolder);
    if (!r.FileName.empty())
        start = start.isEmpty() ? BytesToScreen(r.FileName) : start + "/" + BytesToScreen(r.FileName);
    const QString filter = BytesToScreen(QtFilter(r.Filter));
    std::vector<std::string> out;
    // This scope covers whichever dialog the switch opens and ends when the function returns.
    ProgramEnd::ModalScope modal;
    switch (r.Type) {
    case FileRequest::Open: {
        const QString f = QFileDialog::getOpenFileName(DialogParent(), caption, start, filter);
        if (!f.isEmpty())
            out.push_back(ScreenToBytes(f));
        break;
    }
    case FileRequest::OpenMany:
        for (const QString& f : QFileDialog::getOpenFileNames(DialogParent(), caption, start, filter))
            out.push_back(ScreenToBytes(f));
        break;
    case FileRequest::Save: {
        QFileDialog dialog(DialogParent(), caption, start, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Qt appends the default suffix to a name typed without one.
        if (!r.DefaultExt.empty())
            dialog.setDefaultSuffix(BytesToScreen(r.DefaultExt));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            out.push_back(ScreenToBytes(dialog.selectedFiles().first()));
        break;
    }
    case FileRequest::Folder: {
        // A folder choice uses no filter.
        const QString f = QFileDialog::getExistingDirectory(DialogParent(), caption, start);
        if (!f.isEmpty())
            out.push_back(ScreenToBytes(f));
        break;
    }
    }
    return out;
}

std::optional<std::string> MessageService::InputQuery(const InputRequest& r)
{
    if (ProgramEnd::Requested())
        return std::nullopt;
    if (S().inputResponder)
        return S().inputResponder(r);
    bool ok = false;
    ProgramEnd::ModalScope modal;
    // Caption and prompt go through ScreenText to get line breaks; the initial value is converted
    // as plain bytes, so a "\r" in it stays.
    const QString text = QInputDialog::getText(DialogParent(), Screen(r.Caption), Screen(r.Prompt),
                                               r.Password ? QLineEdit::Password : QLineEdit::Normal,
                                               BytesToScreen(r.Value), &ok);
    // ok is false only on cancel, which tells a cancelled box apart from an accepted empty text.
    if (!ok)
        return std::nullopt;
    return ScreenToBytes(text);
}

std::optional<QFont> MessageService::FontDialog(const QFont& initial)
{
    if (ProgramEnd::Requested())
        return std::nullopt;
    if (S().fontResponder)
        return S().fontResponder(initial);
    bool ok = false;
    ProgramEnd::ModalScope modal;
    const QFont f = QFontDialog::getFont(&ok, initial, DialogParent());
    return ok ? std::optional<QFont>(f) : std::nullopt;
}

std::optional<QColor> MessageService::ColorDialog(const QColor& initial)
{
    if (ProgramEnd::Requested())
        return std::nullopt;
    if (S().colorResponder)
        return S().colorResponder(initial);
    ProgramEnd::ModalScope modal;
    const QColor c = QColorDialog::getColor(initial, DialogParent());
    // Qt returns an invalid colour on cancel, and that becomes no value.
    return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
}

void MessageService::SetFontResponder(std::function<std::optional<QFont>(const QFont&)> responder)
{
    S().fontResponder = std::move(responder);
}

void MessageService::SetColorResponder(std::function<std::optional<QColor>(const QColor&)> responder)
{
    S().colorResponder = std::move(responder);
}

// ZvkApplication's constructor sets this; until then the default in State is used.
void MessageService::SetApplicationTitle(const std::string& title) { S().title = title; }
const std::string& MessageService::ApplicationTitle() { return S().title; }

void MessageService::SetMessageResponder(std::function<int(const MessageRequest&)> responder)
{
    S().messageResponder = std::move(responder);
}

void MessageService::SetFileResponder(std::function<std::vector<std::string>(const FileRequest&)> responder)
{
    S().fileResponder = std::move(responder);
}

void MessageService::SetInputResponder(std::function<std::optional<std::string>(const InputRequest&)> responder)
{
    S().inputResponder = std::move(responder);
}

// The log grows with every message until ClearMessages is called.
const std::vector<MessageRequest>& MessageService::Messages() { return S().messages; }
void MessageService::ClearMessages() { S().messages.clear(); }
