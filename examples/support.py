"""What the example programs share: their command line, how a client
endpoint is opened and connected to its service, with a deadline, and how a
service serves until its client has come and gone."""
import argparse
import sys
import time

import vantrelpython as vp


def command_line(description, name, seconds, seconds_help=None, **options):
    """The options of every example program: --domain (default 0), --name
    (the service name, default name) and --seconds (default seconds); each
    keyword of options is one more, --KEYWORD, its value the arguments of
    add_argument."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--domain", type=int, default=0)
    parser.add_argument("--name", default=name, help="the service name")
    parser.add_argument("--seconds", type=float, default=seconds, help=seconds_help)
    for option, kwargs in options.items():
        parser.add_argument(f"--{option}", **kwargs)
    return parser.parse_args()


def wait_for_service(session, module, name, seconds):
    """True once the session finds a service of module (say "M_Device") named
    name, False if none is found within seconds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if any(i.config.serviceName == name for i in session.findServices(module)):
            return True
        time.sleep(0.1)
    return False


def open_client(endpoint_class, module, args, handler):
    """A client endpoint of endpoint_class (say vp.M_Device_Client) for the
    service args.name of module on domain args.domain, with handler, connected
    to the service; None, with a line on stderr, if the service is not found
    within args.seconds. It waits for the service first, since
    waitUntilConnected() has no timeout."""
    session = vp.quarnix_actors_SessionFactory.instance().getSession(args.domain)
    client = endpoint_class.create(session, args.name, handler)
    client.setName("example client")  # what the service sees as CallbackInfo.clientName
    if not wait_for_service(session, module, args.name, args.seconds):
        print(f"client: no service '{args.name}' on domain {args.domain}", file=sys.stderr)
        return None
    client.waitUntilConnected()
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
