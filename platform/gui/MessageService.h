#pragma once
// Every message box, file dialog and input box goes through here: the system's
// texts stay as they are ("\r" breaks the line), and tests answer in-process.

#include <QColor>
#include <QFont>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

enum MsgDlgButton : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
};

enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

struct MessageRequest {
    std::string Text;    // as the system gives it, bytes
    std::string Caption; // empty: the application title
    MsgDlgType Type = MsgDlgType::Information;
    unsigned Buttons = mbOK;
};

struct FileRequest {
    enum Kind { Open, OpenMany, Save, Folder };
    Kind Type = Open;
    std::string Caption;
    std::string InitialFolder;
    std::string FileName;
    std::string Filter; // "Text files (*.txt)|*.txt|All files|*.*"
    std::string DefaultExt;
};

struct InputRequest {
    std::string Caption, Prompt, Value;
    bool Password = false;
};

class MessageService {
public:
    // A message with buttons; the result is the ModalResult of the button pressed.
    static int MessageDlg(const std::string& text, MsgDlgType type, unsigned buttons, const std::string& caption = {});
    // An information box with OK.
    static void ShowMessage(const std::string& text);
    // The box shown for an exception that reached the event loop.
    static void ShowError(const std::string& text);
    // Chosen paths (one unless OpenMany); empty when cancelled.
    static std::vector<std::string> FileDialog(const FileRequest& request);
    // The edited text; nothing when cancelled.
    static std::optional<std::string> InputQuery(const InputRequest& request);

    // The font and colour pickers; nothing when cancelled.
    static std::optional<QFont> FontDialog(const QFont& initial);
    static std::optional<QColor> ColorDialog(const QColor& initial);

    // The caption used when a request has none.
    static void SetApplicationTitle(const std::string& title);
    static const std::string& ApplicationTitle();

    // Screen form of a system text: "\r" and "\r\n" become line breaks.
    static std::string ScreenText(const std::string& text);
    // Qt's filter text for a filter of the form "name|pattern|name|pattern".
    static std::string QtFilter(const std::string& filter);

    // Tests: answer requests instead of showing dialogs; every request is recorded.
    static void SetMessageResponder(std::function<int(const MessageRequest&)> responder);
    static void SetFileResponder(std::function<std::vector<std::string>(const FileRequest&)> responder);
    static void SetInputResponder(std::function<std::optional<std::string>(const InputRequest&)> responder);
    static void SetFontResponder(std::function<std::optional<QFont>(const QFont&)> responder);
    static void SetColorResponder(std::function<std::optional<QColor>(const QColor&)> responder);
    static const std::vector<MessageRequest>& Messages();
    static void ClearMessages();
};
