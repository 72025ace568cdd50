#!/usr/bin/python3
"""A stand-in notification area on a private D-Bus daemon, for the tests.

Usage: tray_host_standin.py BUS_ADDRESS JOURNAL_FILE

It owns org.kde.StatusNotifierWatcher with a host registered, which is what
Qt looks for before it offers a tray icon, and appends one line per icon that
registers ("item SERVICE") or leaves ("gone SERVICE") to JOURNAL_FILE. It
prints "ready" once it owns the name and ends on SIGTERM or after its lifetime.
"""

import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = 'org.kde.StatusNotifierWatcher'
PROPS = 'org.freedesktop.DBus.Properties'
LIFETIME_S = 300
# Qt reads the properties through an interface built from the introspection,
# which must therefore name them (dbus-python's own lists methods only).
INTROSPECTION = """<node>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
 </interface>
</node>"""


def journal(line):
    with open(JOURNAL, 'a', encoding='utf-8') as f:
        f.write(line + '\n')


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, '/StatusNotifierWatcher')
        self.bus = bus
        self.items = []
        bus.add_signal_receiver(self.owner_changed, 'NameOwnerChanged', 'org.freedesktop.DBus')

    def props(self):
        return {'IsStatusNotifierHostRegistered': True, 'ProtocolVersion': dbus.Int32(0),
                'RegisteredStatusNotifierItems': dbus.Array(self.items, signature='s')}

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature='', out_signature='s')
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(PROPS, in_signature='ss', out_signature='v')
    def Get(self, iface, name):
        return self.props()[name]

    @dbus.service.method(PROPS, in_signature='s', out_signature='a{sv}')
    def GetAll(self, iface):
        return self.props()

    @dbus.service.method(WATCHER, in_signature='s', out_signature='', sender_keyword='sender')
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Qt passes its own well-known name; the item lives at /StatusNotifierItem.
        name = str(service) if str(service).startswith((':', 'org.')) else str(sender)
        self.items.append(name)
        journal('item ' + name)
        self.StatusNotifierItemRegistered(name)

    @dbus.service.method(WATCHER, in_signature='s', out_signature='')
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature='s')
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature='s')
    def StatusNotifierItemUnregistered(self, service):
        pass

    def owner_changed(self, name, old, new):
        if name in self.items and not new:
            self.items.remove(name)
            journal('gone ' + name)
            self.StatusNotifierItemUnregistered(name)


def main():
    global JOURNAL
    address, JOURNAL = sys.argv[1:3]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    Watcher(bus)
    names = [dbus.service.BusName(WATCHER, bus), dbus.service.BusName('org.kde.StatusNotifierHost-standin', bus)]
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.timeout_add_seconds(LIFETIME_S, loop.quit)
    print('ready', flush=True)
    loop.run()
    del names


if __name__ == '__main__':
    main()
