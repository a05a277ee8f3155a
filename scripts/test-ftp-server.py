#!/usr/bin/python3
"""Loopback FTP server for the transfer tests.

Usage: KORVANE_FTP_PASSWORD=... test-ftp-server.py ROOT USER PORT_FILE

Serves ROOT to one user on 127.0.0.1, on a port the system chooses; writes that port to PORT_FILE once the
server listens, and runs until it is terminated. The password comes from the environment, which, unlike the
command line, other local users cannot read. The login folder is ROOT, so names starting with "/" and
relative names land in the same tree. KORVANE_FTP_ADDRESS, when set, is the address to listen on instead of
127.0.0.1; KORVANE_FTP_LOG_COMMANDS=true logs every command the server gets (lines with "<- ").
KORVANE_FTP_SESSIONS=processes serves each connection in a process of its own, as most servers do, so that
a test can kill one session while the server goes on listening. KORVANE_FTP_READ_LIMIT, when set, is the
number of bytes a second the server takes on each data connection, as a server behind a slow link would
(read evenly, in reads of at most 64 KiB).

Where vsftpd, the server the program meets most, answers differently from pyftpdlib, this server answers as
vsftpd does: a folder it cannot make, one that exists included, gets "550 Create directory operation
failed.", and a file it cannot write (a full disk) "451 Failure writing to local file.". A command whose
argument holds FAILING_NAME_MARK makes it fail as vsftpd does when its privileged helper is gone: the reply
"500 OOPS: priv_sock_get_int", and the connection closed at once.
"""

import logging
import os
import socket
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import FilesystemError
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler, _FileReadWriteError
from pyftpdlib.log import config_logging, logger
from pyftpdlib.servers import FTPServer, MultiprocessFTPServer

FAILING_NAME_MARK = "korvane-server-fails"
WRITE_FAILED = ("451 Failure writing to local file.", logger.warning)


class SturdyDTPHandler(DTPHandler):
    """pyftpdlib's data channel, after a write failed for a full disk, can leave the control connection
    without a reply for good: closing the file raises again, and so does asking the closed file whether it
    can be sent with sendfile (which its debug lines do). Both are taken calmly here, and the client gets
    the reply vsftpd gives, also when only the last bytes, written when the file is closed, did not fit."""

    def use_sendfile(self):
        try:
            return super().use_sendfile()
        except ValueError:
            return False

    def handle_error(self):
        if isinstance(sys.exc_info()[1], _FileReadWriteError):
            self._resp = WRITE_FAILED
            self.close()
        else:
            super().handle_error()

    def close(self):
        # Closing the file flushes what a full disk would not take; that failure must not keep the data
        # channel from closing and the control connection from getting its reply.
        if self.file_obj is not None and not self.file_obj.closed:
            try:
                self.file_obj.close()
            except OSError:
                self.transfer_finished = False
                self._resp = WRITE_FAILED
        super().close()


class ThrottledSturdyDTPHandler(SturdyDTPHandler, ThrottledDTPHandler):
    """The data channel above, taking at most read_limit bytes a second. Its receive buffer is kept small, as
    over a slow link, where what the server has not read yet waits on the client's side: the system would
    otherwise grow the buffer on loopback and take megabytes that the server reads only seconds later."""

    RECEIVE_BUFFER = 64 * 1024

    def __init__(self, sock, cmd_channel):
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, self.RECEIVE_BUFFER)
        super().__init__(sock, cmd_channel)
        self._paced_from = None

    def _throttle_bandwidth(self, len_chunk, max_speed):
        """Paces every read, as a link passes bytes evenly. pyftpdlib's own throttle reads a second's worth
        at once and then stops reading for up to two seconds, which a client rightly takes for a server that
        fell silent."""
        now = time.monotonic()
        if self._paced_from is None or now - self._due(max_speed) > 0.1:
            # Idle since the last read (the client sent nothing): a link keeps no credit for it.
            self._paced_from, self._datacount = now, 0
        self._datacount += len_chunk
        pause = self._due(max_speed) - now
        if pause <= 0:
            return

        def resume():
            self.add_channel(events=self.ioloop.READ if self.receive else self.ioloop.WRITE)

        self.del_channel()
        self._cancel_throttler()
        self._throttler = self.ioloop.call_later(pause, resume, _errback=self.handle_error)

    def _due(self, max_speed):
        return self._paced_from + self._datacount / max_speed


class VsftpdLikeHandler(FTPHandler):
    def ftp_MKD(self, path):
        try:
            self.run_as_current_user(self.fs.mkdir, path)
        except (OSError, FilesystemError):
            self.respond("550 Create directory operation failed.")
            return None
        self.respond('257 "%s" created' % self.fs.fs2ftp(path).replace('"', '""'))
        return path

    def pre_process_command(self, line, cmd, arg):
        if FAILING_NAME_MARK in arg:
            # The reply and the end of the connection reach the client together, as vsftpd's do.
            self.socket.send(b"500 OOPS: priv_sock_get_int\r\n")
            self.socket.shutdown(socket.SHUT_RDWR)
            self.close()
            return
        super().pre_process_command(line, cmd, arg)


def main():
    root, user, port_file = sys.argv[1:4]
    password = os.environ["KORVANE_FTP_PASSWORD"]
    address = os.environ.get("KORVANE_FTP_ADDRESS") or "127.0.0.1"
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")

    handler = VsftpdLikeHandler
    handler.dtp_handler = SturdyDTPHandler
    read_limit = int(os.environ.get("KORVANE_FTP_READ_LIMIT") or 0)
    if read_limit > 0:
        ThrottledSturdyDTPHandler.read_limit = read_limit
        handler.dtp_handler = ThrottledSturdyDTPHandler
    handler.authorizer = authorizer
    handler.banner = "Korvane test FTP server"
    handler.permit_foreign_addresses = False
    handler.auth_failed_timeout = 0.1  # the default 3 s pause after a wrong password slows the tests down

    sessions = os.environ.get("KORVANE_FTP_SESSIONS")
    server = (MultiprocessFTPServer if sessions == "processes" else FTPServer)((address, 0), handler)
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
