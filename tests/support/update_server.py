#!/usr/bin/env python3
"""A scripted HTTPS server for the self-updater's tests.

Listens on 127.0.0.1 on a free port and prints "PORT <n>" once it is ready.
Every request re-reads the routes file (JSON), so a test changes the answers
by rewriting it:

  {"/latest.json": {"status": 200, "body": "...", "headers": {"X": "y"}},
   "/pkg.tar.gz":  {"status": 200, "body_file": "/path/to/file"},
   "/slow":        {"status": 200, "body": "...", "mode": "stall_mid_body"}}

Modes: "normal" (default), "stall_mid_body" (sends the headers and half the
body, then nothing), "stall_before_response" (reads the request, answers
nothing), "cut_without_length" (no Content-Length, half the body, then closes).
A path without a route gets 404. Each request is appended to the log file as
one JSON line: {"path": ..., "headers": {...}}.
"""
import argparse
import http.server
import json
import socket
import ssl
import sys
import threading
import time

STALL_SECONDS = 60  # the test process kills the server long before


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        with self.server.log_lock, open(self.server.log_path, "a") as log:
            log.write(json.dumps({"path": self.path,
                                  "headers": {k: v for k, v in self.headers.items()}}) + "\n")
        try:
            with open(self.server.routes_path) as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path)
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode("utf-8")
        mode = route.get("mode", "normal")
        if mode == "stall_before_response":
            time.sleep(STALL_SECONDS)
            return
        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        if mode != "cut_without_length":
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if mode == "stall_mid_body":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(STALL_SECONDS)
            return
        if mode == "cut_without_length":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, context, *args, **kwargs):
        self.context = context
        super().__init__(*args, **kwargs)

    def get_request(self):
        sock, addr = self.socket.accept()
        # The handshake runs in the handler's thread, so a client that never
        # completes one does not hold up the others.
        return self.context.wrap_socket(sock, server_side=True,
                                        do_handshake_on_connect=False), addr

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(context, ("127.0.0.1", 0), Handler)
    server.routes_path = args.routes
    server.log_path = args.log
    server.log_lock = threading.Lock()
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
