#!/usr/bin/env python3
"""A file transfer service: copies files inside the directory --root, each
transfer on a thread of its own, and reports their progress to its clients.
Only the client that started a transfer may pause, resume or cancel it. It
serves until a client has come and gone (or --seconds pass)."""
import os
import stat
import threading
import time
import urllib.parse

import vantrelpython as vp
from support import command_line, run, serve_until_client_gone

MAX_SIZE = 1 << 30      # the largest transfer it carries out
CHUNK = 64 * 1024       # bytes read and written at a time
REPORT_EVERY = 0.5      # seconds between two In_Progress reports of a transfer
IN_PROGRESS, PAUSED, FAILED, SUCCESS = map(vp.M_FileTransfer_TransferStatusKind_fromString,
                                           ["In_Progress", "Paused", "Failed", "Success"])


class Refused(Exception):
    """A request it does not carry out; the text is the report's description."""


def open_below(root, url, flags, mode=0):
    """(file, its directory, its name) for a file: URL naming a file below the
    directory root by plain components, each opened without following a link."""
    parts = urllib.parse.urlsplit(url)
    names = parts.path[1:].split("/")
    if parts.scheme != "file" or parts.netloc or parts.query or parts.fragment \
            or not parts.path.startswith("/") or any(c in parts.path for c in "\\%\0") \
            or any(n in ("", ".", "..") for n in names):
        raise Refused("unsupported URL")
    directory = os.dup(root)
    try:
        for name in names[:-1]:
            below = os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=directory)
            os.close(directory)
            directory = below
        return os.open(names[-1], flags | os.O_NOFOLLOW, mode, dir_fd=directory), directory, names[-1]
    except OSError:
        os.close(directory)
        raise Refused("no such file, or not allowed")


def one(optional, what):
    if len(optional) > 1:
        raise Refused(f"{what} holds more than one value")
    return optional[0] if len(optional) else None


class Transfer:
    """A running transfer: who started it, how far it is, and what it is asked to do."""

    def __init__(self, key, starter):
        self.key, self.starter, self.done = key, starter, 0
        self.go = threading.Event()     # cleared while paused
        self.go.set()
        self.cancelled = False


class FileTransfer(vp.M_FileTransfer_IService):
    def __init__(self, root, rate):
        super().__init__()
        self.root = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
        self.rate = rate
        self.transfers = {}             # KeyId -> Transfer, while it runs
        self.lock = threading.Lock()
        self.endpoint = None
        self.called = False             # a client may come and go between two looks

    def report(self, key, kind, text, done=None, total=None, removed=False):
        status = vp.M_FileTransfer_FileTransferStatusType(kind, text, [] if done is None else [done],
                                                          [] if total is None else [total])
        # No FileTransferInfo: the URLs stay out of the reports.
        self.endpoint.send().ReportFileTransferStatus(key, status, [], removed)

    def log(self, text):
        print(f"service: {vp.quarnix_actors_CallbackInfo.current().operationName}: {text}", flush=True)

    def CmdStartFileTransfer(self, KeyId, FileTransferInfo):
        self.called = True
        with self.lock:
            if KeyId in self.transfers:     # a report under this key would speak for that transfer
                self.log("a key in use, ignored")
                return
            transfer = self.transfers[KeyId] = Transfer(KeyId, vp.quarnix_actors_CallbackInfo.current().sendingActor)
        try:
            files = self.open(FileTransferInfo)
        except Refused as e:
            self.end(transfer, FAILED, str(e))
            return
        threading.Thread(target=self.copy, args=(transfer, *files), daemon=True).start()

    def open(self, info):
        """(source, target, target's directory, target's name, offset, size), checked."""
        # O_NONBLOCK: opening a FIFO would wait for a writer.
        source, source_dir, _ = open_below(self.root, info.SourceFileUrl, os.O_RDONLY | os.O_NONBLOCK)
        os.close(source_dir)
        try:
            st = os.fstat(source)
            if not stat.S_ISREG(st.st_mode):
                raise Refused("the source is no regular file")
            offset, size = one(info.Offset, "Offset") or 0, one(info.Size, "Size")
            if offset > st.st_size:
                raise Refused("the offset is past the end")
            size = st.st_size - offset if size is None else size
            if size > st.st_size - offset or size > MAX_SIZE:
                raise Refused("the size is past the end or too large")
            target = open_below(self.root, info.TargetFileUrl, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
            return (source, *target, offset, size)
        except Refused:
            os.close(source)
            raise

    def copy(self, transfer, source, target, target_dir, name, offset, size):
        last = 0.0
        try:
            os.lseek(source, offset, os.SEEK_SET)
            while transfer.done < size and not transfer.cancelled:
                if not transfer.go.is_set():
                    self.report(transfer.key, PAUSED, "paused", transfer.done, size)
                    transfer.go.wait()
                    last = 0.0
                    continue
                if time.monotonic() - last >= REPORT_EVERY:
                    self.report(transfer.key, IN_PROGRESS, "copying", transfer.done, size)
                    last = time.monotonic()
                chunk = os.read(source, min(CHUNK, size - transfer.done))
                if not chunk:
                    raise OSError("the source got shorter")
                os.write(target, chunk)
                transfer.done += len(chunk)
                if self.rate:
                    time.sleep(len(chunk) / self.rate)
            kind, text = (FAILED, "cancelled") if transfer.cancelled else (SUCCESS, "done")
        except OSError:
            kind, text = FAILED, "reading or writing failed"
        finally:
            os.close(source)
            os.close(target)
        if kind != SUCCESS:
            os.unlink(name, dir_fd=target_dir)
        os.close(target_dir)
        self.end(transfer, kind, text, transfer.done, size)

    def end(self, transfer, kind, text, done=None, total=None):
        with self.lock:
            del self.transfers[transfer.key]
        self.report(transfer.key, kind, text, done, total, removed=True)

    def control(self, KeyId):
        """The transfer KeyId if the sender started it; else None, and a line."""
        with self.lock:
            transfer = self.transfers.get(KeyId)
        if transfer is None:
            self.log("no such transfer, ignored")
        elif transfer.starter != vp.quarnix_actors_CallbackInfo.current().sendingActor:
            self.log("not from the client that started the transfer, ignored")
        else:
            return transfer
        return None

    def CmdPauseFileTransfer(self, KeyId):
        if transfer := self.control(KeyId):
            transfer.go.clear()

    def CmdResumeFileTransfer(self, KeyId):
        if transfer := self.control(KeyId):
            transfer.go.set()

    def CmdCancelFileTransfer(self, KeyId):
        if transfer := self.control(KeyId):
            transfer.cancelled = True
            transfer.go.set()


def main():
    args = command_line(__doc__, name="files1", seconds=60.0, seconds_help="longest time it serves",
                        root=dict(required=True, help="the directory it serves"),
                        rate=dict(type=float, default=1e6, help="bytes a second at most (0: no limit; "
                                  "default 1e6, slow enough to watch)"))

    service = FileTransfer(args.root, args.rate)  # kept: the endpoint does not keep its handler alive
    session = vp.quarnix_actors_SessionFactory.instance().getSession(args.domain)
    service.endpoint = vp.M_FileTransfer_Service.create(session, args.name, service)
    print(f"service: '{args.name}' is up on domain {args.domain}", flush=True)
    serve_until_client_gone(session, "M_FileTransfer", service, args)


if __name__ == "__main__":
    run(main, "service", stopped=0)
