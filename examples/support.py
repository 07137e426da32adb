"""What the example programs share: their command line, how a program ends
on a signal, how a client endpoint is opened and connected to its service,
with a deadline, and how a service serves until its client has come and
gone."""
import argparse
import gc
import os
import signal
import sys
import threading
import time

import vantrelpython as vp


def command_line(description, name, seconds, seconds_help=None, **options):
    """The options of every example program: --domain (default
    $VANTREL_DOMAIN, or 0), --name
    (the service name, default name) and --seconds (default seconds); each
    keyword of options is one more, --KEYWORD, its value the arguments of
    add_argument."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--domain", type=int, default=int(os.environ.get("VANTREL_DOMAIN", "0")),
                        help="the DDS domain (default: $VANTREL_DOMAIN, or 0)")
    parser.add_argument("--name", default=name, help="the service name")
    parser.add_argument("--seconds", type=float, default=seconds, help=seconds_help)
    for option, kwargs in options.items():
        parser.add_argument(f"--{option}", **kwargs)
    return parser.parse_args()


def run(main, who, stopped):
    """Runs main() and exits with what it returns. The first SIGTERM (kill,
    timeout) or SIGINT (Ctrl-C) stops it: KeyboardInterrupt ends main() where
    it stands, its endpoints end as its objects go, and the program prints
    "WHO: stopped by SIGTERM" and exits with stopped. The signals that follow
    are ignored, so that nothing interrupts that end (timeout sends SIGTERM to
    the program and again to its process group)."""
    def stop(signum, frame):
        for s in (signal.SIGTERM, signal.SIGINT):
            signal.signal(s, signal.SIG_IGN)
        raise KeyboardInterrupt(signal.Signals(signum).name)

    for s in (signal.SIGTERM, signal.SIGINT):
        signal.signal(s, stop)
    try:
        code = main()
    except KeyboardInterrupt as e:
        print(f"{who}: stopped by {e}", flush=True)
        code = stopped
    gc.collect()
    sys.exit(code)


def connected(client, seconds):
    """True once client is connected to its service, False if it is not within
    seconds. waitUntilConnected() has no timeout, and a signal handler written
    in Python runs only once it returns; so it waits on a thread of its own
    while this thread waits with a deadline, which a signal ends. After False
    (or a signal) invalidate the client: that ends the other thread's wait."""
    done = threading.Event()

    def wait():
        try:
            client.waitUntilConnected()
        except RuntimeError:  # the client was invalidated meanwhile
            return
        done.set()

    threading.Thread(target=wait, daemon=True).start()
    return done.wait(seconds)


def open_client(endpoint_class, args, handler):
    """A client endpoint of endpoint_class (say vp.M_Device_Client) for the
    service args.name on domain args.domain, with handler, connected
    to the service; None, with a line on stderr, if it is not connected within
    args.seconds (connected(): waitUntilConnected() has no timeout)."""
    session = vp.quarnix_actors_SessionFactory.instance().getSession(args.domain)
    client = endpoint_class.create(session, args.name, handler)
    client.setName("example client")  # what the service sees as CallbackInfo.clientName
    try:
        if not connected(client, args.seconds):
            print(f"client: no service '{args.name}' on domain {args.domain}", file=sys.stderr)
            client.invalidate()
            return None
    except BaseException:
        client.invalidate()
        raise
    print(f"client: connected to '{args.name}'", flush=True)
    return client


def serve_until_client_gone(session, module, handler, args):
    """Serves args.name of module until a client of it has come and gone (or
    handler.called is set and no client is there), or args.seconds pass;
    then invalidates handler.endpoint."""
    deadline = time.monotonic() + args.seconds
    came = False
    while time.monotonic() < deadline:
        here = any(i.config.serviceName == args.name for i in session.findClients(module))
        if (came or handler.called) and not here:
            print("service: the client has gone, stopping", flush=True)
            break
        came = came or here
        time.sleep(0.1)
    else:
        print("service: no client came and went, stopping", flush=True)
    handler.endpoint.invalidate()
