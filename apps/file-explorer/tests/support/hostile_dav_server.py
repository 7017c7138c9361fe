#!/usr/bin/env python3
"""A scripted WebDAV server over HTTPS that answers as no well-behaved server would.

Each request's first path segment names a scenario (https://127.0.0.1:PORT/<scenario>/...).
A second server, the witness, listens on another port: redirects point at it, and it logs every
connection and request it receives to --witness-log, so a test can show that nothing crossed
origins. Prints "ready MAIN_PORT WITNESS_PORT" once both listen. Python's standard library only.
"""
import argparse
import http.server
import socketserver
import ssl
import sys
import threading
import time

LIMIT = 4_194_304
DAV = 'xmlns:d="DAV:"'


def response(href, props="", status="HTTP/1.1 200 OK"):
    return (f"<d:response><d:href>{href}</d:href><d:propstat><d:prop>{props}</d:prop>"
            f"<d:status>{status}</d:status></d:propstat></d:response>")


def multistatus(inner):
    return f'<?xml version="1.0" encoding="utf-8"?><d:multistatus {DAV}>{inner}</d:multistatus>'


def padded_to(size, base):
    """A multistatus listing `base`'s one file, padded with a comment to exactly `size` bytes."""
    head = multistatus(response(base + "big.txt", "<d:displayname>big.txt</d:displayname>"))
    pad = size - len(head.encode()) - len("<!---->")
    return (head + "<!--" + "p" * pad + "-->").encode()


def nested(depth, base):
    # multistatus(1) response(2) propstat(3) prop(4) displayname(5), then deeper.
    extra = depth - 5
    inner = '<x:n xmlns:x="urn:x">' * extra + "</x:n>" * extra
    return multistatus(f"<d:response><d:href>{base}f</d:href><d:propstat><d:prop>"
                       f"<d:displayname>f{inner}</d:displayname></d:prop></d:propstat></d:response>").encode()


def listing(scenario, base, request):
    """The PROPFIND body of a listing scenario, or None."""
    if scenario == "echo":
        # Reports what the client sent, as the display names of three entries.
        body_ok = request["body"] == request["expected_body"]
        names = [f"method={request['method']} depth={request['depth']}",
                 f"agent={request['agent']} type={request['type']}",
                 f"auth={request['auth']} body={'ok' if body_ok else 'differs'}"]
        return multistatus(response(base) + "".join(
            response(f"{base}e{i}", f"<d:displayname>{n}</d:displayname>") for i, n in enumerate(names))).encode()
    if scenario == "nest32":
        return nested(32, base)
    if scenario == "nest33":
        return nested(33, base)
    if scenario == "dtd":
        return (f'<?xml version="1.0"?><!DOCTYPE d:multistatus [<!ENTITY a "aaaaaaaaaa">'
                f'<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>'
                + multistatus(response(base + "f", "<d:displayname>&c;</d:displayname>"))).encode()
    if scenario == "many600":
        return multistatus("".join(response(f"{base}f{i}") for i in range(600))).encode()
    if scenario == "hrefs":
        return multistatus(
            response(base) +
            response(f"https://other.example.com{base}elsewhere") +
            response(f"https://127.0.0.1:{request['witness']}{base}witness") +
            response(f"{base}a%2Fb") +
            response(f"{base}a%2fb") +
            response(f"{base}c%0Ad") +
            response(f"{base}c&#1;d") +
            response(f"{base}c%7Fd") +
            response(f"{base}e%5Cf") +
            response(f"{base}..%2F..%2Fetc") +
            response("/outside/base") +
            response(f"{base}kept.txt", "<d:getcontentlength>12</d:getcontentlength>") +
            response(f"{base}a%20b/", "<d:resourcetype><d:collection/></d:resourcetype>")).encode()
    if scenario == "controlname":
        return multistatus(response(f"{base}f", "<d:displayname>bad\u0085name</d:displayname>")).encode()
    if scenario == "propstat404":
        inner = (f"<d:response><d:href>{base}plain.txt</d:href>"
                 "<d:propstat><d:prop><d:displayname>hidden</d:displayname>"
                 "<d:resourcetype><d:collection/></d:resourcetype></d:prop>"
                 "<d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>"
                 "<d:propstat><d:prop><d:getcontentlength>5</d:getcontentlength></d:prop>"
                 "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>")
        return multistatus(inner).encode()
    if scenario == "badutf8":
        return multistatus(response(f"{base}f", "<d:displayname>x</d:displayname>")).encode().replace(b"x<", b"\xc3\x28<")
    return None


