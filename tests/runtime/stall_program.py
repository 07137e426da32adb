"""The peers of tests/runtime/test_stalled_peer.py, each in a process of its own
(with the transport settings of its environment).

    stall_program.py DOMAIN NAME client [block]
        An M_Device client that counts the ReportValue calls whose KeyId
        begins with "r-" (with "block", its handler blocks in the first of
        them until stdin closes). Says "ready <actorId>" once connected,
        "got" at the first report of any kind, and for each line "expect N"
        on stdin "count <n>" once n is N (or after 20 s); for "last",
        "last <k> <n>" at once: the report "r-<k>" came last (-1: none yet),
        and n came in all.
    stall_program.py DOMAIN NAME service DELAY_MS
        An M_Device service that answers each command with a ReportValue
        after DELAY_MS. Says "ready <actorId>"; serves until stdin closes.
    stall_program.py DOMAIN NAME exchange CALLS
        A client that sends CALLS commands at once and waits for as many
        answers; says "ready <actorId>" once connected, then "ok" or
        "failed <error>".
"""
import sys
import threading
import time

import vantrelpython as vp

DOMAIN, NAME, ROLE = int(sys.argv[1]), sys.argv[2], sys.argv[3]
ARGS = sys.argv[4:]


class Counting(vp.M_Device_IClient):
    def __init__(self, block):
        super().__init__()
        self.count = 0
        self.last = -1
        self.any = threading.Event()
        self.block = threading.Event() if block else None

    def ReportValue(self, KeyId, Value, IsRemoved):
        self.any.set()
        if KeyId.startswith("r-"):
            self.count += 1
            self.last = int(KeyId[2:])
            if self.block is not None:
                self.block.wait()


class Answering(vp.M_Device_IService):
    def __init__(self, delay):
        super().__init__()
        self.delay = delay
        self.endpoint = None

    def CmdIsDeviceAlive(self):
        time.sleep(self.delay)
        self.endpoint.send().ReportValue("answer", vp.M_Common_PropertyType(), False)


def client():
    handler = Counting(ARGS[:1] == ["block"])
    endpoint = vp.M_Device_Client.create(DOMAIN, NAME, handler)
    endpoint.waitUntilConnected()
    print("ready", endpoint.actorInfo().actorId, flush=True)
    handler.any.wait()
    print("got", flush=True)
    for line in sys.stdin:
        if line.split() == ["last"]:
            print("last", handler.last, handler.count, flush=True)
            continue
        # "expect N": the count once it is N, or after 20 s.
        expected, deadline = int(line.split()[1]), time.monotonic() + 20
        while handler.count < expected and time.monotonic() < deadline:
            time.sleep(0.01)
        print("count", handler.count, flush=True)
    if handler.block is not None:
        handler.block.set()
    endpoint.invalidate()


def service():
    handler = Answering(int(ARGS[0]) / 1000)
    handler.endpoint = vp.M_Device_Service.create(DOMAIN, NAME, handler)
    print("ready", handler.endpoint.actorInfo().actorId, flush=True)
    sys.stdin.read()
    handler.endpoint.invalidate()


def exchange():
    calls = int(ARGS[0])
    answers = threading.Semaphore(0)

    class Answers(vp.M_Device_IClient):
        def ReportValue(self, KeyId, Value, IsRemoved):
            answers.release()

    handler = Answers()
    endpoint = vp.M_Device_Client.create(DOMAIN, NAME, handler)
    endpoint.waitUntilConnected()
    print("ready", endpoint.actorInfo().actorId, flush=True)
    sender = endpoint.send()
    try:
        for _ in range(calls):
            sender.CmdIsDeviceAlive()
        for _ in range(calls):
            if not answers.acquire(timeout=20):
                raise RuntimeError("an answer did not come")
        print("ok", flush=True)
    except RuntimeError as e:
        print("failed", e, flush=True)
    sys.stdin.read()
    endpoint.invalidate()


{"client": client, "service": service, "exchange": exchange}[ROLE]()
