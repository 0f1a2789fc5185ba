#!/usr/bin/python3
"""A stand-in for the operator's FTP server, on 127.0.0.1.

Serves the program's one account with DIR as its root (creating web/ctrl/KB/Mandats there),
writes every command but the password to the log file, one line each ("STOR /web/ctrl/KB/KEY"),
and ends by itself after --lifetime seconds. With --port 0 it takes a free port; --port-file
then receives the port once the server listens.

Faults on request, to show what the client does when the server misbehaves:
  --hang                  accept every connection and then say nothing, ever;
  --die-after-download N  end the whole server at once when a download has sent N bytes;
  --die-after-upload N    end the whole server at once when an upload has received N bytes
                          (the bytes received so far stay in the file, as after a crash);
  --slow SECONDS          wait that long before each download and upload, each connection on a
                          thread of its own, so that two clients' transfers overlap.

A slow or stalling link, and encryption:
  --rate BYTES_PER_SEC    send and receive the data of each transfer at most this fast;
  --stall-after N         a transfer stops moving once N bytes went through, its connection
                          left open and silent;
  --stall-uploads-only    with --stall-after, only uploads stall (downloads move whole): a
                          client is caught in the middle of its upload;
  --stall-at-upload-end   an upload's bytes all arrive and are written, then no reply comes
                          and the connection stays open: a client is caught at the end of its
                          upload, whatever the network delivered in each read;
  --tls PEM               offer TLS with the certificate and key in PEM (a self-signed one
                          when the test makes it so);
  --tls-required          with --tls, refuse the sign-in and every transfer without TLS.

The synchronisation's own edges:
  --edit-before-store N   just before the N-th STOR (counting from 1) the file that upload is to
  --edit-source FILE      replace (its name without ".<tag>.part") receives the bytes of FILE: an
                          operator's mark written between a client's download and its upload.

Moments of a command, each named as "VERB REGEX" (the command's verb, and a regular expression
its argument must contain), counting its matches from 1:
  --stop-before SPEC      at the --stop-count-th (1) matching command the server does not carry it
                          out and says nothing more on that connection, which stays open: a
                          client caught there, between two commands, can be killed;
  --pause-before SPEC     waits --pause seconds before each matching command, each connection on
                          a thread of its own;
  --edit-at SPEC          just before the --edit-count-th (1) matching command the file
  --edit-target PATH      PATH (under the root) receives the bytes of --edit-source: the operator
                          writing at that moment.

Servers that answer otherwise than this one, each as some servers do:
  --refuse SPEC           every matching command is refused with "550 Permission denied." and
                          not carried out (repeatable): a server that lets no file go (DELE), no
                          name change (RNFR, RNTO) or no folder be made (MKD);
  --no-space SPEC         every matching command is refused as a full disk refuses it: "452
                          Insufficient storage space." for a store, "550 No space left on
                          device." for anything else (repeatable);
  --store-fails SPEC      every matching store takes the file's bytes, keeps none of them and
  --store-fails-reply R   then answers R ("451 Failure writing to local file." unless given): a
                          full disk found out while writing;
  --list-upper            listings give every name in upper case;
  --list-padded           listings give every name followed by spaces;
  --ignore-case           a path names the file or folder whose name differs only in case;
  --empty-missing-listing a listing of a folder that does not exist is empty, not refused.
"""
import argparse
import logging
import os
import re
import socket
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer, ThreadedFTPServer

