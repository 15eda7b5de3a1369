#!/usr/bin/env python3
"""Stands in for the desktop's inhibit services on a private session bus.

fake_portal.py portal|screensaver
Prints "ready" once it owns its name, then one line per call: "<event> <CLOCK_MONOTONIC ns> <detail>",
event being inhibit or close.
"""

import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def log(event, *detail):
    print(event, time.monotonic_ns(), *detail, flush=True)


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path

    @dbus.service.method("org.freedesktop.portal.Request", in_signature="", out_signature="")
    def Close(self):
        log("close", self.path)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Inhibit", in_signature="sua{sv}", out_signature="o",
                         sender_keyword="sender")
    def Inhibit(self, window, flags, options, sender=None):
        token = str(options.get("handle_token", "t"))
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        Request(self.connection, path)
        log("inhibit", int(flags), path)
        return dbus.ObjectPath(path)


class ScreenSaver(dbus.service.Object):
    cookie = 0

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="ss", out_signature="u")
    def Inhibit(self, application, reason):
        ScreenSaver.cookie += 1
        log("inhibit", 0, ScreenSaver.cookie)
        return dbus.UInt32(ScreenSaver.cookie)

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        log("close", int(cookie))


def main(mode):
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if mode == "portal":
        name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus, do_not_queue=True)
        service = Portal(bus, "/org/freedesktop/portal/desktop")
    else:
        # Only the older path: callers that try the newer one first must fall back to it.
        name = dbus.service.BusName("org.freedesktop.ScreenSaver", bus, do_not_queue=True)
        service = ScreenSaver(bus, "/ScreenSaver")
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, service


if __name__ == "__main__":
    main(sys.argv[1])
