// The dial-up service against NetworkManager's stand-in on a private bus:
// only the dial-up kinds, dials that connect, fail or hang, the hang-up, and
// user names and passwords kept in the service.
#include "LocalPeers.h"
#include "platform/NetworkManagerDialUp.h"
#include "support/NetworkManagerStandIn.h"
#include "support/ScratchEnvironment.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace {

using Strings = std::vector<std::string>;

// Six profiles of several kinds. Only the gsm, vpn, pppoe and wireguard ones are expected as
// dial-up entries. The active ethernet profile must not count as an active dial-up connection.
// "outcome" gives the dials that fail or hang in the tests below.
const char* const kProfiles = R"({"step_ms": 20, "profiles": [
  {"id": "Wired", "uuid": "u-wired", "type": "802-3-ethernet", "active": true},
  {"id": "Mobile", "uuid": "u-mobile", "type": "gsm", "username": "ann", "password": "pw"},
  {"id": "Home WiFi", "uuid": "u-home-wifi", "type": "802-11-wireless"},
  {"id": "Office VPN", "uuid": "u-office-vpn", "type": "vpn", "username": "vic", "password": "vpw", "outcome": "fail"},
  {"id": "DSL", "uuid": "u-dsl", "type": "pppoe", "username": "dsl", "outcome": "hang"},
  {"id": "Tunnel", "uuid": "u-tunnel", "type": "wireguard"}]})";

// Each test gets its own scratch folder, a freshly started standIn serving kProfiles, and a
// dial-up client whose progress reports are collected in the order they arrive.
class NetworkManagerDialUpTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        // standIn is started before OnSystemBus, so the client finds the service. A client made
        // after Stop reports itself unavailable (see the first test).
        standIn = std::make_unique<NetworkManagerStandIn>(Dir());
        ASSERT_TRUE(standIn->Start(kProfiles));
        service = NetworkManagerDialUp::OnSystemBus();
        // Each report is kept as the text RasStateText gives for its state and error, together
        // with its handle. Tests can then check the whole sequence and that every report belongs
        // to one dial.
        service->OnProgress = [this](const std::string& handle, const DialUpProgress& p) {
            progress.push_back(RasStateText(p.State, p.Error));
            handles.push_back(handle);
        };
    }
    void TearDown() override
    {
        // Torn down in reverse order of creation: the client before the service it talks to, then
        // the scratch folder.
        service.reset();
        standIn.reset();
        ScratchEnvironment::TearDown();
    }
    // A dial has ended once the last report is Connected or Disconnected, or is an error sentence.
    // An error sentence is told apart from state names such as "Connecting device" by the full
    // stop it contains, as in "The login failed.".
    bool Ended()
    {
        return !progress.empty() && (progress.back() == "Connected" || progress.back() == "Disconnected" ||
                                     progress.back().find('.') != std::string::npos);
    }
    // Entry names of the active dial-up connections, in the order EnumConnections gives them. A
    // failed enumeration also fails the calling test.
    Strings Active()
    {
        std::vector<DialUpConnection> connections;
        std::string error;
        EXPECT_TRUE(service->EnumConnections(connections, error)) << error;
        Strings names;
        for (const auto& c : connections)
            names.push_back(c.Entry);
        return names;
    }
    // True when standIn's journal of the calls it received holds exactly this line, e.g.
    // "ActivateConnection Mobile".
    bool Journalled(const std::string& line)
    {
        const Strings j = standIn->Journal();
        return std::find(j.begin(), j.end(), line) != j.end();
    }

    std::unique_ptr<NetworkManagerStandIn> standIn;
    std::unique_ptr<NetworkManagerDialUp> service;
    Strings progress, handles;
};

} // namespace