class Witness(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def handle_any(self):
        with open(self.server.log, "a") as log:
            log.write(f"request {self.command} {self.path} {dict(self.headers)}\n")
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_GET = do_PROPFIND = do_MKCOL = do_MOVE = do_DELETE = do_PUT = do_POST = handle_any

    def log_message(self, *args):
        pass


class Hostile(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def reply(self, status, body=b"", headers=(), length=None):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def reply_undeclared(self, body):
        """A 200 answer without Content-Length: the body ends when the connection closes."""
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        parts = self.path.split("/")
        scenario = parts[1] if len(parts) > 1 else ""
        base = f"/{scenario}/"
        witness = self.server.witness_port
        if scenario in ("redirect301", "redirect302", "redirect307"):
            target = f"https://127.0.0.1:{witness}/stolen{self.path}"
            return self.reply(int(scenario[-3:]), headers=[("Location", target)])
        if scenario.startswith("status"):
            return self.reply(int(scenario[6:9]), b"refused")
        if scenario == "silent":
            time.sleep(3600)  # accepted and read, never answered
            return
        if scenario == "stall":
            # Headers and part of the body, then nothing.
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"<d:multistatus")
            self.wfile.flush()
            time.sleep(3600)
            return
        if scenario == "exact":
            return self.reply(207, padded_to(LIMIT, base))
        if scenario == "over":
            return self.reply(207, padded_to(LIMIT + 1, base))
        if scenario == "exactundeclared":
            return self.reply_undeclared(padded_to(LIMIT, base))
        if scenario == "overundeclared":
            return self.reply_undeclared(padded_to(LIMIT + 1, base))
        if scenario == "declaredhuge":
            self.send_response(207)
            self.send_header("Content-Length", str(10**12))
            self.end_headers()
            self.wfile.write(b"<d:multistatus")
            self.wfile.flush()
            time.sleep(3600)
            return
        if self.command == "GET" and scenario == "files":
            return self.reply(200, b"remote bytes")
        if self.command == "PROPFIND":
            request = {
                "method": self.command, "depth": self.headers.get("Depth"),
                "agent": self.headers.get("User-Agent"), "type": self.headers.get("Content-Type"),
                "auth": self.headers.get("Authorization"), "body": body.decode("utf-8", "replace"),
                "expected_body": self.server.expected_body, "witness": witness,
            }
            answer = listing(scenario, base, request)
            if answer is not None:
                return self.reply(207, answer, [("Content-Type", "application/xml; charset=utf-8")])
        if self.command in ("MKCOL", "MOVE", "DELETE") and scenario == "files":
            return self.reply(201 if self.command != "DELETE" else 204)
        return self.reply(404, b"no such scenario")

    do_GET = do_PROPFIND = do_MKCOL = do_MOVE = do_DELETE = do_PUT = do_POST = handle_any

    def log_message(self, *args):
        pass


class TlsServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, handler, context, log=None):
        super().__init__(("127.0.0.1", 0), handler)
        self.log = log
        # The handshake happens in each connection's own thread, never in the accept loop.
        self.socket = context.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)

    def verify_request(self, request, client_address):
        if self.log:
            with open(self.log, "a") as log:
                log.write(f"connection from {client_address[0]}\n")
        return True

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--witness-log", required=True)
    parser.add_argument("--propfind-body", required=True, help="the exact PROPFIND body the client must send")
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    open(args.witness_log, "w").close()
    witness = TlsServer(Witness, context, log=args.witness_log)
    main_server = TlsServer(Hostile, context)
    main_server.witness_port = witness.server_address[1]
    main_server.expected_body = args.propfind_body
    threading.Thread(target=witness.serve_forever, daemon=True).start()
    print(f"ready {main_server.server_address[1]} {witness.server_address[1]}", flush=True)
    main_server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
