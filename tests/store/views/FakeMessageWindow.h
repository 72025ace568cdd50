#pragma once
// A message window that records the calls the message list makes on it and,
// like the real view window, marks a shown unread message read and goes away
// when told to close.

#include "store/views/NMailboxViewer.h"
#include "store/views/TMessageWindow.h"

#include <QWidget>
#include <string>
#include <vector>

class FakeMessageWindow : public QWidget, public TMessageWindow {
public:
    explicit FakeMessageWindow(std::vector<std::string>* journal) : journal_(journal) {}

    QWidget* MessageWidget() override { return this; }
    void WMSetViewer(NMailboxViewer* viewer) override
    {
        Viewer = viewer;
        Log("viewer");
    }
    void WMShowMessage(std::int32_t mailbox, std::int32_t message) override
    {
        Log("show " + std::to_string(mailbox) + " " + std::to_string(message));
        if (FailShow)
            throw std::runtime_error("cannot show");
        MessageNumber = message;
        TNMailBox* box = Viewer->Mailbox();
        box->SetCurrentMailBoxNumber(mailbox);
        box->SetMsg_Number(message);
        if (box->Msg_Flag == 'U')
            box->SetMessageFlag('V');
    }
    void WMCloseViewer() override
    {
        Log("close");
        delete this;
    }
    void WMSetMessageNumber(std::int32_t mailbox, std::int32_t message) override
    {
        Log("number " + std::to_string(mailbox) + " " + std::to_string(message));
        MessageNumber = message;
    }

    NMailboxViewer* Viewer = nullptr;
    std::int32_t MessageNumber = 0;
    bool FailShow = false;
    int Id = 0;

private:
    void Log(const std::string& what) { journal_->push_back("#" + std::to_string(Id) + " " + what); }
    std::vector<std::string>* journal_;
};
