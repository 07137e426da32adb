"""The M_FileTransfer service of the two-process tests: copies files inside one
root directory, as README's notes on file transfer services ask.

Run as `ft_peer.py DOMAIN SERVICENAME ROOT`: serves until stdin closes.
- URLs: only "file:" URLs without host, user or password, query or fragment,
  whose path names a file below ROOT by plain components (no "..", ".", empty
  component, backslash, "%" or NUL). Each component is opened relative to its
  directory without following links.
- The source must be a regular file; the target must not exist yet and is
  created with mode 0600.
- Offset and Size hold at most one element each and are checked by
  subtraction against the file length; at most MAX_SIZE bytes, copied in
  chunks, nothing sized by the peer is allocated.
- Only the actor that started a transfer may cancel, pause or resume it.
- Failures are reported with a fixed description; no URL is echoed or logged.
Every command is answered with one ReportFileTransferStatus.
"""
import os
import stat
import sys
import urllib.parse

import peers
import vantrelpython as vp

MAX_SIZE = 1 << 20
CHUNK = 64 * 1024
UNKNOWN, IN_PROGRESS, WAITING, PAUSED, FAILED, SUCCESS = range(6)


class Refused(Exception):
    """A request that the service does not carry out; its text is the report's description."""


def components(url):
    parts = urllib.parse.urlsplit(url)
    if parts.scheme != "file" or parts.netloc or parts.query or parts.fragment:
        raise Refused("unsupported URL")
    path = parts.path
    if not path.startswith("/") or any(c in path for c in "\\%\0"):
        raise Refused("unsupported URL")
    names = path[1:].split("/")
    if any(n in ("", ".", "..") for n in names):
        raise Refused("unsupported URL")
    return names


def open_below(root_fd, url, flags, mode=0):
    """Opens the file that url names below the root, following no link."""
    names = components(url)
    fd = os.dup(root_fd)
    try:
        for name in names[:-1]:
            nxt = os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=fd)
            os.close(fd)
            fd = nxt
        return os.open(names[-1], flags | os.O_NOFOLLOW | os.O_CLOEXEC, mode, dir_fd=fd), fd, names[-1]
    except OSError:
        os.close(fd)
        raise Refused("no such file or not allowed")


def one(seq, what):
    if len(seq) > 1:
        raise Refused(f"{what} holds more than one value")
    return seq[0] if len(seq) else None


class FileTransfer(vp.M_FileTransfer_IService):
    def __init__(self, root):
        super().__init__()
        self.endpoint = None
        self.root_fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
        self.owners = {}        # KeyId -> actor that started it

    def report(self, key, kind, text, done=None, total=None, info=None, removed=False):
        status = vp.M_FileTransfer_FileTransferStatusType(
            kind, text, [] if done is None else [done], [] if total is None else [total])
        infos = vp.M_FileTransfer_FileTransferInfoOptionalType()
        if info is not None:
            infos.append(info)
        self.endpoint.send().ReportFileTransferStatus(key, status, infos, removed)

    def CmdStartFileTransfer(self, KeyId, FileTransferInfo):
        info = FileTransferInfo.clone()
        sender = vp.quarnix_actors_CallbackInfo.current().sendingActor
        if KeyId in self.owners:
            self.report(KeyId, FAILED, "transfer key in use")
            return
        self.owners[KeyId] = sender
        try:
            done, total = self.copy(info)
        except Refused as e:
            self.report(KeyId, FAILED, str(e))
            return
        self.report(KeyId, SUCCESS, "done", done, total, info)

    def copy(self, info):
        src, src_dir, _ = open_below(self.root_fd, info.SourceFileUrl, os.O_RDONLY)
        try:
            st = os.fstat(src)
            if not stat.S_ISREG(st.st_mode):
                raise Refused("source is no regular file")
            length = st.st_size
            offset = one(info.Offset, "Offset") or 0
            size = one(info.Size, "Size")
            if offset > length:
                raise Refused("offset past the end")
            size = length - offset if size is None else size
            if size > length - offset or size > MAX_SIZE:
                raise Refused("size past the end or too large")
            dst, dst_dir, name = open_below(self.root_fd, info.TargetFileUrl,
                                            os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
            try:
                os.lseek(src, offset, os.SEEK_SET)
                left = size
                while left:
                    chunk = os.read(src, min(CHUNK, left))
                    if not chunk:
                        break
                    os.write(dst, chunk)
                    left -= len(chunk)
            except OSError:
                os.unlink(name, dir_fd=dst_dir)
                raise Refused("write failed")
            finally:
                os.close(dst)
                os.close(dst_dir)
            return size - left, size
        finally:
            os.close(src)
            os.close(src_dir)

    def control(self, KeyId, what):
        owner = self.owners.get(KeyId)
        if owner is None:
            self.report(KeyId, UNKNOWN, "no such transfer")
        elif owner != vp.quarnix_actors_CallbackInfo.current().sendingActor:
            self.report(KeyId, FAILED, "not the owner of the transfer")
        elif what == "cancel":
            del self.owners[KeyId]
            self.report(KeyId, UNKNOWN, "cancelled", removed=True)
        else:
            self.report(KeyId, PAUSED if what == "pause" else IN_PROGRESS, what)

    def CmdCancelFileTransfer(self, KeyId):
        self.control(KeyId, "cancel")

    def CmdPauseFileTransfer(self, KeyId):
        self.control(KeyId, "pause")

    def CmdResumeFileTransfer(self, KeyId):
        self.control(KeyId, "resume")


if __name__ == "__main__":
    root = sys.argv.pop(3)
    peers.serve(FileTransfer(root), vp.M_FileTransfer_Service)
