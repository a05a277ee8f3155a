#!/usr/bin/python3
"""Loopback FTP server for the transfer tests.

Usage: KORVANE_FTP_PASSWORD=... test-ftp-server.py ROOT USER PORT_FILE

Serves ROOT to one user on 127.0.0.1, on a port the system chooses; writes that port to PORT_FILE once the
server listens, and runs until it is terminated. The password comes from the environment, which, unlike the
command line, other local users cannot read. The login folder is ROOT, so names starting with "/" and
relative names land in the same tree. KORVANE_FTP_ADDRESS, when set, is the address to listen on instead of
127.0.0.1; KORVANE_FTP_LOG_COMMANDS=true logs every command the server gets (lines with "<- ").
"""

import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


class SturdyDTPHandler(DTPHandler):
    """pyftpdlib's data channel, after a write failed for a full disk, can leave the control connection
    without a reply for good: closing the file raises again, and so does asking the closed file whether it
    can be sent with sendfile (which its debug lines do). Both are taken calmly here, so the client gets
    its 426 like any broken-off upload."""

    def use_sendfile(self):
        try:
            return super().use_sendfile()
        except ValueError:
            return False

    def close(self):
        # Closing the file flushes what a full disk would not take; that failure must not keep the data
        # channel from closing and the control connection from getting its reply.
        if self.file_obj is not None and not self.file_obj.closed:
            try:
                self.file_obj.close()
            except OSError:
                pass
        super().close()


def main():
    root, user, port_file = sys.argv[1:4]
    password = os.environ["KORVANE_FTP_PASSWORD"]
    address = os.environ.get("KORVANE_FTP_ADDRESS") or "127.0.0.1"
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")

    handler = FTPHandler
    handler.dtp_handler = SturdyDTPHandler
    handler.authorizer = authorizer
    handler.banner = "Korvane test FTP server"
    handler.permit_foreign_addresses = False
    handler.auth_failed_timeout = 0.1  # the default 3 s pause after a wrong password slows the tests down

    server = FTPServer((address, 0), handler)
    server.max_cons = 256
    port = server.socket.getsockname()[1]

    # Written under a temporary name and renamed, so a reader never sees half a number.
    with open(port_file + ".tmp", "w") as out:
        out.write(str(port))
    os.replace(port_file + ".tmp", port_file)

    if os.environ.get("KORVANE_FTP_LOG_COMMANDS") == "true":
        config_logging(level=logging.DEBUG)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
