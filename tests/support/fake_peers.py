#!/usr/bin/env python3
"""Peers that start-up meets before Qt does: compositors and session buses that answer, stall,
trickle or hang up, for the probes' tests and the real program's.

fake_peers.py KIND WHERE [KIND WHERE...]

WHERE: an absolute path (a Unix socket there), @NAME (an abstract one), "tcp" (127.0.0.1, a free
port) or "nonce-tcp" (the same, with a nonce file to send first).
KIND:
  silent                    takes connections and never says a word (a Wayland, X11 or bus socket)
  closing                   takes a connection and closes it at once
  compositor-REPLY          answers wl_display.get_registry and sync: one global, the callback's done
  bus-AUTH-REPLY            a session bus: AUTH = external (OK at once), anonymous (EXTERNAL
                            rejected, ANONYMOUS taken) or cookie (DBUS_COOKIE_SHA1, the keyring
                            written under $HOME, the answer checked); then Hello's reply
REPLY: at-once; bytewise (a byte every 2 ms, well within a second); slow (a byte every 100 ms, many
seconds in all); stall (never; buses only); error (a wl_display.error; compositors only).

A bus that is refused (a wrong nonce or cookie) closes the connection. One line per peer on
standard output, its D-Bus address (unix:path=..., tcp:host=...,port=..., nonce-tcp:...), then
"ready"; it serves until its standard input closes.
"""

import atexit
import binascii
import hashlib
import os
import socket
import struct
import sys
import tempfile
import threading
import time

PAUSES = {"bytewise": 0.002, "slow": 0.1, "at-once": 0}


def send(conn, data, reply):
    pause = PAUSES.get(reply, 0)
    if pause == 0:
        conn.sendall(data)
        return
    for i in range(len(data)):
        conn.sendall(data[i:i + 1])
        time.sleep(pause)


def wayland_message(obj, opcode, args):
    return struct.pack("=II", obj, ((8 + len(args)) << 16) | opcode) + args


