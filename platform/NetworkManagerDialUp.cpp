/*
 * Implements the dial-up service over NetworkManager's D-Bus interface. Entries are connection
 * profiles of dialling kinds, keyed by their UUID, and handles are the object paths of active
 * connections. Reads use a short time-out and batch their calls, while dialling, hanging up and
 * storing credentials may wait longer. After Dial, the active connection is followed through its
 * StateChanged and PropertiesChanged signals. StateSeen maps each state to one of the state-text
 * table, drops repeats, reports through Report and unfollows the dial once it is deactivated.
 */
#include "platform/NetworkManagerDialUp.h"

#include "platform/Launcher.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QVariantMap>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

namespace {

using NMSettings = QMap<QString, QVariantMap>;
using StringMap = QMap<QString, QString>;

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kSettingsIface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kConnectionIface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kActiveIface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// A service that does not answer must not hold the program for long.
constexpr int kCallTimeoutMs = 10000;

// The profile kinds that dial: an Ethernet or Wi-Fi link is no dial-up connection.
bool IsDialUpKind(const QString& type)
{
    // Compared with a profile's connection.type or an active connection's Type; Ethernet and Wi-Fi
    // profiles are left out of both entries and connections.
    static const QString kinds[] = {"gsm", "cdma", "pppoe", "vpn", "wireguard"};
    return std::find(std::begin(kinds), std::end(kinds), type) != std::end(kinds);
}

// NetworkManager's active-connection states (NMActiveConnectionState) and the
// flag that says the link itself is up (NM_ACTIVATION_STATE_FLAG_LAYER2_READY).
enum : unsigned { Activating = 1, Activated = 2, Deactivating = 3, Deactivated = 4 };
constexpr unsigned kLayer2Ready = 0x4;

// NetworkManager's states as connection states of the state-text table; -1: none to show.
int RasStateOf(unsigned state, unsigned flags)
{
    // Rows are tried in order and the first match wins. Example: Activating with flags 0x4 has
    // layer2 1 and gives Authenticated, while with flags 0 it gives ConnectingDevice.
    // Deactivating, and any state not in the table, give -1.
    static const struct {
        unsigned State;
        int Layer2; // -1: either
        int Ras;
    } table[] = {
        {Activating, 0, RasState::ConnectingDevice}, {Activating, 1, RasState::Authenticated},
        {Activated, -1, RasState::Connected},        {Deactivating, -1, -1},
        {Deactivated, -1, RasState::Disconnected},
    };
    const int layer2 = (flags & kLayer2Ready) ? 1 : 0;
    for (const auto& row : table)
        if (row.State == state && (row.Layer2 < 0 || row.Layer2 == layer2))
            return row.Ras;
    return -1;
}

// Why an activation ended (NMActiveConnectionStateReason).
std::string ReasonText(int reason)
{
    static const char* const texts[] = {
        "The connection failed for an unknown reason.",
        "The connection ended.",
        "The connection was ended by the user.",
        "The device was disconnected.",
        "The VPN service stopped.",
        "The IP configuration was not valid.",
        "The connection attempt timed out.",
        "The VPN service did not start in time.",
        "The VPN service failed to start.",
        "No valid user name and password.",
        "The login failed.",
        "The connection profile was removed.",
        "A connection this one depends on failed.",
        "The device could not be set up.",
        "The device was removed.",
    };
    // A negative or too large reason gets the unknown-reason text.
    return reason >= 0 && reason < int(std::size(texts)) ? texts[reason] : texts[0];
}

std::string Text(const QString& s) { return s.toStdString(); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

void RegisterTypes()
{
    // exchange lets only the first call register the map types that qdbus_cast needs.
    static std::atomic<bool> done{false};
    if (done.exchange(true))
        return;
    qDBusRegisterMetaType<NMSettings>();
    qDBusRegisterMetaType<StringMap>();
}

} // namespace

NetworkManagerDialUp::NetworkManagerDialUp(const QDBusConnection& bus) : bus_(bus) { RegisterTypes(); }

NetworkManagerDialUp::~NetworkManagerDialUp()
{
    // Unfollow erases the entry, so each turn takes the first dial left; disconnecting keeps
    // signals from reaching a destroyed object.
    while (!dials_.empty())
        Unfollow(dials_.begin()->first);
    if (!ownName_.isEmpty()) {
        // Only a service made by OnSystemBus has ownName_. bus_ lets go of that named connection
        // before it is closed, and a bus passed to the constructor is left open.
        bus_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(ownName_);
    }
}

std::unique_ptr<NetworkManagerDialUp> NetworkManagerDialUp::OnSystemBus()
{
    // A connection per service, so the address in force when it is made counts.
    static std::atomic<int> serial{0};
    // Names run zvk-dialup-1, zvk-dialup-2 and so on. A non-empty DBUS_SYSTEM_BUS_ADDRESS is used
    // as the address, else the system bus.
    const QString name = QStringLiteral("zvk-dialup-%1").arg(++serial);
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    QDBusConnection bus = address && *address ? QDBusConnection::connectToBus(QString::fromUtf8(address), name)
                                              : QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
    auto service = std::make_unique<NetworkManagerDialUp>(bus);
    service->ownName_ = name;
    return service;
}

namespace {

// What a call gives up after. Reads are asked at start-up and whenever an
// entry is chosen, so a service that does not answer must not hold the
// window for long; a dial or a stored change may take the service longer.
constexpr int kReadTimeoutMs = 700;

const QString kWrongReply = QStringLiteral("NetworkManager gave an answer of an unexpected kind.");

QDBusMessage CallMessage(const QString& path, const QString& iface, const QString& method, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, iface, method);
    call.setArguments(args);
    return call;
}

// A reply is used only when it is one and has the signature asked for; a
// reply of another kind counts as a failed call.
bool Checked(const QDBusMessage& reply, const char* signature, std::string& error)
{
    // An error reply gives its message, or its name when it carries no message.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        error = Text(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
        return false;
    }
    if (reply.signature() != QLatin1String(signature)) {
        error = Text(kWrongReply);
        return false;
    }
    return true;
}

