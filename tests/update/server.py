#!/usr/bin/env python3
"""The studio's update server as the update tests need it, on loopback only.

    server.py ROOT CERT KEY PORT_FILE LOG_FILE

Serves the files under ROOT over HTTPS on 127.0.0.1 (a port of the system's
choice, written to PORT_FILE once it listens) and logs each request's path to
LOG_FILE. A path is /<anything>/<case>/<file>: the first part only tells the
tests apart in the log, ROOT/<case>/<file> is served. Requests of the case
"stall" are accepted and never answered; in "slowsetup" a setup's first bytes
come, then nothing more; in "cutoff" the connection ends after them. It ends by itself
after ten minutes, so it never outlives the tests whatever becomes of them.
"""
import http.server
import os
import ssl
import sys
import threading
import time

root, cert, key, port_file, log_file = sys.argv[1:]
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with log_lock, open(log_file, "a") as log:
            log.write("GET %s\n" % self.path)
        parts = self.path.split("/")
        case = parts[2] if len(parts) == 4 else ""
        if case == "stall":
            self.hold()
            return
        path = os.path.normpath(os.path.join(root, *parts[2:]))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if case in ("slowsetup", "cutoff") and path.endswith(".exe"):
            self.wfile.write(data[:1000])
            self.wfile.flush()
            if case == "slowsetup":
                self.hold()
            self.close_connection = True
            return
        self.wfile.write(data)

    # Keeps the connection open without a word until the client leaves.
    def hold(self):
        self.connection.settimeout(1)
        deadline = time.time() + 120
        while time.time() < deadline:
            try:
                if not self.connection.recv(1):
                    return
            except (TimeoutError, ssl.SSLError, OSError) as e:
                if not isinstance(e, TimeoutError) and "timed out" not in str(e):
                    return


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Timer(600, server.shutdown).start()
with open(port_file + ".new", "w") as f:
    f.write("%d\n" % server.server_address[1])
os.rename(port_file + ".new", port_file)
server.serve_forever()
