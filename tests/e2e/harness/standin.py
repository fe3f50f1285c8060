"""The stand-in for the Murravine web service: HTTPS on 127.0.0.1:443 inside the test namespace.

It answers with scripted routes, records every request (method, path, query, headers, arrival
time) in memory and as JSON lines in a file, and can hold back the answer of a path until the
test releases it. Arrival times are time.monotonic() values (CLOCK_MONOTONIC), comparable with
the times a test or benchmark takes in any process of the machine.

Standard library only. Run it by hand with `python3 -m harness.standin --help` (from tests/e2e).
"""

import http.server
import json
import os
import socket
import ssl
import threading
import time
import urllib.parse
from dataclasses import dataclass, field

# The journal page of the stand-in. Its script tells the stand-in what the page sees:
# /__loaded when the page has loaded (the benchmark's "first page loaded"), and /__report with
# the web view's inner size at load and after every resize (CSS pixels, device pixel ratio).
JOURNAL_PAGE = b"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Journal</title>
<style>html,body{margin:0;height:100%;background:#f4f1ea;color:#222;font:16px sans-serif}
main{padding:24px}</style></head>
<body><main><h1>Journal</h1><p>Stand-in page of the end-to-end tests.</p></main>
<script>
function murravineReport(event) {
  var q = 'event=' + event + '&w=' + window.innerWidth + '&h=' + window.innerHeight +
          '&dpr=' + window.devicePixelRatio;
  fetch('/__report?' + q, {cache: 'no-store'});
}
window.addEventListener('load', function () {
  fetch('/__loaded', {cache: 'no-store'});
  murravineReport('load');
});
window.addEventListener('resize', function () { murravineReport('resize'); });
</script></body></html>
"""

HTML = "text/html; charset=utf-8"


@dataclass
class Route:
    status: int = 200
    body: bytes = b""
    content_type: str = HTML
    headers: dict = field(default_factory=dict)


def default_routes():
    return {
        "/journal": Route(body=JOURNAL_PAGE),
        "/__loaded": Route(status=204),
        "/__report": Route(status=204),
        # No update is offered unless a test serves a manifest.
        "/desktop/latest.json": Route(status=204),
    }


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address, standin):
        self.standin = standin
        super().__init__(address, _Handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the connection's own thread, so one slow or failing client
        # never blocks the accept loop.
        request.settimeout(60)
        try:
            tls = self.standin.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.standin._note(f"TLS handshake from {client_address} failed: {e}")
            return
        try:
            super().finish_request(tls, client_address)
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        # A client closing its connection is routine for a browser; it is noted, not printed.
        self.standin._note(f"connection from {client_address} ended with an error")


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "MurravineStandIn/1"

    def log_message(self, fmt, *args):
        pass

    def _serve(self):
        standin = self.server.standin
        split = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        record = standin._record(self.command, split.path, split.query,
                                 list(self.headers.items()), len(body))
        route = standin._wait_and_route(split.path)
        if route is None:
            return  # the stand-in is stopping; the connection is dropped
        self.send_response(route.status)
        # Nothing is cached unless a route says how.
        if not any(name.lower() == "cache-control" for name in route.headers):
            self.send_header("Cache-Control", "no-store")
        for name, value in route.headers.items():
            self.send_header(name, value)
        if route.status in (204, 304) or 100 <= route.status < 200:
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_header("Content-Type", route.content_type)
            self.send_header("Content-Length", str(len(route.body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(route.body)
        standin._answered(record, route.status)

    do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = do_PATCH = _serve


class StandIn:
    def __init__(self, cert, key, log_path, host="127.0.0.1", port=443):
        self.address = (host, port)
        self.log_path = log_path
        self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.tls.load_cert_chain(cert, key)
        self.routes = default_routes()
        self._lock = threading.Condition()
        self._requests = []
        self._held = {}  # path -> threading.Event, set when released
        self._stopping = False
        self._server = None
        self._thread = None
        self._log = None

    # --- scripting -------------------------------------------------------------------------

    def route(self, path, status=200, body=b"", content_type=HTML, headers=None):
        """Sets the answer for `path` (exact path, without query)."""
        if isinstance(body, str):
            body = body.encode()
        with self._lock:
            self.routes[path] = Route(status, body, content_type, dict(headers or {}))

    def hold(self, path):
        """Requests for `path` are recorded at once but answered only after release(path)."""
        with self._lock:
            self._held.setdefault(path, threading.Event()).clear()

    def release(self, path):
        with self._lock:
            event = self._held.pop(path, None)
        if event:
            event.set()

    # --- observing -------------------------------------------------------------------------

    def requests(self, path=None):
        with self._lock:
            return [r for r in self._requests if path is None or r["path"] == path]

    def wait_for(self, path, timeout, predicate=None, count=1):
        """Waits until `count` requests for `path` (matching `predicate`) have arrived.

        Returns the matching requests; raises TimeoutError with what did arrive otherwise.
        """
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                found = [r for r in self._requests
                         if r["path"] == path and (predicate is None or predicate(r))]
                if len(found) >= count:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = [f"{r['method']} {r['path']}" for r in self._requests]
                    raise TimeoutError(f"no request for {path} within {timeout:g} s; "
                                       f"the stand-in saw: {seen or 'nothing'}")
                self._lock.wait(min(left, 0.5))

    # --- life ------------------------------------------------------------------------------

    def start(self):
        self._log = open(self.log_path, "a", buffering=1)
        self._server = _Server(self.address, self)
        self._thread = threading.Thread(target=self._server.serve_forever,
                                        kwargs={"poll_interval": 0.1},
                                        name="stand-in", daemon=True)
        self._thread.start()
        return self

    def stop(self):
        with self._lock:
            self._stopping = True
            held = list(self._held.values())
            self._held.clear()
            self._lock.notify_all()
        for event in held:
            event.set()
        if self._server:
            self._server.shutdown()
            self._server.server_close()
            self._server = None
        if self._log:
            self._log.close()
            self._log = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # --- used by the handler -----------------------------------------------------------------

    def _record(self, method, path, query, headers, body_length):
        record = {
            "time": time.monotonic(),
            "wall": time.time(),
            "method": method,
            "path": path,
            "query": query,
            "params": urllib.parse.parse_qs(query, keep_blank_values=True),
            "headers": headers,
            "body_length": body_length,
            "thread": threading.get_ident(),
        }
        with self._lock:
            self._requests.append(record)
            self._lock.notify_all()
            self._write({"event": "request", **record})
        return record

    def _answered(self, record, status):
        with self._lock:
            record["status"] = status
            record["answered"] = time.monotonic()
            self._write({"event": "answer", "method": record["method"], "path": record["path"],
                         "status": status, "time": record["answered"]})

    def _wait_and_route(self, path):
        while True:
            with self._lock:
                if self._stopping:
                    return None
                event = self._held.get(path)
                if event is None:
                    return self.routes.get(path) or Route(status=404, body=b"not found\n",
                                                          content_type="text/plain")
            event.wait(0.5)

    def _note(self, text):
        with self._lock:
            self._write({"event": "note", "time": time.monotonic(), "text": text})

    def _write(self, obj):
        if self._log:
            self._log.write(json.dumps(obj) + "\n")


def header(record, name):
    """The value of header `name` in a recorded request (case-insensitive), or None."""
    for key, value in record["headers"]:
        if key.lower() == name.lower():
            return value
    return None


def port_open(host="127.0.0.1", port=443):
    try:
        with socket.create_connection((host, port), timeout=1):
            return True
    except OSError:
        return False


def _main():
    import argparse
    parser = argparse.ArgumentParser(description="Run the stand-in service by hand.")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", default=os.devnull)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=443)
    args = parser.parse_args()
    with StandIn(args.cert, args.key, args.log, args.host, args.port):
        print(f"stand-in on {args.host}:{args.port}; Ctrl-C stops it", flush=True)
        try:
            threading.Event().wait()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    _main()


def tcp_counters():
    """The TCP counters of this network namespace (/proc/net/snmp), e.g. "AttemptFails": the
    connection attempts that were refused. The namespace is the test's own, so every count is
    the test's."""
    with open("/proc/net/snmp") as f:
        rows = [line.split() for line in f if line.startswith("Tcp:")]
    return {name: int(value) for name, value in zip(rows[0][1:], rows[1][1:])}