// One call to NetworkManager; false with the service's reason when it fails.
bool Call(QDBusConnection& bus, const QString& path, const QString& iface, const QString& method,
          const QVariantList& args, const char* signature, QDBusMessage& reply, std::string& error,
          int timeoutMs = kReadTimeoutMs)
{
    if (!bus.isConnected()) {
        error = "NetworkManager cannot be reached.";
        return false;
    }
    reply = bus.call(CallMessage(path, iface, method, args), QDBus::Block, timeoutMs);
    return Checked(reply, signature, error);
}

// Reads asked all at once, so a service that does not answer costs one
// time-out for all of them, not one each.
std::vector<QDBusMessage> CallAll(QDBusConnection& bus, const std::vector<QDBusMessage>& calls)
{
    // All calls are sent before any is awaited, and replies keep the order of the calls; each may
    // be an error for the caller to check. Example: five unanswered calls cost about 700 ms
    // together, not 3.5 s.
    std::vector<QDBusPendingCall> pending;
    for (const auto& call : calls)
        pending.push_back(bus.asyncCall(call, kReadTimeoutMs));
    std::vector<QDBusMessage> replies;
    for (auto& p : pending) {
        p.waitForFinished();
        replies.push_back(p.reply());
    }
    return replies;
}

// Properties.Get answers with a variant wrapping the value; other values pass through as they are.
QVariant Unwrap(const QVariant& v) { return v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v; }

// A marshalled value of the given signature; false for one of another kind.
bool ArgumentOf(const QVariant& v, const char* signature, QDBusArgument& out)
{
    // Composite values may still be marshalled as QDBusArgument, so the signature is compared
    // before qdbus_cast reads one.
    if (v.userType() != qMetaTypeId<QDBusArgument>())
        return false;
    out = v.value<QDBusArgument>();
    return out.currentSignature() == QLatin1String(signature);
}

