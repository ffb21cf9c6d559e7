#!/usr/bin/env python3
"""A local HTTPS update service for the update tests.

usage: update_server.py FOLDER

Makes a throwaway certificate authority and a server certificate for 127.0.0.1 in FOLDER
(ca.pem is the authority the client is told to trust), listens on a free port of 127.0.0.1 and
prints "port N" once it accepts connections. Every request's path and query is appended to
FOLDER/requests.log. FOLDER/routes.json, read at each request, maps a path (without query) to
{"status": N, "file": NAME (a file in FOLDER, may be absent), "mode": MODE}:
  full   the answer as is
  cut    the headers announce the whole file, half of it is sent, then the connection closes
  hang   nothing is sent
  stall  the headers and half of the file are sent, then nothing more
The server ends when its standard input closes, and after ten minutes at the latest.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading

FOLDER = sys.argv[1]
MAX_LIFETIME_S = 600
HANG_LIMIT_S = 60
stopping = threading.Event()
log_lock = threading.Lock()


def make_certificates():
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=FOLDER, check=True, capture_output=True)

    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    openssl("req", "-x509", *curve, "-keyout", "ca.key", "-out", "ca.pem", "-days", "1",
            "-subj", "/CN=Scrivel update test authority")
    openssl("req", *curve, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    with open(os.path.join(FOLDER, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                  "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "1", "-extfile", "server.ext", "-out", "server.pem")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with log_lock, open(os.path.join(FOLDER, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        try:
            with open(os.path.join(FOLDER, "routes.json")) as routes_file:
                routes = json.load(routes_file)
        except FileNotFoundError:
            routes = {}
        route = routes.get(self.path.split("?")[0], {"status": 404})
        body = b""
        if route.get("file"):
            with open(os.path.join(FOLDER, route["file"]), "rb") as body_file:
                body = body_file.read()
        mode = route.get("mode", "full")
        if mode == "hang":
            stopping.wait(HANG_LIMIT_S)
            self.close_connection = True
            return
        self.send_response(route["status"])
        if route["status"] != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if mode == "full":
            self.wfile.write(body)
            return
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        if mode == "stall":
            stopping.wait(HANG_LIMIT_S)
        self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that refuse the certificate or hang up are part of the tests


def main():
    make_certificates()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(FOLDER, "server.pem"), os.path.join(FOLDER, "server.key"))
    server = Server(("127.0.0.1", 0), Handler)
    # The handshake happens on the request's own thread, so a slow client holds no one else.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)

    def stop_when_told():
        sys.stdin.read()
        stopping.set()
        server.shutdown()

    threading.Thread(target=stop_when_told, daemon=True).start()
    deadline = threading.Timer(MAX_LIFETIME_S, lambda: (stopping.set(), server.shutdown()))
    deadline.daemon = True
    deadline.start()
    print("port", server.server_address[1], flush=True)
    server.serve_forever()
    stopping.set()


if __name__ == "__main__":
    main()
