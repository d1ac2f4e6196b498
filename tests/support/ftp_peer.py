"""Loopback FTP peer for the tests (pyftpdlib, run by /usr/bin/python3).

Serves --root to one user on 127.0.0.1 and prints "PORT <n>" once it
listens. Records every command it receives into --record DIR/events.log, one
line each ("STOR name", "REST 10" ...); the argument of PASS is never
written. With --missing-reply TEXT, a DELE of a file that is not there is
answered with TEXT (such as "550 File not found.") instead of pyftpdlib's
own reply. Exits when its standard input closes.
"""
import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--record", required=True)
parser.add_argument("--root", required=True)
parser.add_argument("--user", required=True)
parser.add_argument("--password", required=True)
parser.add_argument("--missing-reply", default="")
args = parser.parse_args()

logging.basicConfig(level=logging.ERROR)
lock = threading.Lock()


class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        with lock:
            with open(os.path.join(args.record, "events.log"), "a") as f:
                f.write(cmd + ("" if cmd == "PASS" or not arg else " " + arg) + "\n")
        return super().pre_process_command(line, cmd, arg)

    def ftp_DELE(self, path):
        if args.missing_reply and not self.fs.isfile(path):
            self.respond(args.missing_reply)
            return
        return super().ftp_DELE(path)


authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
Handler.authorizer = authorizer
# Answer a failed login at once rather than after the usual pause, to keep the tests quick.
Handler.auth_failed_timeout = 0.1
server = FTPServer(("127.0.0.1", 0), Handler)
port = server.socket.getsockname()[1]


def watch_stdin():
    sys.stdin.buffer.read()
    os._exit(0)


threading.Thread(target=watch_stdin, daemon=True).start()
print("PORT %d" % port, flush=True)
server.serve_forever(timeout=0.2)