// An object path list; empty when the value is of another kind.
QList<QDBusObjectPath> Paths(const QVariant& v)
{
    const QVariant inner = Unwrap(v);
    QDBusArgument arg;
    if (ArgumentOf(inner, "ao", arg))
        return qdbus_cast<QList<QDBusObjectPath>>(arg);
    return inner.value<QList<QDBusObjectPath>>();
}

// A reply's settings; its signature was checked with the call.
NMSettings SettingsOf(const QDBusMessage& reply)
{
    QDBusArgument arg;
    return ArgumentOf(reply.arguments().value(0), "a{sa{sv}}", arg) ? qdbus_cast<NMSettings>(arg) : NMSettings();
}

StringMap StringsOf(const QVariant& v)
{
    QDBusArgument arg;
    if (ArgumentOf(v, "a{ss}", arg))
        return qdbus_cast<StringMap>(arg);
    return v.value<StringMap>();
}

QVariantMap PropertiesOf(const QVariant& v)
{
    QDBusArgument arg;
    return ArgumentOf(v, "a{sv}", arg) ? qdbus_cast<QVariantMap>(arg) : QVariantMap();
}

bool ActiveProperties(QDBusConnection& bus, const QString& path, QVariantMap& out, std::string& error)
{
    QDBusMessage reply;
    if (!Call(bus, path, kProperties, "GetAll", {kActiveIface}, "a{sv}", reply, error))
        return false;
    out = PropertiesOf(reply.arguments().value(0));
    return true;
}

bool ActivePaths(QDBusConnection& bus, QList<QDBusObjectPath>& out, std::string& error)
{
    QDBusMessage reply;
    if (!Call(bus, kManagerPath, kProperties, "Get", {kService, QStringLiteral("ActiveConnections")}, "v", reply,
              error))
        return false;
    out = Paths(reply.arguments().value(0));
    return true;
}

} // namespace

bool NetworkManagerDialUp::Available()
{
    if (!bus_.isConnected() || !bus_.interface())
        return false;
    const QDBusReply<bool> there = bus_.interface()->isServiceRegistered(kService);
    return there.isValid() && there.value();
}

bool NetworkManagerDialUp::Profiles(std::vector<Profile>& out, std::string& error)
{
    out.clear();
    QDBusMessage reply;
    // ListConnections gives every stored profile, whose settings are then read in one batch.
    if (!Call(bus_, kSettingsPath, kSettingsIface, "ListConnections", {}, "ao", reply, error))
        return false;
    std::vector<QDBusMessage> calls;
    const QList<QDBusObjectPath> paths = Paths(reply.arguments().value(0));
    for (const QDBusObjectPath& path : paths)
        calls.push_back(CallMessage(path.path(), kConnectionIface, "GetSettings", {}));
    const std::vector<QDBusMessage> replies = CallAll(bus_, calls);
    // replies shares the indexes of paths, because CallAll keeps the order of calls.
    for (std::size_t i = 0; i < replies.size(); ++i) {
        std::string ignored;
        // A profile removed meanwhile, or one whose settings cannot be read, is not listed.
        if (!Checked(replies[i], "a{sa{sv}}", ignored))
            continue;
        const QVariantMap connection = SettingsOf(replies[i]).value("connection");
        const QString type = connection.value("type").toString();
        const QString uuid = connection.value("uuid").toString();
        // A profile is listed only with a dialling kind and a UUID, and the UUID is the key
        // callers pass back.
        if (IsDialUpKind(type) && !uuid.isEmpty())
            out.push_back({paths[int(i)].path(), connection.value("id").toString(), type, uuid});
    }
    return true;
}

