#include "platform/NetworkManagerDialUp.h"

#include "platform/Launcher.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>
#include <algorithm>
#include <atomic>
#include <cstdlib>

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
    static const struct {
        unsigned State;
        int Layer2; // -1: either
        int Ras;
    } table[] = {
        {Activating, 0, RasState::ConnectingDevice},
        {Activating, 1, RasState::Authenticated},
        {Activated, -1, RasState::Connected},
        {Deactivating, -1, -1},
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
    return reason >= 0 && reason < int(std::size(texts)) ? texts[reason] : texts[0];
}

std::string Text(const QString& s)
{
    return s.toStdString();
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

void RegisterTypes()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true))
        return;
    qDBusRegisterMetaType<NMSettings>();
    qDBusRegisterMetaType<StringMap>();
}

} // namespace

NetworkManagerDialUp::NetworkManagerDialUp(const QDBusConnection& bus) : bus_(bus)
{
    RegisterTypes();
}

NetworkManagerDialUp::~NetworkManagerDialUp()
{
    while (!dials_.empty())
        Unfollow(dials_.begin()->first);
    if (!ownName_.isEmpty()) {
        bus_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(ownName_);
    }
}

std::unique_ptr<NetworkManagerDialUp> NetworkManagerDialUp::OnSystemBus()
{
    // A connection per service, so the address in force when it is made counts.
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("zvk-dialup-%1").arg(++serial);
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    QDBusConnection bus = address && *address ? QDBusConnection::connectToBus(QString::fromUtf8(address), name)
                                              : QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
    auto service = std::make_unique<NetworkManagerDialUp>(bus);
    service->ownName_ = name;
    return service;
}

