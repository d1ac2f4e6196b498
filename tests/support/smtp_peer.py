"""Loopback SMTP peer for the tests (aiosmtpd, run by /usr/bin/python3).

Prints "PORT <n>" once it listens on 127.0.0.1. Records into --record DIR:
events.log (one JSON object a line: ehlo, starttls, auth with the mechanism
and user, mail, rcpt, data; the mechanisms LOGIN, PLAIN, CRAM-MD5 and
DIGEST-MD5, chosen with --mechanisms) and every message as msg-<n>.eml, bytes as they
arrived after the end-of-data dot handling. Passwords are never written.
Exits when its standard input closes, so that it dies with the test program.
"""
import argparse
import asyncio
import hashlib
import hmac
import json
import os
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("--record", required=True)
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--auth-without-tls", action="store_true")
parser.add_argument("--mechanisms", default="LOGIN,PLAIN,CRAM-MD5")
parser.add_argument("--refuse-rcpt", default="")
args = parser.parse_args()

lock = threading.Lock()
count = 0


def record(event, **fields):
    fields["event"] = event
    with lock:
        with open(os.path.join(args.record, "events.log"), "a") as f:
            f.write(json.dumps(fields) + "\n")


def check(login, password):
    return login == args.user.encode() and password == args.password.encode()


def digest_fields(text):
    """The key=value pairs of a DIGEST-MD5 response, quotes taken off."""
    fields = {}
    i = 0
    while i < len(text):
        eq = text.find("=", i)
        if eq < 0:
            break
        key = text[i:eq].strip().lower()
        j = eq + 1
        if j < len(text) and text[j] == '"':
            j += 1
            value = ""
            while j < len(text) and text[j] != '"':
                if text[j] == "\\" and j + 1 < len(text):
                    j += 1
                value += text[j]
                j += 1
            j += 1
        else:
            end = text.find(",", j)
            end = len(text) if end < 0 else end
            value = text[j:end].strip()
            j = end
        fields[key] = value
        comma = text.find(",", j)
        i = len(text) if comma < 0 else comma + 1
    return fields


def authenticator(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and check(data.login, data.password)
    record("auth", mechanism=mechanism, user=data.login.decode(errors="replace"), ok=ok,
           tls=session.ssl is not None)
    return AuthResult(success=ok, auth_data=data)


class Handler:
    async def auth_CRAM__MD5(self, server, arguments):
        challenge = ("<%s@peer>" % os.urandom(8).hex()).encode()
        answer = await server.challenge_auth(challenge)
        refused = "535 5.7.8 Authentication credentials invalid"
        if not isinstance(answer, bytes):
            return AuthResult(success=False, handled=False, message=refused)
        try:
            user, digest = answer.split(b" ", 1)
        except ValueError:
            return AuthResult(success=False, handled=False, message=refused)
        expected = hmac.new(args.password.encode(), challenge, "md5").hexdigest().encode()
        ok = user == args.user.encode() and hmac.compare_digest(digest, expected)
        record("auth", mechanism="CRAM-MD5", user=user.decode(errors="replace"), ok=ok,
               tls=server.session.ssl is not None)
        if not ok:
            return AuthResult(success=False, handled=False, message=refused)
        return AuthResult(success=True, auth_data=LoginPassword(user, b""))

    async def auth_DIGEST__MD5(self, server, arguments):
        # RFC 2831, qop "auth": the challenge, the client's response checked
        # against the password, then "rspauth" proving that this side knew it.
        refused = "535 5.7.8 Authentication credentials invalid"
        realm = "peer.test"
        nonce = os.urandom(12).hex()
        challenge = ('realm="%s",nonce="%s",qop="auth",charset=utf-8,algorithm=md5-sess'
                     % (realm, nonce)).encode()
        answer = await server.challenge_auth(challenge)
        if not isinstance(answer, bytes):
            return AuthResult(success=False, handled=False, message=refused)
        fields = digest_fields(answer.decode(errors="replace"))
        user = fields.get("username", "")
        ok = False
        rspauth = ""
        try:
            if fields.get("nonce") == nonce and fields.get("qop", "auth") == "auth":
                uri = fields["digest-uri"]
                a1 = (hashlib.md5(("%s:%s:%s" % (user, fields.get("realm", ""), args.password)).encode()).digest()
                      + (":%s:%s" % (nonce, fields["cnonce"])).encode())
                if "authzid" in fields:
                    a1 += (":" + fields["authzid"]).encode()
                ha1 = hashlib.md5(a1).hexdigest()

                def kd(a2):
                    return hashlib.md5(("%s:%s:%s:%s:%s:%s" % (
                        ha1, nonce, fields["nc"], fields["cnonce"], "auth",
                        hashlib.md5(a2.encode()).hexdigest())).encode()).hexdigest()

                expected = kd("AUTHENTICATE:" + uri)
                ok = user == args.user and hmac.compare_digest(fields.get("response", ""), expected)
                rspauth = kd(":" + uri)
        except KeyError:
            ok = False
        record("auth", mechanism="DIGEST-MD5", user=user, ok=ok, tls=server.session.ssl is not None)
        if not ok:
            return AuthResult(success=False, handled=False, message=refused)
        await server.challenge_auth(("rspauth=" + rspauth).encode())
        return AuthResult(success=True, auth_data=LoginPassword(user.encode(), b""))

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        record("ehlo", name=hostname, tls=session.ssl is not None)
        session.host_name = hostname
        return responses

    async def handle_MAIL(self, server, session, envelope, address, options):
        record("mail", address=address, tls=session.ssl is not None)
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        if args.refuse_rcpt and address == args.refuse_rcpt:
            record("rcpt-refused", address=address)
            return "550 5.1.1 No such user here"
        record("rcpt", address=address)
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        with lock:
            count += 1
            n = count
        with open(os.path.join(args.record, "msg-%d.eml" % n), "wb") as f:
            f.write(envelope.original_content)
        record("data", n=n, sender=envelope.mail_from, rcpt=envelope.rcpt_tos,
               tls=session.ssl is not None, authenticated=session.authenticated)
        return "250 Message accepted"


class RecordingSMTP(SMTP):
    async def smtp_STARTTLS(self, arg):
        record("starttls")
        return await super().smtp_STARTTLS(arg)

    async def smtp_AUTH(self, arg):
        # Only the mechanism: the rest may carry credentials.
        record("auth-command", mechanism=(arg or "").split(" ")[0], tls=self.session.ssl is not None)
        return await super().smtp_AUTH(arg)


def watch_stdin():
    sys.stdin.buffer.read()
    os._exit(0)


async def main():
    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    wanted = set(args.mechanisms.split(","))
    excluded = [m for m in ("LOGIN", "PLAIN", "CRAM-MD5", "DIGEST-MD5") if m not in wanted]
    loop = asyncio.get_running_loop()
    handler = Handler()

    def factory():
        return RecordingSMTP(handler, hostname="peer.test", tls_context=context,
                             auth_require_tls=not args.auth_without_tls,
                             authenticator=authenticator, auth_exclude_mechanism=excluded,
                             loop=loop)

    server = await loop.create_server(factory, host="127.0.0.1", port=0)
    port = server.sockets[0].getsockname()[1]
    threading.Thread(target=watch_stdin, daemon=True).start()
    print("PORT %d" % port, flush=True)
    await asyncio.Event().wait()


asyncio.run(main())