def wayland_string(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


def compositor(conn, reply):
    got = b""
    while len(got) < 24:  # get_registry and sync, 12 bytes each
        part = conn.recv(4096)
        if not part:
            return
        got += part
    if reply == "error":
        # wl_display.error(object 1, code 1, message)
        answer = wayland_message(1, 0, struct.pack("=II", 1, 1) + wayland_string("no"))
    else:
        answer = (wayland_message(2, 0, struct.pack("=I", 1) + wayland_string("wl_compositor") + struct.pack("=I", 4))
                  + wayland_message(3, 0, struct.pack("=I", 7))    # wl_callback.done
                  + wayland_message(1, 1, struct.pack("=I", 3)))   # wl_display.delete_id
    send(conn, answer, reply)
    hold(conn)


def hold(conn):
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


def hello_reply():
    def pad(data, to):
        return data + b"\0" * (-len(data) % to)

    def field(code, sig, value):
        return struct.pack("<BB", code, 1) + sig.encode() + b"\0" + value

    name = b":1.42"
    fields = b""
    for f in (field(5, "u", struct.pack("<I", 1)),
              field(6, "s", struct.pack("<I", len(name)) + name + b"\0"),
              field(7, "s", struct.pack("<I", 20) + b"org.freedesktop.DBus\0"),
              field(8, "g", b"\x01s\0")):
        fields = pad(fields, 8) + f
    body = struct.pack("<I", len(name)) + name + b"\0"
    header = b"l\x02\x01\x01" + struct.pack("<III", len(body), 1, len(fields))
    return pad(header + fields, 8) + body


COOKIE_CONTEXT, COOKIE_ID, COOKIE = "org_example_probe", "7", "0123456789abcdef0123456789abcdef"


def write_keyring():
    folder = os.path.join(os.environ["HOME"], ".dbus-keyrings")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    os.chmod(folder, 0o700)
    path = os.path.join(folder, COOKIE_CONTEXT)
    with open(path, "w") as f:
        f.write(f"{COOKIE_ID} {int(time.time())} {COOKIE}\n")
    os.chmod(path, 0o600)


def bus(conn, auth, reply, nonce):
    buf = b""

    def line():
        nonlocal buf
        while b"\r\n" not in buf:
            part = conn.recv(4096)
            if not part:
                raise EOFError
            buf += part
        text, buf = buf.split(b"\r\n", 1)
        return text.decode("latin-1")

    def answer(text):
        conn.sendall(text.encode() + b"\r\n")

    try:
        if nonce is not None:
            while len(buf) < 16:
                part = conn.recv(16 - len(buf))
                if not part:
                    return
                buf += part
            if buf[:16] != nonce:
                return
            buf = buf[16:]
        while len(buf) < 1:
            buf += conn.recv(1)
        if buf[:1] != b"\0":
            return
        buf = buf[1:]
        challenge = "c4a11e6e"
        while True:
            words = line().split(" ")
            if words[:2] == ["AUTH", "EXTERNAL"] and auth == "external":
                answer("OK 0123456789abcdef0123456789abcdef")
            elif words[:2] == ["AUTH", "EXTERNAL"]:
                answer("REJECTED " + ("ANONYMOUS" if auth == "anonymous" else "DBUS_COOKIE_SHA1"))
            elif words[:2] == ["AUTH", "ANONYMOUS"] and auth == "anonymous":
                answer("OK 0123456789abcdef0123456789abcdef")
            elif words[:2] == ["AUTH", "DBUS_COOKIE_SHA1"] and auth == "cookie":
                answer("DATA " + binascii.hexlify(f"{COOKIE_CONTEXT} {COOKIE_ID} {challenge}".encode()).decode())
            elif words[0] == "DATA" and auth == "cookie" and len(words) == 2:
                theirs, digest = binascii.unhexlify(words[1]).decode().split(" ")
                expected = hashlib.sha1(f"{challenge}:{theirs}:{COOKIE}".encode()).hexdigest()
                if digest != expected:
                    return
                answer("OK 0123456789abcdef0123456789abcdef")
            elif words[0] == "NEGOTIATE_UNIX_FD":
                answer("AGREE_UNIX_FD")
            elif words[0] == "BEGIN":
                break
            else:
                return
        if reply != "stall":
            send(conn, hello_reply(), reply)
        hold(conn)
    except (EOFError, OSError, ValueError):
        pass
    finally:
        conn.close()


def serve(listener, kind, nonce):
    while True:
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        if kind == "closing":
            conn.close()
            continue
        if kind.startswith("compositor-"):
            target, args = compositor, (kind.split("-", 1)[1],)
        else:
            _, auth, reply = kind.split("-", 2)
            target, args = bus, (auth, reply, nonce)
        threading.Thread(target=target, args=(conn, *args), daemon=True).start()


def main():
    pairs = sys.argv[1:]
    if not pairs or len(pairs) % 2:
        sys.exit(__doc__)
    listeners = []
    for kind, where in zip(pairs[::2], pairs[1::2]):
        nonce = None
        if where in ("tcp", "nonce-tcp"):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            s.bind(("127.0.0.1", 0))
            address = f"tcp:host=127.0.0.1,port={s.getsockname()[1]}"
            if where == "nonce-tcp":
                nonce = os.urandom(16)
                fd, path = tempfile.mkstemp(prefix="fake-nonce-")
                os.write(fd, nonce)
                os.close(fd)
                atexit.register(os.unlink, path)
                address = "nonce-" + address + f",noncefile={path}"
        else:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            if where.startswith("@"):
                s.bind("\0" + where[1:])
                address = f"unix:abstract={where[1:]}"
            else:
                if os.path.exists(where):
                    os.unlink(where)
                s.bind(where)
                address = f"unix:path={where}"
        s.listen(64)
        if kind.startswith("bus-cookie"):
            write_keyring()
        print(address, flush=True)
        # A silent peer leaves its connections in the queue: taken by the kernel, never by us.
        if kind != "silent":
            threading.Thread(target=serve, args=(s, kind, nonce), daemon=True).start()
        listeners.append(s)
    print("ready", flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
