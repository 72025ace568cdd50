#!/usr/bin/python3
"""A stand-in for NetworkManager on a private D-Bus daemon, for the tests.

Usage: nm_standin.py BUS_ADDRESS CONFIG_JSON JOURNAL_FILE

CONFIG_JSON: {"step_ms": 20, "profiles": [{"id": "Mobile", "type": "gsm",
"username": "ann", "password": "pw", "outcome": "connect"|"fail"|"hang",
"active": false, "uuid": "...", "settings": "a{ss}"|"hang"|"late", "secrets": "a{ss}"}, ...],
"list": "as"}. "settings" makes GetSettings answer with a reply of that other signature, or never;
"late" answers GetSettings rightly after "late_ms" (3000); "secrets" gives GetSecrets a reply of
another signature, and "list" does so for ListConnections. Profile types are
NetworkManager's ("gsm", "cdma", "pppoe", "vpn", "wireguard", "802-3-ethernet", "802-11-wireless").

It serves the calls the client makes (Settings.ListConnections,
Connection.GetSettings/GetSecrets/Update, ActivateConnection,
DeactivateConnection, the active connections' State and StateFlags with
their signals) and appends one line per call to JOURNAL_FILE. It prints
"ready" once it owns the name and ends on SIGTERM or after its lifetime.
"""

import json
import signal
import sys
import uuid

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NM = 'org.freedesktop.NetworkManager'
NM_PATH = '/org/freedesktop/NetworkManager'
SETTINGS = NM + '.Settings'
CONNECTION = SETTINGS + '.Connection'
ACTIVE = NM + '.Connection.Active'
PROPS = 'org.freedesktop.DBus.Properties'
LIFETIME_S = 300
# How long an activation waits for its client to read its state before it steps on.
FOLLOW_WAIT_MS = 3000

ACTIVATING, ACTIVATED, DEACTIVATING, DEACTIVATED = 1, 2, 3, 4
LAYER2_READY = 0x4
REASON_NONE, REASON_USER, REASON_LOGIN_FAILED = 1, 2, 10
# Settings keys that are secrets: GetSettings leaves them out.
SECRET_KEYS = {'password', 'secrets', 'private-key', 'pin'}


def journal(line):
    with open(JOURNAL, 'a', encoding='utf-8') as f:
        f.write(line + '\n')


class PropObject(dbus.service.Object):
    def __init__(self, bus, path, props):
        super().__init__(bus, path)
        self.props = props

    @dbus.service.method(PROPS, in_signature='ss', out_signature='v')
    def Get(self, iface, name):
        try:
            return self.props[iface][name]
        except KeyError:
            raise dbus.exceptions.DBusException('no property ' + name,
                                                name='org.freedesktop.DBus.Error.InvalidArgs')

    @dbus.service.method(PROPS, in_signature='s', out_signature='a{sv}')
    def GetAll(self, iface):
        return self.props.get(iface, {})

    @dbus.service.signal(PROPS, signature='sa{sv}as')
    def PropertiesChanged(self, iface, changed, invalidated):
        pass

    def change(self, iface, **values):
        self.props[iface].update(values)
        self.PropertiesChanged(iface, values, dbus.Array([], signature='s'))


def setting_of(kind, username, password):
    """The profile's settings with its secrets in place, as NetworkManager keeps them."""
    s = {'connection': {'id': '', 'type': kind, 'uuid': str(uuid.uuid4()), 'autoconnect': False},
         'ipv4': {'method': 'auto', 'dns': dbus.Array([], signature='u'),
                  'address-data': dbus.Array([], signature='a{sv}')}}
    if kind in ('gsm', 'cdma', 'pppoe'):
        s[kind] = {'username': username, 'password-flags': dbus.UInt32(0)}
        if password is not None:
            s[kind]['password'] = password
        if kind == 'gsm':
            s[kind]['apn'] = 'internet'
    elif kind == 'vpn':
        s[kind] = {'service-type': 'org.freedesktop.NetworkManager.openvpn', 'user-name': username,
                   'data': dbus.Dictionary({'remote': 'vpn.example'}, signature='ss'),
                   'secrets': dbus.Dictionary({} if password is None else {'password': password},
                                              signature='ss')}
    elif kind == 'wireguard':
        s[kind] = {'private-key': 'key', 'listen-port': dbus.UInt32(0)}
    else:
        s[kind] = {}
    return s


