#!/usr/bin/env python3
"""Stands in for the desktop's inhibit services on a private session bus.

fake_portal.py portal|screensaver
fake_portal.py late-screensaver
Prints "ready" once it owns its names, then one line per call: "<event> <CLOCK_MONOTONIC ns> <detail>",
event being inhibit (stamped when the inhibition is granted), close, and in the late mode refuse and
ask. There the portal refuses every Inhibit, and the screen saver grants one only when a line comes
on standard input, as a desktop whose session manager is busy answers seconds later.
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


class RefusingPortal(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Inhibit", in_signature="sua{sv}", out_signature="o")
    def Inhibit(self, window, flags, options):
        log("refuse", int(flags))
        raise dbus.exceptions.DBusException("not allowed", name="org.freedesktop.portal.Error.NotAllowed")


class LateScreenSaver(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.cookie = 0
        self.waiting = []
        GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, self.grant)

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="ss", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Inhibit(self, application, reason, reply, error):
        log("ask")
        self.waiting.append(reply)

    def grant(self, fd, condition):
        if not sys.stdin.readline():
            return False
        for reply in self.waiting:
            self.cookie += 1
            log("inhibit", 0, self.cookie)
            reply(dbus.UInt32(self.cookie))
        self.waiting = []
        return True

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        log("close", int(cookie))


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
    elif mode == "late-screensaver":
        name = (dbus.service.BusName("org.freedesktop.portal.Desktop", bus, do_not_queue=True),
                dbus.service.BusName("org.freedesktop.ScreenSaver", bus, do_not_queue=True))
        service = (RefusingPortal(bus, "/org/freedesktop/portal/desktop"),
                   LateScreenSaver(bus, "/org/freedesktop/ScreenSaver"))
    else:
        # Only the older path: callers that try the newer one first must fall back to it.
        name = dbus.service.BusName("org.freedesktop.ScreenSaver", bus, do_not_queue=True)
        service = ScreenSaver(bus, "/ScreenSaver")
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, service


if __name__ == "__main__":
    main(sys.argv[1])