TEST_F(NetworkManagerDialUpTest, OnlyTheDialUpKindsAreEntriesOrActiveConnections)
{
    // Available must be true while standIn answers on the bus.
    EXPECT_TRUE(service->Available());
    std::vector<DialUpEntry> entries;
    std::string error;
    ASSERT_TRUE(service->EnumEntries(entries, error)) << error;
    Strings names, keys;
    for (const auto& e : entries) {
        names.push_back(e.Name);
        keys.push_back(e.Key);
    }
    // Entries keep the profiles' order and are keyed by uuid. The wired and wireless profiles are
    // left out.
    EXPECT_EQ(names, (Strings{"Mobile", "Office VPN", "DSL", "Tunnel"}));
    EXPECT_EQ(keys, (Strings{"u-mobile", "u-office-vpn", "u-dsl", "u-tunnel"}));
    EXPECT_EQ(Active(), Strings{}); // the wired link is up, but it does not dial

    // Once standIn stops, a newly made client finds nothing: it is unavailable and listing entries
    // fails.
    standIn->Stop();
    auto gone = NetworkManagerDialUp::OnSystemBus();
    EXPECT_FALSE(gone->Available());
    EXPECT_FALSE(gone->EnumEntries(entries, error));
}

TEST_F(NetworkManagerDialUpTest, DialFollowsTheStatesToConnectedAndHangUpEndsIt)
{
    std::string handle, error;
    // Dial returns at once with a handle. The states arrive later through OnProgress while events
    // run.
    ASSERT_TRUE(service->Dial("u-mobile", handle, error)) << error;
    ASSERT_TRUE(RunEventsUntil([&] { return Ended(); }));
    // A dial that succeeds passes through exactly these three states, in this order.
    EXPECT_EQ(progress, (Strings{"Connecting device", "Authenticated", "Connected"}));
    for (const auto& h : handles)
        EXPECT_EQ(h, handle);
    EXPECT_TRUE(Journalled("ActivateConnection Mobile"));
    EXPECT_EQ(Active(), Strings{"Mobile"});

    // HangUp deactivates the same profile that Dial activated, as the journal shows.
    ASSERT_TRUE(service->HangUp(handle, error)) << error;
    EXPECT_TRUE(Journalled("DeactivateConnection Mobile"));
    EXPECT_EQ(Active(), Strings{});
    EXPECT_TRUE(service->HangUp(handle, error)); // gone already: nothing to hang up
}

TEST_F(NetworkManagerDialUpTest, AFailedDialEndsWithTheServicesReason)
{
    std::string handle, error;
    // The dial itself is accepted. Its failure only shows later, in the progress reports.
    ASSERT_TRUE(service->Dial("u-office-vpn", handle, error)) << error;
    ASSERT_TRUE(RunEventsUntil([&] { return Ended(); }));
    EXPECT_EQ(progress.front(), "Connecting device");
    // The service's reason for the failure reaches OnProgress as a sentence from RasStateText.
    EXPECT_EQ(progress.back(), "The login failed.");
    EXPECT_EQ(Active(), Strings{});

    EXPECT_FALSE(service->Dial("u-home-wifi", handle, error)); // not a dial-up entry
    // A key that matches no profile fails, and the error names that key.
    EXPECT_FALSE(service->Dial("Nowhere", handle, error));
    EXPECT_NE(error.find("Nowhere"), std::string::npos);
}

TEST_F(NetworkManagerDialUpTest, ADialThatHangsCanBeHungUpWhileItActivates)
{
    std::string handle, error;
    ASSERT_TRUE(service->Dial("u-dsl", handle, error)) << error;
    // The hanging profile never reaches Connected, so the test waits only for the first report. By
    // then the profile already counts as active, and HangUp must end it while it is still
    // activating.
    ASSERT_TRUE(RunEventsUntil([&] { return !progress.empty(); }));
    EXPECT_EQ(Active(), Strings{"DSL"});
    ASSERT_TRUE(service->HangUp(handle, error)) << error;
    EXPECT_EQ(Active(), Strings{});
}

