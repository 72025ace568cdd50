#pragma once
// The dial-up service on NetworkManager's D-Bus API: the entries are its
// connection profiles of the dial-up kinds, a dial activates one and follows
// its active connection's state, the user name and password are the
// profile's own (read with GetSecrets, stored with Update).

#include "platform/DialUpService.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <vector>

class QDBusMessage;

class NetworkManagerDialUp : public QObject, public DialUpService {
    Q_OBJECT
public:
    explicit NetworkManagerDialUp(const QDBusConnection& bus);
    ~NetworkManagerDialUp() override;
    // On the system bus ($DBUS_SYSTEM_BUS_ADDRESS when it is set), a connection of its own.
    static std::unique_ptr<NetworkManagerDialUp> OnSystemBus();

    // The profile editor started for a new or an edited entry.
    std::string EditorProgram = "nm-connection-editor";

    bool Available() override;
    bool EnumEntries(std::vector<DialUpEntry>& entries, std::string& error) override;
    bool EnumConnections(std::vector<DialUpConnection>& connections, std::string& error) override;
    bool GetEntryDialParams(const std::string& entry, DialUpCredentials& out, std::string& error) override;
    bool SetEntryDialParams(const std::string& entry, const std::string& userName, const std::string& password,
                            std::string& error) override;
    bool Dial(const std::string& entry, std::string& handle, std::string& error) override;
    bool HangUp(const std::string& handle, std::string& error) override;
    bool CreateEntry(std::string& error) override;
    bool EditEntry(const std::string& entry, std::string& error) override;

private slots:
    void ActiveStateChanged(const QDBusMessage& message);
    void ActivePropertiesChanged(const QDBusMessage& message);

private:
    struct Profile {
        QString Path, Id, Type, Uuid;
    };
    // A dial being followed, by its active connection's path.
    struct Dialling {
        int Last = -1;
        bool Connected = false;
        unsigned Flags = 0;
    };
    bool Profiles(std::vector<Profile>& out, std::string& error);
    bool FindProfile(const std::string& entry, Profile& out, std::string& error);
    void Follow(const QString& path);
    void Unfollow(const QString& path);
    void StateSeen(const QString& path, unsigned state, unsigned flags, int reason);

    QDBusConnection bus_;
    QString ownName_;
    std::map<QString, Dialling> dials_;
};