// Each lookup lists the profiles afresh, so a profile added or removed since the last list is
// seen.
bool NetworkManagerDialUp::FindProfile(const std::string& entry, Profile& out, std::string& error)
{
    std::vector<Profile> profiles;
    if (!Profiles(profiles, error))
        return false;
    for (const auto& p : profiles)
        if (Text(p.Uuid) == entry) {
            out = p;
            return true;
        }
    error = "The connection \"" + entry + "\" does not exist.";
    return false;
}

bool NetworkManagerDialUp::EnumEntries(std::vector<DialUpEntry>& entries, std::string& error)
{
    std::vector<Profile> profiles;
    if (!Profiles(profiles, error))
        return false;
    // Cleared only after listing succeeds, so on failure the caller's list stays as it was.
    entries.clear();
    for (const auto& p : profiles)
        entries.push_back({Text(p.Id), Text(p.Uuid)});
    return true;
}

bool NetworkManagerDialUp::EnumConnections(std::vector<DialUpConnection>& connections, std::string& error)
{
    QList<QDBusObjectPath> paths;
    if (!ActivePaths(bus_, paths, error))
        return false;
    connections.clear();
    // Each active connection is read in its own call, and one that vanished in between is skipped.
    // Those shutting down or down are not counted; the handle is the path, and the entry is the
    // profile id, not the UUID.
    for (const auto& path : paths) {
        QVariantMap props;
        std::string ignored;
        if (!ActiveProperties(bus_, path.path(), props, ignored))
            continue; // gone meanwhile
        const unsigned state = props.value("State").toUInt();
        if (IsDialUpKind(props.value("Type").toString()) && state != Deactivating && state != Deactivated)
            connections.push_back({Text(path.path()), Text(props.value("Id").toString())});
    }
    return true;
}

bool NetworkManagerDialUp::GetEntryDialParams(const std::string& entry, DialUpCredentials& out, std::string& error)
{
    Profile profile;
    if (!FindProfile(entry, profile, error))
        return false;
    out = {};
    // A WireGuard profile gives empty credentials and success.
    if (profile.Type == "wireguard")
        return true; // a key, no user name or password
    // CallAll does not check the connection, so it is checked here.
    if (!bus_.isConnected()) {
        error = "NetworkManager cannot be reached.";
        return false;
    }
    // GetSettings leaves secrets out, so GetSecrets asks for them for the setting named after the
    // type; both calls go out in one batch.
    const std::vector<QDBusMessage> replies = CallAll(
        bus_, {CallMessage(profile.Path, kConnectionIface, "GetSettings", {}),
               CallMessage(profile.Path, kConnectionIface, "GetSecrets", {profile.Type})});
    if (!Checked(replies[0], "a{sa{sv}}", error) || !Checked(replies[1], "a{sa{sv}}", error))
        return false;
    const QVariantMap own = SettingsOf(replies[0]).value(profile.Type);
    const bool vpn = profile.Type == "vpn";
    // Example: a gsm profile keeps username and password in its gsm setting, while a vpn profile
    // keeps user-name in its vpn setting and password inside that setting's secrets map.
    out.UserName = Text(own.value(vpn ? "user-name" : "username").toString());
    const QVariantMap secret = SettingsOf(replies[1]).value(profile.Type);
    const StringMap vpnSecrets = vpn ? StringsOf(secret.value("secrets")) : StringMap();
    // PasswordReturned is set only when the key is present, so an absent secret leaves the
    // caller's password alone.
    const bool has = vpn ? vpnSecrets.contains("password") : secret.contains("password");
    if (has) {
        out.Password = Text(vpn ? vpnSecrets.value("password") : secret.value("password").toString());
        out.PasswordReturned = true;
    }
    return true;
}

