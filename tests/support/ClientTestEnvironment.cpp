#include "support/ClientTestEnvironment.h"

#include "client/SoundPlayer.h"
#include "client/TMailMainForm.h"
#include "client/WindowFactories.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"
#include "store/TWinRegistry.h"

void ClientTestEnvironment::SetUp()
{
    ScratchEnvironment::SetUp();
    ProgramEnd::Reset();
    Settings = TSettingsVariables{};
    MailboxList.clear();
    MessageService::ClearMessages();
}

void ClientTestEnvironment::TearDown()
{
    window.reset();
    ModalRunner::SetHook(nullptr);
    SoundPlayer::SetHook(nullptr);
    MessageService::SetMessageResponder(nullptr);
    MessageService::SetFileResponder(nullptr);
    WindowFactories::Clear();
    ScratchEnvironment::TearDown();
}

void ClientTestEnvironment::AnswerMessagesInTurn()
{
    answers.clear();
    MessageService::SetMessageResponder([this](const MessageRequest&) {
        if (answers.empty())
            return int(mrOk);
        const int a = answers.front();
        answers.pop_front();
        return a;
    });
}

void ClientTestEnvironment::SeedUser()
{
    TWinRegistry reg(BuildSettingsKey());
    reg.WriteString("User", "Name", "Ann");
    reg.WriteString("User", "ID", "ann");
    reg.WriteString("SMTP", "Server", "127.0.0.1");
    reg.WriteString("POP3", "Server", "127.0.0.1");
}

void ClientTestEnvironment::ShowMainWindow()
{
    window.reset();
    window = std::make_unique<TMailMainForm>();
    window->show();
}
