#!/usr/bin/python3
"""A small SFTP server for the tests (Debian's python3-paramiko), on 127.0.0.1 only, serving a folder as the
whole remote tree ("/" and the login folder are that folder).

  sftp-test-server.py FOLDER USER [--refuse-close | --drop-at-close]

The password is read from the environment variable KORVANE_SFTP_PASSWORD, so that it shows on no command
line; the host key is made at start and never stored. With --refuse-close the server answers the close of
every file it was sent bytes for with an SFTP failure status, as a server does whose disk fails the last
write-back; the bytes stay in the file. With --drop-at-close it ends the connection, without an answer, when
it is asked to close a file it was sent bytes for, as a server does that goes away at that moment.

Prints "Serving SFTP on 127.0.0.1 port <port>" once it listens; stops on SIGTERM.
"""

import argparse
import hmac
import os
import signal
import socket
import sys
import threading

import paramiko
from paramiko.sftp import CMD_CLOSE
from paramiko.sftp_server import SFTPServer

PASSWORD_VARIABLE = "KORVANE_SFTP_PASSWORD"


class Login(paramiko.ServerInterface):
    def __init__(self, user, password):
        self.user = user
        self.password = password

    def get_allowed_auths(self, username):
        return "password"

    def check_auth_password(self, username, password):
        if username == self.user and hmac.compare_digest(password.encode(), self.password.encode()):
            return paramiko.AUTH_SUCCESSFUL
        return paramiko.AUTH_FAILED

    def check_channel_request(self, kind, chanid):
        if kind == "session":
            return paramiko.OPEN_SUCCEEDED
        return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED


class Handle(paramiko.SFTPHandle):
    written = False

    def write(self, offset, data):
        self.written = True
        return super().write(offset, data)


class Folder(paramiko.SFTPServerInterface):
    """The remote tree, mapped onto the folder; names cannot climb out of it."""

    root = "/"

    def local(self, path):
        parts = [p for p in self.canonicalize(path).split("/") if p]
        return os.path.join(self.root, *parts)

    @staticmethod
    def failed(error):
        return SFTPServer.convert_errno(error.errno)

    def open(self, path, flags, attr):
        writing = flags & (os.O_WRONLY | os.O_RDWR)
        mode = ("ab" if flags & os.O_APPEND else "wb" if flags & os.O_WRONLY else "r+b") if writing else "rb"
        try:
            fd = os.open(self.local(path), flags | getattr(os, "O_BINARY", 0), 0o644)
            handle = Handle(flags)
            stream = os.fdopen(fd, mode)
        except OSError as error:
            return self.failed(error)
        handle.filename = self.local(path)
        handle.readfile = stream
        handle.writefile = stream if writing else None
        return handle

    def stat(self, path):
        try:
            return paramiko.SFTPAttributes.from_stat(os.stat(self.local(path)))
        except OSError as error:
            return self.failed(error)

    def lstat(self, path):
        try:
            return paramiko.SFTPAttributes.from_stat(os.lstat(self.local(path)))
        except OSError as error:
            return self.failed(error)

    def list_folder(self, path):
        try:
            folder = self.local(path)
            return [
                paramiko.SFTPAttributes.from_stat(os.lstat(os.path.join(folder, name)), name)
                for name in os.listdir(folder)
            ]
        except OSError as error:
            return self.failed(error)

    def mkdir(self, path, attr):
        return self.call(os.mkdir, self.local(path))

    def rmdir(self, path):
        return self.call(os.rmdir, self.local(path))

    def remove(self, path):
        return self.call(os.remove, self.local(path))

    def rename(self, oldpath, newpath):
        if os.path.exists(self.local(newpath)):
            return paramiko.SFTP_FAILURE
        return self.call(os.rename, self.local(oldpath), self.local(newpath))

    def posix_rename(self, oldpath, newpath):
        return self.call(os.rename, self.local(oldpath), self.local(newpath))

    def chattr(self, path, attr):
        return paramiko.SFTP_OK

    def call(self, operation, *paths):
        try:
            operation(*paths)
        except OSError as error:
            return self.failed(error)
        return paramiko.SFTP_OK


class RefusingServer(SFTPServer):
    """Answers the close of a file that was written with a failure status, after closing it."""

    def _process(self, t, request_number, msg):
        if t == CMD_CLOSE:
            handle = msg.get_binary()
            opened = self.file_table.pop(handle, None)
            if opened is not None:
                opened.close()
                if opened.written:
                    self._send_status(request_number, paramiko.SFTP_FAILURE, "The file could not be closed")
                else:
                    self._send_status(request_number, paramiko.SFTP_OK)
                return
            if self.folder_table.pop(handle, None) is not None:
                self._send_status(request_number, paramiko.SFTP_OK)
                return
            self._send_status(request_number, paramiko.SFTP_BAD_MESSAGE, "Invalid handle")
            return
        super()._process(t, request_number, msg)


class DroppingServer(SFTPServer):
    """Ends the connection, unanswered, at the close of a file that was written, after closing it."""

    def _process(self, t, request_number, msg):
        if t == CMD_CLOSE:
            start = msg.packet.tell()
            opened = self.file_table.get(msg.get_binary())
            msg.packet.seek(start)
            if opened is not None and opened.written:
                opened.close()
                self.sock.get_transport().sock.shutdown(socket.SHUT_RDWR)
                return
        super()._process(t, request_number, msg)


def serve(connection, host_key, login, server_class):
    transport = paramiko.Transport(connection)
    transport.add_server_key(host_key)
    transport.set_subsystem_handler("sftp", server_class, Folder)
    try:
        transport.start_server(server=login)
        transport.join()
    except (EOFError, OSError, paramiko.SSHException):
        pass
    finally:
        transport.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("user")
    close_answer = parser.add_mutually_exclusive_group()
    close_answer.add_argument("--refuse-close", action="store_true")
    close_answer.add_argument("--drop-at-close", action="store_true")
    args = parser.parse_args()
    password = os.environ.get(PASSWORD_VARIABLE, "")
    if len(password) < 16:
        sys.exit(PASSWORD_VARIABLE + " must hold a password of at least 16 characters")
    Folder.root = os.path.realpath(args.folder)
    host_key = paramiko.ECDSAKey.generate()
    login = Login(args.user, password)
    server_class = RefusingServer if args.refuse_close else DroppingServer if args.drop_at_close else SFTPServer

    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("Serving SFTP on 127.0.0.1 port %d" % listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection, host_key, login, server_class), daemon=True).start()


if __name__ == "__main__":
    main()