USER = "tqwz_lunarok"
PASSWORD = "Kq82^Tz4!mwrB%="


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=float, required=True)
    parser.add_argument("--port-file", help="file that receives the port once listening")
    parser.add_argument("--hang", action="store_true")
    parser.add_argument("--die-after-download", type=int)
    parser.add_argument("--die-after-upload", type=int)
    parser.add_argument("--slow", type=float, default=0)
    # A slow or stalling link, and encryption.
    parser.add_argument("--rate", type=int, default=0)
    parser.add_argument("--stall-after", type=int)
    parser.add_argument("--stall-uploads-only", action="store_true")
    parser.add_argument("--stall-at-upload-end", action="store_true")
    parser.add_argument("--tls")
    parser.add_argument("--tls-required", action="store_true")
    parser.add_argument("--edit-before-store", type=int, default=0)
    parser.add_argument("--edit-source")
    parser.add_argument("--stop-before")
    parser.add_argument("--stop-count", type=int, default=1)
    parser.add_argument("--pause-before")
    parser.add_argument("--pause", type=float, default=0)
    parser.add_argument("--edit-at")
    parser.add_argument("--edit-count", type=int, default=1)
    parser.add_argument("--edit-target")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--no-space", action="append", default=[])
    parser.add_argument("--store-fails")
    parser.add_argument("--store-fails-reply", default="451 Failure writing to local file.")
    parser.add_argument("--list-upper", action="store_true")
    parser.add_argument("--list-padded", action="store_true")
    parser.add_argument("--ignore-case", action="store_true")
    parser.add_argument("--empty-missing-listing", action="store_true")
    args = parser.parse_args()
    stores = [0]
    matches = {"stop": 0, "edit": 0}
    stopped = []  # connections left silent, kept open

    def matching(spec, cmd, arg):
        if not spec:
            return False
        verb, _, pattern = spec.partition(" ")
        return cmd == verb and re.search(pattern, arg or "") is not None

    os.makedirs(os.path.join(args.root, "web", "ctrl", "KB", "Mandats"), exist_ok=True)
    log = open(args.log, "a", encoding="utf-8", buffering=1)
    logging.basicConfig(level=logging.CRITICAL)  # pyftpdlib's own chatter stays off

    command_handler = FTPHandler
    if args.tls:
        from pyftpdlib.handlers import TLS_FTPHandler  # needs python3-openssl

        command_handler = TLS_FTPHandler
        command_handler.certfile = args.tls
        command_handler.tls_control_required = args.tls_required
        command_handler.tls_data_required = args.tls_required

    class LoggingHandler(command_handler):
        def pre_process_command(self, line, cmd, arg):
            log.write("PASS ****\n" if cmd == "PASS" else (cmd + (" " + arg if arg else "")) + "\n")
            if args.slow > 0 and cmd in ("RETR", "STOR"):
                time.sleep(args.slow)
            if matching(args.pause_before, cmd, arg):
                log.write("PAUSED before %s %s\n" % (cmd, arg))
                time.sleep(args.pause)
            if matching(args.edit_at, cmd, arg):
                matches["edit"] += 1
                if matches["edit"] == args.edit_count:
                    with open(args.edit_source, "rb") as src, \
                            open(os.path.join(args.root, args.edit_target.lstrip("/")), "wb") as dst:
                        dst.write(src.read())
                    log.write("EDITED %s\n" % args.edit_target)
            if matching(args.stop_before, cmd, arg):
                matches["stop"] += 1
                if matches["stop"] == args.stop_count:
                    log.write("STOPPED before %s %s\n" % (cmd, arg))
                    stopped.append(self)
                    self.del_channel()
                    return
            if any(matching(spec, cmd, arg) for spec in args.refuse):
                log.write("REFUSED %s %s\n" % (cmd, arg))
                self.respond("550 Permission denied.")
                return
            if any(matching(spec, cmd, arg) for spec in args.no_space):
                log.write("NO SPACE for %s %s\n" % (cmd, arg))
                if cmd in ("STOR", "APPE", "STOU"):
                    self.respond("452 Insufficient storage space.")
                else:
                    self.respond("550 No space left on device.")
                return
            if cmd == "STOR":
                self.store_fails = matching(args.store_fails, cmd, arg)
                stores[0] += 1
                if stores[0] == args.edit_before_store and args.edit_source:
                    target = re.sub(r"\.[0-9A-Za-z]+\.part$", "", arg).lstrip("/")
                    with open(args.edit_source, "rb") as src, \
                            open(os.path.join(args.root, target), "wb") as dst:
                        dst.write(src.read())
                    log.write("EDITED %s\n" % target)
            super().pre_process_command(line, cmd, arg)

        def ftp_NLST(self, path):
            if args.empty_missing_listing and not self.fs.lexists(path):
                self.push_dtp_data(b"", cmd="NLST")
                return path
            return super().ftp_NLST(path)

    class OtherwiseListingFS(AbstractedFS):
        """Names listed in upper case or padded with spaces, and paths that ignore case."""

        def listdir(self, path):
            names = super().listdir(path)
            if args.list_upper:
                names = [n.upper() for n in names]
            if args.list_padded:
                names = [n + "   " for n in names]
            return names

        def ftp2fs(self, ftppath):
            real = super().ftp2fs(ftppath)
            if not args.ignore_case or os.path.lexists(real):
                return real
            # Each part of the path in turn: the one on disk whose name differs only in case.
            root = os.path.normpath(self.root)
            parts = os.path.relpath(real, root).split(os.sep)
            found = root
            for part in parts:
                here = os.path.join(found, part)
                if not os.path.lexists(here) and os.path.isdir(found):
                    same = [n for n in os.listdir(found) if n.lower() == part.lower()]
                    if same:
                        here = os.path.join(found, same[0])
                found = here
            return found

    class FaultyDTPHandler(DTPHandler):
        def send(self, data):
            limit = args.die_after_download
            if limit is not None and self.tot_bytes_sent + len(data) >= limit:
                data = data[:max(0, limit - self.tot_bytes_sent)]
                if data:
                    super().send(data)
                log.write("DIED after %d bytes sent\n" % (self.tot_bytes_sent))
                os._exit(3)
            return super().send(data)

        def handle_read(self):
            limit = args.die_after_upload
            if limit is None:
                return super().handle_read()
            chunk = self.recv(self.ac_in_buffer_size)
            if self.tot_bytes_received + len(chunk) >= limit:
                self.file_obj.write(chunk[:max(0, limit - self.tot_bytes_received)])
                self.file_obj.flush()
                log.write("DIED after %d bytes received\n" % limit)
                os._exit(3)
            self.tot_bytes_received += len(chunk)
            if not chunk:
                self.transfer_finished = True
                return
            self.file_obj.write(chunk)

        handle_read_event = handle_read  # the base class binds its own method under this name

    class SlowLinkDTPHandler(ThrottledDTPHandler):
        """Moves the data no faster than --rate; with --stall-after, stops moving it for good
        once that many bytes went through, the connection staying open."""

        read_limit = args.rate
        write_limit = args.rate
        moved = 0
        stalled = False

        def __init__(self, sock, cmd_channel):
            super().__init__(sock, cmd_channel)
            if args.rate > 0:
                # The link is what is slow, not the server's reading: little waits in its buffers.
                for option in (socket.SO_RCVBUF, socket.SO_SNDBUF):
                    self.socket.setsockopt(socket.SOL_SOCKET, option, 16384)

        def _stall_if_due(self, at_end=False):
            if self.stalled:
                return
            if not at_end and (args.stall_after is None or self.moved < args.stall_after):
                return
            if self.receive:
                # What arrived is on the disk, as a server writes it before it answers.
                self.file_obj.flush()
            log.write("STALLED after %d bytes\n" % self.moved)
            # Out of the loop for good: no more reads or writes, and the socket stays open.
            self.stalled = True
            self._cancel_throttler()
            self.del_channel()

        # Nothing brings a stalled transfer back into the loop.
        def add_channel(self, map=None, events=None):
            if not self.stalled:
                super().add_channel(map, events)

        def modify_ioloop_events(self, events, logdebug=False):
            if not self.stalled:
                super().modify_ioloop_events(events, logdebug)

        def recv(self, buffer_size):
            # Never past the stall: the bytes that arrive are exactly those asked for.
            if args.stall_after is not None:
                buffer_size = max(1, min(buffer_size, args.stall_after - self.moved))
            chunk = super().recv(buffer_size)
            self.moved += len(chunk)
            return chunk

        def handle_read(self):
            super().handle_read()
            self._stall_if_due()

        handle_read_event = handle_read  # the base class binds its own method under this name

        def handle_close(self):
            if args.stall_at_upload_end and self.receive and not self.stalled:
                self._stall_if_due(at_end=True)
                return
            super().handle_close()

        def send(self, data):
            if args.stall_uploads_only:
                return super().send(data)
            if args.stall_after is not None:
                data = data[:max(0, args.stall_after - self.moved)]
            sent = super().send(data)
            self.moved += sent
            self._stall_if_due()
            return sent

    if args.hang:
        # The connection is accepted and then nothing comes: no greeting, no reply.
        LoggingHandler.handle = lambda self: None
    if args.die_after_download is not None or args.die_after_upload is not None:
        LoggingHandler.dtp_handler = FaultyDTPHandler
        LoggingHandler.use_sendfile = False  # every byte passes through send()
    if args.rate > 0 or args.stall_after is not None or args.stall_at_upload_end:
        LoggingHandler.dtp_handler = SlowLinkDTPHandler
        LoggingHandler.use_sendfile = False

    if args.store_fails:
        writing_dtp = LoggingHandler.dtp_handler

        class FullDiskDTPHandler(writing_dtp):
            """Takes a store's bytes and keeps none: the disk filled up while they were written."""

            def close(self):
                if self.receive and not self._closed and getattr(self.cmd_channel, "store_fails",
                                                                 False):
                    self.cmd_channel.store_fails = False
                    if self.file_obj is not None and not self.file_obj.closed:
                        self.file_obj.truncate(0)
                    log.write("STORE FAILED with %s\n" % args.store_fails_reply)
                    self._resp = (args.store_fails_reply, logging.debug)
                super().close()

        LoggingHandler.dtp_handler = FullDiskDTPHandler

    if args.list_upper or args.list_padded or args.ignore_case:
        LoggingHandler.abstracted_fs = OtherwiseListingFS

    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, os.path.abspath(args.root), perm="elradfmwMT")
    LoggingHandler.authorizer = authorizer
    LoggingHandler.passive_ports = None
    LoggingHandler.permit_foreign_addresses = False
    LoggingHandler.auth_failed_timeout = 0.1  # a refused sign-in answers at once

    server_class = ThreadedFTPServer if args.slow > 0 or args.pause > 0 else FTPServer
    server = server_class(("127.0.0.1", args.port), LoggingHandler)
    port = server.socket.getsockname()[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(port))
        os.replace(tmp, args.port_file)

    deadline = time.monotonic() + args.lifetime
    try:
        while time.monotonic() < deadline:
            server.serve_forever(timeout=0.2, blocking=False)
    except KeyboardInterrupt:
        pass
    finally:
        server.close_all()
        log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
