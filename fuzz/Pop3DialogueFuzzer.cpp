// The POP3 dialogue on arbitrary server bytes, after a connect.
#include "support/FakeMailSocket.h"
#include "transport/GetMail.h"

#include <QCoreApplication>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // One application per process, kept for the whole run, so the events of each input can be
    // processed.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto socket = std::make_unique<FakeMailSocket>();
    FakeMailSocket* fake = socket.get();
    // GetMail owns the socket; the raw pointer is kept to play the server side.
    GetMail mail(nullptr, std::move(socket));
    GetMailOptions options;
    options.Mail_Server = "127.0.0.1";
    options.User_ID = "u";
    options.User_Password = "p";
    mail.UIDL_List = {"a", "b"};
    int loaded = 0;
    mail.OnMessageLoaded = [&](GetMail*) {
        // Alternates answers: the first loaded message is deleted, the second kept, and so on.
        return ++loaded % 2 ? GetMailMessageDecision::Delete : GetMailMessageDecision::Keep;
    };
    mail.OnHeadersLoaded = [&](GetMail*) {
        // The input's length picks header skipping (a multiple of 3) and preview (even), so one
        // corpus reaches each combination.
        return size % 3 == 0 ? GetMailHeaderDecision::Skip : GetMailHeaderDecision::Retrieve;
    };
    options.Opt_Preview = size % 2 == 0;
    mail.Start(options);
    fake->Accept();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::size_t i = 0; i < input.size(); i += 97)
        fake->Feed(input.substr(i, 97));
    fake->PeerCloses();
    QCoreApplication::processEvents();
    return 0;
}