class Connection(PropObject):
    def __init__(self, bus, path, profile):
        super().__init__(bus, path, {CONNECTION: {'Unsaved': False}})
        self.profile = profile
        self.settings = setting_of(profile['type'], profile.get('username', ''), profile.get('password'))
        self.settings['connection']['id'] = profile['id']
        if 'uuid' in profile:
            self.settings['connection']['uuid'] = profile['uuid']

    @property
    def id(self):
        return str(self.settings['connection']['id'])

    @dbus.service.method(CONNECTION, in_signature='', out_signature=None, async_callbacks=('reply', 'fail'))
    def GetSettings(self, reply, fail):
        journal('GetSettings ' + self.id)
        kind = self.profile.get('settings')
        if kind == 'hang':
            return
        if kind == 'a{ss}':
            reply(dbus.Dictionary({'connection': 'gsm'}, signature='ss'))
            return
        settings = dbus.Dictionary({name: dbus.Dictionary({k: v for k, v in values.items() if k not in SECRET_KEYS},
                                                          signature='sv')
                                    for name, values in self.settings.items()}, signature='sa{sv}')
        if kind == 'late':
            GLib.timeout_add(int(self.profile.get('late_ms', 3000)), lambda: reply(settings) and False)
            return
        reply(settings)

    @dbus.service.method(CONNECTION, in_signature='s', out_signature=None)
    def GetSecrets(self, name):
        journal('GetSecrets %s %s' % (self.id, name))
        if self.profile.get('secrets') == 'a{ss}':
            return dbus.Dictionary({'password': 'pw'}, signature='ss')
        values = self.settings.get(str(name), {})
        return dbus.Dictionary({name: dbus.Dictionary({k: v for k, v in values.items() if k in SECRET_KEYS},
                                                      signature='sv')}, signature='sa{sv}')

    @dbus.service.method(CONNECTION, in_signature='a{sa{sv}}', out_signature='')
    def Update(self, settings):
        journal('Update ' + self.id)
        self.settings = {str(n): dict(v) for n, v in settings.items()}


class ActiveConnection(PropObject):
    def __init__(self, bus, path, connection, state):
        kind = connection.settings['connection']['type']
        super().__init__(bus, path, {ACTIVE: {
            'Connection': dbus.ObjectPath(connection.__dbus_object_path__),
            'Id': connection.id, 'Uuid': connection.settings['connection']['uuid'],
            'Type': kind, 'Vpn': kind == 'vpn', 'State': dbus.UInt32(state),
            'StateFlags': dbus.UInt32(LAYER2_READY if state == ACTIVATED else 0),
            'Devices': dbus.Array([], signature='o')}})
        self.settings_object = connection
        self.on_followed = None

    # The client reads the state once it listens for its changes; the steps
    # start then, so a loaded machine cannot make it miss the first of them.
    def followed(self):
        start, self.on_followed = self.on_followed, None
        if start:
            start()

    @dbus.service.method(PROPS, in_signature='ss', out_signature='v')
    def Get(self, iface, name):
        self.followed()
        return PropObject.Get(self, iface, name)

    @dbus.service.method(PROPS, in_signature='s', out_signature='a{sv}')
    def GetAll(self, iface):
        self.followed()
        return PropObject.GetAll(self, iface)

    @dbus.service.signal(ACTIVE, signature='uu')
    def StateChanged(self, state, reason):
        pass

    def set_state(self, state, reason):
        self.change(ACTIVE, State=dbus.UInt32(state))
        self.StateChanged(dbus.UInt32(state), dbus.UInt32(reason))


