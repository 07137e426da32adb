#!/usr/bin/env python3
"""A file transfer client: asks the service for requests it must refuse, for a
copy of --source to --target that it pauses and resumes on the way (while
another client's cancel of it is ignored), and for a second copy that it
cancels. URLs name files below the service's root, on the service's machine."""
import collections
import queue
import sys
import uuid

import vantrelpython as vp
from support import command_line, connected, open_client, run

Report = collections.namedtuple("Report", "status text done total removed")


class Reports(vp.M_FileTransfer_IClient):
    """Queues the reports of this client's own transfers, by key: every client
    of the service gets every report."""

    def __init__(self):
        super().__init__()
        self.queues = {}

    def ReportFileTransferStatus(self, KeyId, Status, FileTransferInfo, IsRemoved):
        if KeyId in self.queues:
            self.queues[KeyId].put(Report(vp.M_FileTransfer_TransferStatusKind_toString(Status.TransferStatus),
                                          Status.TransferStatusDescription, list(Status.CurrentBytes),
                                          list(Status.TotalBytes), IsRemoved))


class Transfers:
    """Starts transfers under keys of its own and waits for their reports."""

    def __init__(self, client, reports, seconds):
        self.files, self.reports, self.seconds = client.send(), reports, seconds
        self.last = {}

    def start(self, source, target, offset=()):
        key = str(uuid.uuid4())  # the starter names the transfer: a key nobody can guess
        self.reports.queues[key] = queue.Queue()
        self.files.CmdStartFileTransfer(key, vp.M_FileTransfer_FileTransferInfoType(source, target, offset, [], [], []))
        return key

    def next(self, key, what):
        """The next report of key, printed; exits with 1 if none comes in time."""
        try:
            report = self.last[key] = self.reports.queues[key].get(timeout=self.seconds)
        except queue.Empty:
            sys.exit(f"client: no report of the {what} within {self.seconds} s")
        counts = f", {report.done[0]} of {report.total[0]} bytes" if report.total else ""
        print(f"client: {what}: {report.status} '{report.text}'{counts}{', removed' if report.removed else ''}",
              flush=True)
        return report

    def until(self, key, what, status=None):
        """The reports of key up to the next one of status, or to its last one
        (IsRemoved): a short transfer may end before a pause or cancel comes."""
        report = self.last.get(key)
        while not (report and report.removed):
            report = self.next(key, what)
            if report.status == status:
                break
        return report


def main():
    args = command_line(__doc__, name="files1", seconds=20.0,
                        seconds_help="longest wait for the service, then for each report",
                        source=dict(default="file:///data.bin", help="URL of the file to copy"),
                        target=dict(default="file:///copy.bin", help="URL of the copy, which must not exist"))

    reports = Reports()  # kept by the program: the endpoint does not keep its handler alive
    client = open_client(vp.M_FileTransfer_Client, args, reports)
    if client is None:
        return 1
    transfers = Transfers(client, reports, args.seconds)

    # Requests the service refuses: each gets one report, Failed and removed.
    refused = [("file:///../outside.bin", args.target, []),     # out of the root
               ("file://user:secret@host/data.bin", args.target, []),
               (args.source, "file:///a/%2e%2e/x.bin", []),
               (args.source, args.target, [1 << 60])]            # the offset past the end
    for source, target, offset in refused:
        key = transfers.start(source, target, offset)
        if transfers.next(key, f"{source} to {target}").status != "Failed":
            sys.exit("client: the service carried out a request it must refuse")

    # A copy: paused once it has begun, then resumed. Another client's cancel is
    # ignored, since only the starter controls a transfer.
    key = transfers.start(args.source, args.target)
    transfers.until(key, "copy", "In_Progress")
    other = vp.M_FileTransfer_Client.createWriteOnly(client.getSession(), args.name)
    try:
        if not connected(other, args.seconds):
            sys.exit("client: the second client did not connect")
        other.send().CmdCancelFileTransfer(key)
    finally:
        other.invalidate()
    transfers.files.CmdPauseFileTransfer(key)
    transfers.until(key, "copy", "Paused")
    transfers.files.CmdResumeFileTransfer(key)
    copied = transfers.until(key, "copy")

    # A second copy, cancelled by its starter once it has begun.
    key = transfers.start(args.source, args.target + ".part")
    transfers.until(key, "second copy", "In_Progress")
    transfers.files.CmdCancelFileTransfer(key)
    second = transfers.until(key, "second copy")
    client.invalidate()

    if copied.status != "Success":
        sys.exit("client: the copy failed")
    print(f"client: {len(refused)} requests refused, {copied.done[0]} bytes copied, the second copy "
          f"{'cancelled' if second.text == 'cancelled' else 'ended before the cancel'}", flush=True)
    return 0


if __name__ == "__main__":
    run(main, "client", stopped=1)