bool NetworkManagerDialUp::SetEntryDialParams(const std::string& entry, const std::string& userName,
                                              const std::string& password, std::string& error)
{
    Profile profile;
    QDBusMessage settings, secrets;
    if (!FindProfile(entry, profile, error))
        return false;
    if (profile.Type == "wireguard") {
        error = "This connection keeps no user name and password.";
        return false;
    }
    if (!Call(bus_, profile.Path, kConnectionIface, "GetSettings", {}, "a{sa{sv}}", settings, error) ||
        !Call(bus_, profile.Path, kConnectionIface, "GetSecrets", {profile.Type}, "a{sa{sv}}", secrets, error))
        return false;
    // Update replaces the whole profile: the secrets it has go back in with it.
    NMSettings all = SettingsOf(settings);
    QVariantMap own = all.value(profile.Type);
    const QVariantMap secret = SettingsOf(secrets).value(profile.Type);
    // The secrets are merged into the type's setting, replacing any key of the same name.
    for (auto it = secret.begin(); it != secret.end(); ++it)
        own.insert(it.key(), it.value());
    if (profile.Type == "vpn") {
        own.insert("user-name", Q(userName));
        StringMap vpnSecrets = StringsOf(own.value("secrets"));
        vpnSecrets.insert("password", Q(password));
        own.insert("secrets", QVariant::fromValue(vpnSecrets));
    } else {
        own.insert("username", Q(userName));
        own.insert("password", Q(password));
        // Kept by NetworkManager itself, not asked from an agent at every dial.
        own.insert("password-flags", QVariant::fromValue(0u));
    }
    all.insert(profile.Type, own);
    QDBusMessage reply;
    // Update returns nothing, hence the empty signature, and gets the long time-out.
    return Call(bus_, profile.Path, kConnectionIface, "Update", {QVariant::fromValue(all)}, "", reply, error,
                kCallTimeoutMs);
}

bool NetworkManagerDialUp::Dial(const std::string& entry, std::string& handle, std::string& error)
{
    Profile profile;
    if (!FindProfile(entry, profile, error))
        return false;
    // The root path for device and specific object leaves both choices to NetworkManager.
    const QDBusObjectPath none(QStringLiteral("/"));
    QDBusMessage reply;
    if (!Call(
            bus_, kManagerPath, kService, "ActivateConnection",
            {QVariant::fromValue(QDBusObjectPath(profile.Path)), QVariant::fromValue(none), QVariant::fromValue(none)},
            "o", reply, error, kCallTimeoutMs))
        return false;
    // Follow runs before Dial returns, but Report only queues OnProgress, so even progress seen
    // during Follow reaches the caller after it has the handle.
    const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    handle = Text(path);
    Follow(path);
    return true;
}

void NetworkManagerDialUp::Follow(const QString& path)
{
    // The entry exists before the signals are connected, because their handlers drop paths missing
    // from dials_.
    dials_[path] = {};
    bus_.connect(kService, path, kActiveIface, "StateChanged", this, SLOT(ActiveStateChanged(QDBusMessage)));
    bus_.connect(kService, path, kProperties, "PropertiesChanged", this, SLOT(ActivePropertiesChanged(QDBusMessage)));
    // What happened before the signals were connected.
    QVariantMap props;
    std::string error;
    // The state read after connecting covers what happened earlier, and StateSeen drops a repeat
    // of it. A path that cannot be read counts as deactivated with reason 0, the unknown-reason
    // failure.
    if (ActiveProperties(bus_, path, props, error))
        StateSeen(path, props.value("State").toUInt(), props.value("StateFlags").toUInt(), -1);
    else
        StateSeen(path, Deactivated, 0, 0); // gone already: it failed
}

void NetworkManagerDialUp::Unfollow(const QString& path)
{
    bus_.disconnect(kService, path, kActiveIface, "StateChanged", this, SLOT(ActiveStateChanged(QDBusMessage)));
    bus_.disconnect(kService, path, kProperties, "PropertiesChanged", this,
                    SLOT(ActivePropertiesChanged(QDBusMessage)));
    dials_.erase(path);
}

