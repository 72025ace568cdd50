// The SMTP reply reader, alone and inside the SMTP dialogue, on arbitrary
// server bytes.
#include "support/FakeMailSocket.h"
#include "transport/LineReader.h"
#include "transport/SendMail.h"
#include "transport/SmtpReplyReader.h"
#include "transport/TransportLimits.h"

#include <QCoreApplication>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    SmtpReplyReader replies;
    LineReader lines(TransportLimits::kMaxLineLength);
    // The same input drives both parts; first the reader alone, where a reply reported complete
    // with no lines traps at once.
    lines.Feed(input, [&](std::string_view l) {
        if (replies.Line(l) == SmtpReplyReader::Result::Complete && replies.Reply().Lines.empty())
            __builtin_trap();
        return true;
    });

    auto socket = std::make_unique<FakeMailSocket>();
    FakeMailSocket* fake = socket.get();
    SendMail mail(nullptr, std::move(socket));
    mail.SMTP_Server = "127.0.0.1";
    mail.FROM_Address = "a@example.org";
    // Two To recipients and one Bcc give the dialogue several addresses to handle.
    mail.ListTo = {"b@example.org", "c@example.org|C"};
    mail.ListBcc = {"d@example.org"};
    mail.MailText = {"text", "."};
    // Odd lengths keep the connection open after sending, even ones do not.
    mail.KeepConnectionOpen = size % 2;
    mail.SetAction(TMailAction::Send_Mail);
    fake->Accept();
    // Server bytes come in 61-byte pieces, then the peer closes and pending events run once.
    for (std::size_t i = 0; i < input.size(); i += 61)
        fake->Feed(input.substr(i, 61));
    fake->PeerCloses();
    QCoreApplication::processEvents();
    return 0;
}