TEST_F(NetworkManagerDialUpTest, UserNameAndPasswordAreReadAndStoredInTheProfile)
{
    DialUpCredentials c;
    std::string error;
    // PasswordReturned tells whether a password came back with the user name. The DSL profile
    // below has none.
    ASSERT_TRUE(service->GetEntryDialParams("u-mobile", c, error)) << error;
    EXPECT_EQ(c.UserName, "ann");
    EXPECT_EQ(c.Password, "pw");
    EXPECT_TRUE(c.PasswordReturned);

    ASSERT_TRUE(service->SetEntryDialParams("u-mobile", "bob", "new pw", error)) << error;
    // Storing credentials sends an Update of the profile to the service.
    EXPECT_TRUE(Journalled("Update Mobile"));
    ASSERT_TRUE(service->GetEntryDialParams("u-mobile", c, error)) << error;
    EXPECT_EQ(c.UserName, "bob");
    EXPECT_EQ(c.Password, "new pw");

    // The update replaces the profile: what it did not touch must come back unchanged.
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(standIn->Address()), "check");
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager/Settings/1",
                                       "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings"));
    const auto settings = qdbus_cast<QMap<QString, QVariantMap>>(reply.arguments().value(0).value<QDBusArgument>());
    // The apn and ipv4 method are not in kProfiles, so they come from standIn's own profile. They
    // must still be there after the Update.
    EXPECT_EQ(settings.value("gsm").value("apn").toString(), "internet");
    EXPECT_EQ(settings.value("connection").value("id").toString(), "Mobile");
    EXPECT_EQ(settings.value("ipv4").value("method").toString(), "auto");
    EXPECT_FALSE(settings.value("gsm").contains("password")); // a secret, not a setting
    QDBusConnection::disconnectFromBus("check");

    // The vpn kind must round-trip its user name and password the same way the gsm kind does.
    ASSERT_TRUE(service->GetEntryDialParams("u-office-vpn", c, error)) << error;
    EXPECT_EQ(c.UserName, "vic");
    EXPECT_EQ(c.Password, "vpw");
    ASSERT_TRUE(service->SetEntryDialParams("u-office-vpn", "val", "v2", error)) << error;
    ASSERT_TRUE(service->GetEntryDialParams("u-office-vpn", c, error)) << error;
    EXPECT_EQ(c.UserName, "val");
    EXPECT_EQ(c.Password, "v2");

    ASSERT_TRUE(service->GetEntryDialParams("u-dsl", c, error)) << error;
    EXPECT_EQ(c.UserName, "dsl");
    EXPECT_FALSE(c.PasswordReturned);
    // Storing credentials on the wireguard entry is refused.
    EXPECT_FALSE(service->SetEntryDialParams("u-tunnel", "x", "y", error));
}

TEST_F(NetworkManagerDialUpTest, AnswersOfAnotherKindFailTheCallInsteadOfGivingNothing)
{
    // Every call must give exactly this error when a reply has an unexpected D-Bus signature.
    const std::string wrong = "NetworkManager gave an answer of an unexpected kind.";
    // Each row restarts standIn with one reply in another signature: "as" for the connection list,
    // "a{ss}" for the secrets.
    const struct {
        const char* name;
        std::string config;
    } rows[] = {
        {"connection list of another signature",
         R"({"list": "as", "profiles": [{"id": "Mobile", "uuid": "u-mobile", "type": "gsm", "username": "ann"}]})"},
        {"secrets of another signature",
         R"({"profiles": [{"id": "Mobile", "uuid": "u-mobile", "type": "gsm", "username": "ann", "password": "pw",
             "secrets": "a{ss}"}]})"},
    };
    for (const auto& r : rows) {
        // The old client is released before standIn restarts, and a new one is made after, so it
        // talks to the restarted service.
        service.reset();
        ASSERT_TRUE(standIn->Start(r.config)) << r.name;
        service = NetworkManagerDialUp::OnSystemBus();
        std::vector<DialUpEntry> entries;
        std::string error;
        const bool listed = service->EnumEntries(entries, error);
        DialUpCredentials c;
        std::string readError, writeError;
        // Reading credentials fails in both rows with the exact message.
        EXPECT_FALSE(service->GetEntryDialParams("u-mobile", c, readError)) << r.name;
        EXPECT_EQ(readError, wrong) << r.name;
        // An update from secrets that could not be read would replace the profile without them.
        EXPECT_FALSE(service->SetEntryDialParams("u-mobile", "bob", "new", writeError)) << r.name;
        EXPECT_EQ(writeError, wrong) << r.name;
        // No Update may reach the service when the secrets could not be read.
        EXPECT_FALSE(Journalled("Update Mobile")) << r.name;
        // Only the row with a malformed list makes enumeration fail. With malformed secrets,
        // listing the entries still succeeds.
        if (r.config.find("\"list\"") != std::string::npos) {
            EXPECT_FALSE(listed) << r.name;
            EXPECT_EQ(error, wrong) << r.name;
        } else {
            EXPECT_TRUE(listed) << r.name << ": " << error;
        }
    }
}

