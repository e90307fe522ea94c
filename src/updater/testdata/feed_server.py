#!/usr/bin/env python3
"""A release feed for tests: HTTPS on 127.0.0.1 with a certificate authority made for this run.

    feed_server.py ROOT CERT_DIR

Serves the files of ROOT. "/status/<code>/..." answers that status; "/to-http/<path>" redirects to the
same path over plain http. Prints {"port": N, "ca": "<CERT_DIR>/ca.pem"} once it listens, then one line
{"get": "<path>"} for each request, and ends when its standard input closes.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading


def make_certs(folder):
    os.makedirs(folder, exist_ok=True)
    ca_key, ca, key, csr, cert = (os.path.join(folder, n) for n in ("ca.key", "ca.pem", "server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "san.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\nbasicConstraints=CA:FALSE\n")
    run = lambda *a: subprocess.run(["openssl", *a], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2",
        "-subj", "/CN=Ombrix test feed CA")
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    run("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert, "-days", "2",
        "-extfile", ext)
    return ca, cert, key


def main():
    root, cert_dir = sys.argv[1], sys.argv[2]
    ca, cert, key = make_certs(cert_dir)
    lock = threading.Lock()

    def say(obj):
        with lock:
            sys.stdout.write(json.dumps(obj) + "\n")
            sys.stdout.flush()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            say({"get": self.path, "accept": self.headers.get("Accept")})
            parts = self.path.split("/")
            if len(parts) > 2 and parts[1] == "status":
                self.send_response(int(parts[2]))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if len(parts) > 2 and parts[1] == "to-http":
                self.send_response(302)
                self.send_header("Location", "http://127.0.0.1:%d/%s" % (port, "/".join(parts[2:])))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            path = os.path.join(root, self.path.lstrip("/").split("?")[0])
            if not os.path.isfile(path):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    say({"port": port, "ca": ca})
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
