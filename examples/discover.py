#!/usr/bin/env python3
"""Opens a session on a DDS domain and prints the actors it finds."""
import argparse
import os
import time

import vantrelpython as vp
from support import run


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--domain", type=int, default=int(os.environ.get("VANTREL_DOMAIN", "0")),
                        help="the DDS domain (default: $VANTREL_DOMAIN, or 0)")
    parser.add_argument("--module", default="M_Device")
    parser.add_argument("--wait", type=float, default=1.0,
                        help="seconds to let discovery settle")
    args = parser.parse_args()

    print(f"vantrelpython {vp.VANTREL_VERSION}, {args.module} {getattr(vp.cvar, args.module + '_Version')}")
    session = vp.quarnix_actors_SessionFactory.instance().getSession(args.domain)
    print(f"session {session.sessionId()} on domain {args.domain}")
    time.sleep(args.wait)
    services = session.findServices(args.module)
    clients = session.findClients(args.module)
    print(f"{len(services)} service(s), {len(clients)} client(s) of {args.module}")
    for info in services + clients:
        print(" ", info)


if __name__ == "__main__":
    run(main, "discover", stopped=1)