TEST_F(NetworkManagerDialUpTest, SettingsThatComeAfterTheReadTimeOutLeaveTheProfileOut)
{
    // Well past the read time-out and well within what a dial may wait: a
    // read that waited that long would hold the window for it.
    service.reset();
    // The Slow profile answers GetSettings only after late_ms, 3000 ms. The Mobile profile answers
    // at once.
    ASSERT_TRUE(standIn->Start(R"({"profiles": [{"id": "Slow", "uuid": "u-slow", "type": "gsm", "settings": "late",
        "late_ms": 3000}, {"id": "Mobile", "uuid": "u-mobile", "type": "gsm", "username": "ann"}]})"));
    service = NetworkManagerDialUp::OnSystemBus();
    std::vector<DialUpEntry> entries;
    std::string error;
    ASSERT_TRUE(service->EnumEntries(entries, error)) << error;
    Strings names;
    for (const auto& e : entries)
        names.push_back(e.Name);
    // Enumeration still succeeds, giving only the profile that answered in time.
    EXPECT_EQ(names, Strings{"Mobile"});
    EXPECT_TRUE(Journalled("GetSettings Slow")) << "it was asked, and left out";
}

TEST_F(NetworkManagerDialUpTest, NewAndEditEntryStartTheProfileEditorWithItsArguments)
{
    // The editor is a script that appends each call's arguments to editor.args as one line. Mode
    // 0700 lets the owner run it.
    const std::string editor = Dir() + "editor.sh";
    std::ofstream(editor) << "#!/bin/sh\necho \"$@\" >> " << Dir() << "editor.args\n";
    ::chmod(editor.c_str(), 0700);
    service->EditorProgram = editor;
    std::string error;
    ASSERT_TRUE(service->CreateEntry(error)) << error;
    ASSERT_TRUE(service->EditEntry("u-mobile", error)) << error;
    // The editor runs without being waited for, so events run until both calls have written their
    // line. The lines are expected in the order of the calls.
    ASSERT_TRUE(RunEventsUntil([&] {
        std::ifstream in(Dir() + "editor.args");
        int lines = 0;
        for (std::string l; std::getline(in, l);)
            ++lines;
        return lines == 2;
    }));
    std::ifstream in(Dir() + "editor.args");
    std::string create, edit;
    std::getline(in, create);
    std::getline(in, edit);
    // CreateEntry passes --create, and EditEntry passes --edit= followed by the entry's key.
    EXPECT_EQ(create, "--create");
    EXPECT_EQ(edit, "--edit=u-mobile");

    // With an editor path that does not exist, both calls fail when they try to start it.
    service->EditorProgram = Dir() + "no-such-editor";
    EXPECT_FALSE(service->CreateEntry(error));
    EXPECT_FALSE(service->EditEntry("u-mobile", error));
}