class Manager(PropObject):
    def __init__(self, bus, connections):
        super().__init__(bus, NM_PATH, {NM: {'ActiveConnections': dbus.Array([], signature='o'),
                                             'Version': '1.42.0'}})
        self.bus = bus
        self.connections = connections
        self.active = []
        self.count = 0

    def add_active(self, connection, state):
        path = '%s/ActiveConnection/%d' % (NM_PATH, self.count)
        self.count += 1
        ac = ActiveConnection(self.bus, path, connection, state)
        self.active.append(ac)
        self.publish()
        return ac

    def remove_active(self, ac):
        if ac in self.active:
            self.active.remove(ac)
            self.publish()
            ac.remove_from_connection()

    def publish(self):
        self.change(NM, ActiveConnections=dbus.Array(
            [dbus.ObjectPath(a.__dbus_object_path__) for a in self.active], signature='o'))

    @dbus.service.method(NM, in_signature='ooo', out_signature='o')
    def ActivateConnection(self, connection, device, specific):
        conn = next((c for c in self.connections if c.__dbus_object_path__ == connection), None)
        if conn is None:
            raise dbus.exceptions.DBusException('no connection ' + connection,
                                                name=NM + '.Settings.InvalidConnection')
        journal('ActivateConnection ' + conn.id)
        ac = self.add_active(conn, ACTIVATING)
        outcome = conn.profile.get('outcome', 'connect')
        steps = []
        if outcome == 'connect':
            steps = [lambda: ac.change(ACTIVE, StateFlags=dbus.UInt32(LAYER2_READY)),
                     lambda: ac.set_state(ACTIVATED, REASON_NONE)]
        elif outcome == 'fail':
            steps = [lambda: ac.set_state(DEACTIVATING, REASON_LOGIN_FAILED),
                     lambda: (ac.set_state(DEACTIVATED, REASON_LOGIN_FAILED), self.remove_active(ac))]
        def start():
            for i, step in enumerate(steps):
                GLib.timeout_add(STEP_MS * (i + 1), lambda s=step: (s(), False)[1])
        ac.on_followed = start
        # A client that never reads the state still sees the steps.
        GLib.timeout_add(FOLLOW_WAIT_MS, lambda: (ac.followed(), False)[1])
        return dbus.ObjectPath(ac.__dbus_object_path__)

    @dbus.service.method(NM, in_signature='o', out_signature='')
    def DeactivateConnection(self, path):
        ac = next((a for a in self.active if a.__dbus_object_path__ == path), None)
        if ac is None:
            raise dbus.exceptions.DBusException('not active', name=NM + '.ConnectionNotActive')
        journal('DeactivateConnection ' + ac.settings_object.id)
        ac.set_state(DEACTIVATING, REASON_USER)
        ac.set_state(DEACTIVATED, REASON_USER)
        self.remove_active(ac)


class Settings(PropObject):
    def __init__(self, bus, connections, list_kind):
        super().__init__(bus, NM_PATH + '/Settings', {SETTINGS: {}})
        self.connections = connections
        self.list_kind = list_kind

    @dbus.service.method(SETTINGS, in_signature='', out_signature=None)
    def ListConnections(self):
        journal('ListConnections')
        if self.list_kind == 'as':
            return dbus.Array([c.__dbus_object_path__ for c in self.connections], signature='s')
        return dbus.Array([dbus.ObjectPath(c.__dbus_object_path__) for c in self.connections], signature='o')


def main():
    global JOURNAL, STEP_MS
    address, config_path, JOURNAL = sys.argv[1:4]
    with open(config_path, encoding='utf-8') as f:
        config = json.load(f)
    STEP_MS = int(config.get('step_ms', 20))
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    connections = [Connection(bus, '%s/Settings/%d' % (NM_PATH, i), p)
                   for i, p in enumerate(config.get('profiles', []))]
    manager = Manager(bus, connections)
    Settings(bus, connections, config.get('list'))
    for c in connections:
        if c.profile.get('active'):
            manager.add_active(c, ACTIVATED)
    name = dbus.service.BusName(NM, bus)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.timeout_add_seconds(LIFETIME_S, loop.quit)
    print('ready', flush=True)
    loop.run()
    del name


if __name__ == '__main__':
    main()
