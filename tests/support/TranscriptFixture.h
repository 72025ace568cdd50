#pragma once
// A mail component on a played server: the test feeds the server's lines to
// a fake socket and reads what the component wrote and which events it
// reported, by their names ("info gmiConnected 127.0.0.1").

#include "support/FakeMailSocket.h"
#include "support/MailEventNames.h"
#include "support/ScratchEnvironment.h"

#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

template <class Component>
class TranscriptFixture : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        Fresh();
    }
    // Makes the component each test starts with (NewComponent, then its settings).
    virtual void Fresh() = 0;

    // A new component on a new fake socket, for tests that run several transfers.
    void NewComponent()
    {
        events.clear();
        done = 0;
        auto socket = std::make_unique<FakeMailSocket>();
        fake = socket.get();
        mail = std::make_unique<Component>(nullptr, std::move(socket));
        mail->OnMailError = [this](Component*, auto code, const std::string& text) {
            events.push_back("error " + EventName(code) + " " + text);
        };
        mail->OnDone = [this](Component*) { ++done; };
    }

    template <class Code>
    void RecordInfo(Code code, const std::string& text)
    {
        events.push_back("info " + EventName(code) + " " + text);
    }

    // Lets the posted ends of transfers run.
    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    bool HasEvent(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }

    FakeMailSocket* fake = nullptr;
    std::unique_ptr<Component> mail;
    std::vector<std::string> events;
    int done = 0;
};
