"""What the example clients share: waiting, with a deadline, until the service
they talk to is found on the domain."""
import time


def wait_for_service(session, module, name, seconds):
    """True once the session finds a service of module (say "M_Device") named
    name, False if none is found within seconds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if any(i.config.serviceName == name for i in session.findServices(module)):
            return True
        time.sleep(0.1)
    return False