void NetworkManagerDialUp::ActiveStateChanged(const QDBusMessage& message)
{
    const auto args = message.arguments();
    const auto it = dials_.find(message.path());
    // StateChanged carries the new state and the reason as two unsigned values. A signal of
    // another shape, or for a path not followed, is dropped, and the flags are the last ones seen.
    if (it == dials_.end() || message.signature() != QLatin1String("uu"))
        return;
    StateSeen(message.path(), args[0].toUInt(), it->second.Flags, int(args[1].toUInt()));
}

void NetworkManagerDialUp::ActivePropertiesChanged(const QDBusMessage& message)
{
    const auto args = message.arguments();
    const auto it = dials_.find(message.path());
    // Only changes to the active-connection interface count here.
    if (it == dials_.end() || message.signature() != QLatin1String("sa{sv}as") || args[0].toString() != kActiveIface)
        return;
    const QVariantMap changed = PropertiesOf(args[1]);
    if (changed.contains("StateFlags"))
        it->second.Flags = Unwrap(changed.value("StateFlags")).toUInt();
    if (changed.contains("State") || changed.contains("StateFlags")) {
        // When only StateFlags changed, the state is taken as Activated after Connected was
        // reported, else as Activating. Example: flags turning to 0x4 before that give
        // Authenticated.
        const unsigned state = changed.contains("State") ? Unwrap(changed.value("State")).toUInt()
                                                         : (it->second.Connected ? Activated : Activating);
        // The end comes with its reason in StateChanged.
        if (state != Deactivated)
            StateSeen(message.path(), state, it->second.Flags, -1);
    }
}

void NetworkManagerDialUp::StateSeen(const QString& path, unsigned state, unsigned flags, int reason)
{
    const auto it = dials_.find(path);
    if (it == dials_.end())
        return;
    Dialling& d = it->second;
    d.Flags = flags;
    const int ras = RasStateOf(state, flags);
    if (state == Deactivated) {
        DialUpProgress progress{RasState::Disconnected, {}};
        // An error is attached only when the dial never reached Connected, so a link that ended
        // after connecting reports Disconnected without one; reason -1 becomes 0.
        if (!d.Connected)
            progress.Error = ReasonText(reason < 0 ? 0 : reason);
        // The handle is taken before Unfollow, because the erase ends d, which refers into dials_.
        const std::string handle = Text(path);
        Unfollow(path);
        Report(handle, progress);
        return;
    }
    // Deactivating, which maps to -1, and a repeat of the last reported state are not reported.
    if (ras < 0 || ras == d.Last)
        return;
    d.Last = ras;
    if (ras == RasState::Connected)
        d.Connected = true;
    Report(Text(path), {ras, {}});
}

bool NetworkManagerDialUp::HangUp(const std::string& handle, std::string& error)
{
    QList<QDBusObjectPath> paths;
    if (!ActivePaths(bus_, paths, error))
        return false;
    // A handle missing from the active connections counts as hung up, with no call made.
    if (std::none_of(paths.begin(), paths.end(), [&](const QDBusObjectPath& p) { return Text(p.path()) == handle; }))
        return true; // it has gone already
    QDBusMessage reply;
    if (Call(bus_, kManagerPath, kService, "DeactivateConnection", {QVariant::fromValue(QDBusObjectPath(Q(handle)))},
             "", reply, error, kCallTimeoutMs))
        return true;
    // The connection can also go between the listing and the call; NetworkManager's
    // ConnectionNotActive error then still counts as hung up.
    return reply.errorName() == "org.freedesktop.NetworkManager.ConnectionNotActive";
}

bool NetworkManagerDialUp::CreateEntry(std::string& error)
{
    // The editor is started detached through Launcher, so success means only that it started.
    return Launcher::Start(EditorProgram, {"--create"}, &error);
}

bool NetworkManagerDialUp::EditEntry(const std::string& entry, std::string& error)
{
    Profile profile;
    // The profile is looked up first, so an unknown key gives the not-found error instead of
    // starting the editor, which is given the UUID.
    if (!FindProfile(entry, profile, error))
        return false;
    return Launcher::Start(EditorProgram, {"--edit=" + Text(profile.Uuid)}, &error);
}
