/*
 * Checks which link texts count as openable web links and that a link from a message reaches the
 * configured browser as one unchanged argument. The fixture installs a shell script as the
 * browser; it writes its arguments one per line to a temporary file and renames it to args.txt, so
 * Recorded never reads a half-written file. Refused links and a missing browser are seen as
 * recorded messages.
 */
#include "client/WebLinks.h"
#include "platform/gui/MessageService.h"
#include "store/Settings.h"
#include "support/ScratchEnvironment.h"

#include <QThread>
#include <sys/stat.h>

namespace {

class WebLinksTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        Settings = TSettingsVariables{};
        MessageService::ClearMessages();
        MessageService::SetMessageResponder([](const MessageRequest&) { return int(mrOk); });
        // A browser that records its arguments, one per line.
        out = Dir() + "args.txt";
        WriteFile(Dir() + "browser",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + out + ".tmp && mv " + out + ".tmp " + out + "\n");
        ::chmod((Dir() + "browser").c_str(), 0700);
        Settings.Options.Browser = Dir() + "browser";
    }
    void TearDown() override
    {
        MessageService::SetMessageResponder(nullptr);
        ScratchEnvironment::TearDown();
    }
    std::string Recorded() const
    {
        // Polls for up to about 3 seconds because the browser runs separately from the test.
        for (int i = 0; i < 300 && !Exists(out); ++i)
            QThread::msleep(10);
        return Exists(out) ? ReadFile(out) : std::string();
    }
    std::string out;
};

} // namespace

TEST(WebLinkSchemes, OnlyWebAddressesAreOpenable)
{
    struct Row {
        const char* name;
        const char* url;
        bool openable;
    } rows[] = {
        {"http", "http://example.org/", true},
        {"https-upper-case", "HTTPS://example.org/a?b=1&c=2", true},
        {"ftp", "ftp://ftp.example.org/pub/file.tar.gz", true},
        {"file", "file:///etc/passwd", false},
        {"javascript", "javascript:alert(1)", false},
        {"mailto", "mailto:ann@example.org", false},
        {"option-for-the-browser", "--new-window=http://x/", false},
        {"scheme-without-address", "http://", false},
        {"scheme-without-slashes", "http:example.org", false},
        {"blank-inside", "http://example.org/a b", false},
        {"line-break-inside", "http://example.org/\n--help", false},
        {"empty", "", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsOpenableWebLink(r.url), r.openable) << r.name;
}

TEST_F(WebLinksTest, AClickedLinkIsTheBrowsersOneArgument)
{
    // Shell characters in the link come back verbatim, so no shell interpreted the argument.
    const std::string url = "https://example.org/x?a=$(touch%20pwned);b='c'&d=`id`";
    OpenMessageLink(url);
    EXPECT_EQ(Recorded(), url + "\n");
    EXPECT_TRUE(MessageService::Messages().empty());
}

TEST_F(WebLinksTest, AWwwAddressOpensAsAnHttpOne)
{
    OpenMessageLink("www.example.org/a");
    EXPECT_EQ(Recorded(), "http://www.example.org/a\n");
    EXPECT_TRUE(MessageService::Messages().empty());
}

TEST_F(WebLinksTest, OtherLinksAreRefused)
{
    OpenMessageLink("file:///etc/passwd");
    ASSERT_EQ(MessageService::Messages().size(), 1u);
    EXPECT_EQ(MessageService::Messages()[0].Text, "Only web addresses (http, https and ftp) are opened from messages.");
    // Waits so that a browser, had one started, would have had time to write its file.
    QThread::msleep(200);
    EXPECT_FALSE(Exists(out));
}

TEST_F(WebLinksTest, ABrowserIsNeeded)
{
    // An empty browser setting raises the configure message instead of starting anything.
    Settings.Options.Browser.clear();
    OpenMessageLink("http://example.org/");
    ASSERT_EQ(MessageService::Messages().size(), 1u);
    EXPECT_EQ(MessageService::Messages()[0].Text,
              "You have not configured a web browser. Use the Setup|Options menu choice to configure one.");
    Settings.Options.Browser = Dir() + "missing-browser";
    // A browser path that does not exist gives a second message, this one of type Error.
    OpenURLInBrowser("http://example.org/");
    ASSERT_EQ(MessageService::Messages().size(), 2u);
    EXPECT_EQ(MessageService::Messages()[1].Type, MsgDlgType::Error);
}