namespace {

// One call to NetworkManager; false with the service's reason when it fails.
bool Call(QDBusConnection& bus, const QString& path, const QString& iface, const QString& method,
          const QVariantList& args, QDBusMessage& reply, std::string& error)
{
    if (!bus.isConnected()) {
        error = "NetworkManager cannot be reached.";
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, iface, method);
    call.setArguments(args);
    reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    error = Text(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    return false;
}

QVariant Unwrap(const QVariant& v)
{
    return v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v;
}

QList<QDBusObjectPath> Paths(const QVariant& v)
{
    const QVariant inner = Unwrap(v);
    if (inner.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(inner.value<QDBusArgument>());
    return inner.value<QList<QDBusObjectPath>>();
}

NMSettings SettingsOf(const QDBusMessage& reply)
{
    return qdbus_cast<NMSettings>(reply.arguments().value(0).value<QDBusArgument>());
}

StringMap StringsOf(const QVariant& v)
{
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<StringMap>(v.value<QDBusArgument>());
    return v.value<StringMap>();
}

bool ActiveProperties(QDBusConnection& bus, const QString& path, QVariantMap& out, std::string& error)
{
    QDBusMessage reply;
    if (!Call(bus, path, kProperties, "GetAll", {kActiveIface}, reply, error))
        return false;
    out = qdbus_cast<QVariantMap>(reply.arguments().value(0).value<QDBusArgument>());
    return true;
}

bool ActivePaths(QDBusConnection& bus, QList<QDBusObjectPath>& out, std::string& error)
{
    QDBusMessage reply;
    if (!Call(bus, kManagerPath, kProperties, "Get", {kService, QStringLiteral("ActiveConnections")}, reply, error))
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
    if (!Call(bus_, kSettingsPath, kSettingsIface, "ListConnections", {}, reply, error))
        return false;
    for (const QDBusObjectPath& path : Paths(reply.arguments().value(0))) {
        QDBusMessage settings;
        std::string ignored;
        // A profile removed meanwhile is simply not listed.
        if (!Call(bus_, path.path(), kConnectionIface, "GetSettings", {}, settings, ignored))
            continue;
        const QVariantMap connection = SettingsOf(settings).value("connection");
        const QString type = connection.value("type").toString();
        if (IsDialUpKind(type))
            out.push_back({path.path(), connection.value("id").toString(), type, connection.value("uuid").toString()});
    }
    return true;
}

bool NetworkManagerDialUp::FindProfile(const std::string& entry, Profile& out, std::string& error)
{
    std::vector<Profile> profiles;
    if (!Profiles(profiles, error))
        return false;
    for (const auto& p : profiles)
        if (Text(p.Id) == entry) {
            out = p;
            return true;
        }
    error = "The connection \"" + entry + "\" does not exist.";
    return false;
}

bool NetworkManagerDialUp::EnumEntries(std::vector<std::string>& names, std::string& error)
{
    std::vector<Profile> profiles;
    if (!Profiles(profiles, error))
        return false;
    names.clear();
    for (const auto& p : profiles)
        names.push_back(Text(p.Id));
    return true;
}

bool NetworkManagerDialUp::EnumConnections(std::vector<DialUpConnection>& connections, std::string& error)
{
    QList<QDBusObjectPath> paths;
    if (!ActivePaths(bus_, paths, error))
        return false;
    connections.clear();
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
    QDBusMessage settings, secrets;
    if (!FindProfile(entry, profile, error) ||
        !Call(bus_, profile.Path, kConnectionIface, "GetSettings", {}, settings, error))
        return false;
    out = {};
    if (profile.Type == "wireguard")
        return true; // a key, no user name or password
    const QVariantMap own = SettingsOf(settings).value(profile.Type);
    const bool vpn = profile.Type == "vpn";
    out.UserName = Text(own.value(vpn ? "user-name" : "username").toString());
    if (!Call(bus_, profile.Path, kConnectionIface, "GetSecrets", {profile.Type}, secrets, error))
        return false;
    const QVariantMap secret = SettingsOf(secrets).value(profile.Type);
    const StringMap vpnSecrets = vpn ? StringsOf(secret.value("secrets")) : StringMap();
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
    if (!Call(bus_, profile.Path, kConnectionIface, "GetSettings", {}, settings, error) ||
        !Call(bus_, profile.Path, kConnectionIface, "GetSecrets", {profile.Type}, secrets, error))
        return false;
    // Update replaces the whole profile: the secrets it has go back in with it.
    NMSettings all = SettingsOf(settings);
    QVariantMap own = all.value(profile.Type);
    const QVariantMap secret = SettingsOf(secrets).value(profile.Type);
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
    return Call(bus_, profile.Path, kConnectionIface, "Update", {QVariant::fromValue(all)}, reply, error);
}

bool NetworkManagerDialUp::Dial(const std::string& entry, std::string& handle, std::string& error)
{
    Profile profile;
    if (!FindProfile(entry, profile, error))
        return false;
    const QDBusObjectPath none(QStringLiteral("/"));
    QDBusMessage reply;
    if (!Call(bus_, kManagerPath, kService, "ActivateConnection",
              {QVariant::fromValue(QDBusObjectPath(profile.Path)), QVariant::fromValue(none), QVariant::fromValue(none)},
              reply, error))
        return false;
    const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    handle = Text(path);
    Follow(path);
    return true;
}

void NetworkManagerDialUp::Follow(const QString& path)
{
    dials_[path] = {};
    bus_.connect(kService, path, kActiveIface, "StateChanged", this, SLOT(ActiveStateChanged(QDBusMessage)));
    bus_.connect(kService, path, kProperties, "PropertiesChanged", this,
                 SLOT(ActivePropertiesChanged(QDBusMessage)));
    // What happened before the signals were connected.
    QVariantMap props;
    std::string error;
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
    if (it == dials_.end() || args.size() < 2)
        return;
    StateSeen(message.path(), args[0].toUInt(), it->second.Flags, int(args[1].toUInt()));
}

void NetworkManagerDialUp::ActivePropertiesChanged(const QDBusMessage& message)
{
    const auto args = message.arguments();
    const auto it = dials_.find(message.path());
    if (it == dials_.end() || args.size() < 2 || args[0].toString() != kActiveIface)
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(args[1].value<QDBusArgument>());
    if (changed.contains("StateFlags"))
        it->second.Flags = Unwrap(changed.value("StateFlags")).toUInt();
    if (changed.contains("State") || changed.contains("StateFlags")) {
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
        if (!d.Connected)
            progress.Error = ReasonText(reason < 0 ? 0 : reason);
        const std::string handle = Text(path);
        Unfollow(path);
        Report(handle, progress);
        return;
    }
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
    if (std::none_of(paths.begin(), paths.end(), [&](const QDBusObjectPath& p) { return Text(p.path()) == handle; }))
        return true; // it has gone already
    QDBusMessage reply;
    if (Call(bus_, kManagerPath, kService, "DeactivateConnection", {QVariant::fromValue(QDBusObjectPath(Q(handle)))},
             reply, error))
        return true;
    return reply.errorName() == "org.freedesktop.NetworkManager.ConnectionNotActive";
}

bool NetworkManagerDialUp::CreateEntry(std::string& error)
{
    return Launcher::Start(EditorProgram, {"--create"}, &error);
}

bool NetworkManagerDialUp::EditEntry(const std::string& entry, std::string& error)
{
    Profile profile;
    if (!FindProfile(entry, profile, error))
        return false;
    return Launcher::Start(EditorProgram, {"--edit=" + Text(profile.Uuid)}, &error);
}
