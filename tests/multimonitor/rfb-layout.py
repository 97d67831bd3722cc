#!/usr/bin/python3
# rfb-layout.py SOCKET WIDTHxHEIGHT X,Y,W,H [X,Y,W,H ...]
# Asks a TigerVNC server (listening on a Unix socket) for a framebuffer of
# that size split into those screens, which its X server then reports as
# RandR monitors. Exits 0 once the server has accepted the layout.
import socket
import struct
import sys

TIMEOUT_S = 10
SET_ENCODINGS, SET_DESKTOP_SIZE, FRAMEBUFFER_UPDATE_REQUEST = 2, 251, 3
EXTENDED_DESKTOP_SIZE = -308  # pseudo-encoding that carries the server's answer
RESULTS = {0: "accepted", 1: "resizing is prohibited", 2: "out of resources", 3: "invalid screen layout"}


def fail(message):
    sys.stderr.write("rfb-layout: %s\n" % message)
    sys.exit(1)


def receive(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            fail("the server closed the connection")
        data += chunk
    return data


def handshake(conn):
    version = receive(conn, 12)
    if not version.startswith(b"RFB 003."):
        fail("not an RFB server: %r" % version)
    conn.sendall(b"RFB 003.008\n")
    (count,) = struct.unpack(">B", receive(conn, 1))
    if count == 0:
        (length,) = struct.unpack(">I", receive(conn, 4))
        fail("refused: %s" % receive(conn, length).decode(errors="replace"))
    if 1 not in receive(conn, count):
        fail("the server does not offer security type None")
    conn.sendall(struct.pack(">B", 1))
    (result,) = struct.unpack(">I", receive(conn, 4))
    if result != 0:
        fail("security handshake failed (%d)" % result)
    conn.sendall(struct.pack(">B", 1))  # shared: leave other viewers connected
    receive(conn, 4)  # framebuffer size
    bits_per_pixel = receive(conn, 16)[0]
    (name_length,) = struct.unpack(">I", receive(conn, 4))
    receive(conn, name_length)
    return bits_per_pixel // 8


def skip_message(conn, kind):
    if kind == 1:  # colour map entries
        _, _, count = struct.unpack(">BHH", receive(conn, 5))
        receive(conn, count * 6)
    elif kind == 2:  # bell
        pass
    elif kind == 3:  # cut text
        receive(conn, 3)
        (length,) = struct.unpack(">I", receive(conn, 4))
        receive(conn, length)
    else:
        fail("unexpected server message %d" % kind)


# The answer to our request: an ExtendedDesktopSize rectangle whose x is 1
# (this client asked) and whose y is the result.
def wait_for_answer(conn, bytes_per_pixel):
    while True:
        (kind,) = struct.unpack(">B", receive(conn, 1))
        if kind != 0:
            skip_message(conn, kind)
            continue
        _, rectangles = struct.unpack(">BH", receive(conn, 3))
        for _ in range(rectangles):
            x, y, w, h, encoding = struct.unpack(">HHHHi", receive(conn, 12))
            if encoding == EXTENDED_DESKTOP_SIZE:
                (screens,) = struct.unpack(">B3x", receive(conn, 4))
                receive(conn, screens * 16)
                if x == 1:
                    return y
            elif encoding == 0:  # raw pixels
                receive(conn, w * h * bytes_per_pixel)
            else:
                fail("unexpected encoding %d" % encoding)


def main():
    if len(sys.argv) < 4:
        fail("usage: rfb-layout.py SOCKET WIDTHxHEIGHT X,Y,W,H [X,Y,W,H ...]")
    width, height = (int(v) for v in sys.argv[2].split("x"))
    screens = [tuple(int(v) for v in s.split(",")) for s in sys.argv[3:]]

    conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    conn.settimeout(TIMEOUT_S)
    try:
        conn.connect(sys.argv[1])
        bytes_per_pixel = handshake(conn)
        # Raw is implied.
        conn.sendall(struct.pack(">BxHi", SET_ENCODINGS, 1, EXTENDED_DESKTOP_SIZE))
        message = struct.pack(">BxHHBx", SET_DESKTOP_SIZE, width, height, len(screens))
        for number, (x, y, w, h) in enumerate(screens):
            message += struct.pack(">IHHHHI", number + 1, x, y, w, h, 0)
        conn.sendall(message)
        # A 1x1 incremental request, so the server sends its answer promptly.
        conn.sendall(struct.pack(">BBHHHH", FRAMEBUFFER_UPDATE_REQUEST, 1, 0, 0, 1, 1))
        result = wait_for_answer(conn, bytes_per_pixel)
    except OSError as e:  # socket.timeout included
        fail("%s: %s" % (sys.argv[1], e))
    if result != 0:
        fail("the server refused the layout: %s" % RESULTS.get(result, result))


main()
