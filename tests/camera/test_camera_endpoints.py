"""Camera endpoints: the factories' form choice and texts, docstrings, moves."""
import pytest

NAME = "cam"


def proto(side, func):
    handler = "M_Camera::IService &" if side == "Service" else "M_Camera::IClient &"
    cls = f"M_Camera::{side}"
    forms = {
        "create": [f"int,std::string,{handler}",
                   f"std::shared_ptr< quarnix::actors::Session >,std::string,{handler}"],
        "createWriteOnly": ["int,std::string", "std::shared_ptr< quarnix::actors::Session >,std::string"],
        "createMonitor": [f"int,std::string,{handler}", f"int,{handler}",
                          f"std::shared_ptr< quarnix::actors::MonitorSession >,std::string,{handler}",
                          f"std::shared_ptr< quarnix::actors::MonitorSession >,{handler}"],
    }
    if func == "new":
        lines, entry = [f"{cls}::{side}()", f"{cls}::{side}({cls} &&)"], f"new_M_Camera_{side}"
    else:
        internal = {"create": "_internalSwigCreate", "createWriteOnly": "_internalSwigCreateWriteOnly",
                    "createMonitor": "_internalSwigCreateMonitor"}[func]
        lines, entry = [f"{cls}::{internal}({f})" for f in forms[func]], f"M_Camera_{side}_{func}"
    return (f"Wrong number or type of arguments for overloaded function '{entry}'.\n"
            "  Possible C/C++ prototypes are:\n" + "".join(f"    {line}\n" for line in lines))


# (function, arguments, exception, text or None for the overload text); "h" is
# a handler of the side, "o" one of the other side, "s" a session, "m" a
# monitor session.
CASES = [
    ("create", (2**31, NAME, "h"), TypeError, None),
    ("create", (0.0, NAME, "h"), TypeError, None),
    ("create", (0, NAME, "o"), TypeError, None),
    ("create", ("m", NAME, "h"), TypeError, None),
    ("create", (0, NAME), TypeError, None),
    ("create", (0, NAME, "h", 1), TypeError, "{side}_create expected at most 3 arguments, got 4\n"
                                             "Additional information:\n"),
    ("create", (0, NAME, None), ValueError,
     "invalid null reference in method 'M_Camera_{side}_create', argument 3 of type 'M_Camera::I{side} &'"),
    ("createWriteOnly", (0, None), TypeError,
     "in method 'M_Camera_{side}_createWriteOnly', argument 2 of type 'std::string'"),
    ("createWriteOnly", (0, NAME, 1), TypeError, "{side}_createWriteOnly expected at most 2 arguments, got 3\n"
                                                 "Additional information:\n"),
    ("createMonitor", ("s", "h"), TypeError, None),
    ("createMonitor", (0, None), ValueError,
     "invalid null reference in method 'M_Camera_{side}_createMonitor', argument 2 of type 'M_Camera::I{side} &'"),
    ("createMonitor", ("m", NAME, None), ValueError,
     "invalid null reference in method 'M_Camera_{side}_createMonitor', argument 3 of type 'M_Camera::I{side} &'"),
    ("new", (None,), TypeError, None),
]


@pytest.mark.parametrize("side", ["Service", "Client"])
@pytest.mark.parametrize("func, args, exc, text", CASES, ids=[f"{c[0]}-{i}" for i, c in enumerate(CASES)])
def test_factory_argument_errors(vp, raw, side, func, args, exc, text):
    own, other = ("IService", "IClient") if side == "Service" else ("IClient", "IService")
    factory = vp.quarnix_actors_SessionFactory.instance()
    values = {"h": getattr(vp, "M_Camera_" + own)(), "o": getattr(vp, "M_Camera_" + other)(),
              "s": factory.getSession(5), "m": factory.getMonitorSession(5)}
    args = [values.get(a, a) if isinstance(a, str) and len(a) == 1 else a for a in args]
    name = f"new_M_Camera_{side}" if func == "new" else f"M_Camera_{side}_{func}"
    with pytest.raises(exc) as info:
        getattr(raw, name)(*args)
    if text is None or text.endswith("\n"):
        prefix = "" if text is None else "M_Camera_" + text.format(side=side)
        assert str(info.value) == prefix + proto(side, func)
    else:
        assert str(info.value) == text.format(side=side)


def test_names_moves_and_texts(vp, raw, domain):
    client = vp.M_Camera_Client.createWriteOnly(domain, NAME)
    with pytest.raises(TypeError) as info:
        client.setName(None)
    assert str(info.value) == "in method 'M_Camera_Client_setName', argument 2 of type 'std::string'"
    moved = vp.M_Camera_Client(client)
    assert moved.isValid() and moved.actorInfo().config.module == "M_Camera"
    with pytest.raises(RuntimeError) as info:
        vp.M_Camera_Client(client)
    assert str(info.value) == ("in method 'new_M_Camera_Client', cannot release ownership as memory is not owned "
                               "for argument 1 of type 'M_Camera::Client &&'")
    with pytest.raises(ValueError) as info:
        client.send()
    assert str(info.value) == ("invalid null reference in method 'M_Camera_Client_send', "
                               "argument 1 of type 'M_Camera::Client *'")
    with pytest.raises(TypeError) as info:
        raw.M_Camera_Service_isValid(moved)
    assert str(info.value) == "in method 'M_Camera_Service_isValid', argument 1 of type 'M_Camera::Service const *'"
    # The peers are the other side's interface classes.
    assert type(moved.send()) is vp.M_Camera_IService
    assert type(vp.M_Camera_Service.createWriteOnly(domain, NAME).send()) is vp.M_Camera_IClient


@pytest.mark.parametrize("func, doc", [
    ("new_M_Camera_Service", "\nService()\nnew_M_Camera_Service(M_Camera_Service other) -> M_Camera_Service\n\n"
     "Parameters\n----------\nother: M_Camera::Service &&\n\n"),
    ("M_Camera_Service_send", "M_Camera_Service_send(M_Camera_Service self) -> M_Camera::IClientPtr"),
    ("M_Camera_Client_send", "M_Camera_Client_send(M_Camera_Client self) -> M_Camera::IServicePtr"),
    ("M_Camera_Service_getMonitorSession", "M_Camera_Service_getMonitorSession(M_Camera_Service self) -> "
     "std::shared_ptr< quarnix::actors::MonitorSession >"),
    ("M_Camera_Client_setName", "\nM_Camera_Client_setName(M_Camera_Client self, std::string clientName)\n\n"
     "Parameters\n----------\nclientName: std::string\n\n"),
    ("M_Camera_Client_createMonitor",
     "\nM_Camera_Client_createMonitor(int domain, std::string serviceName, M_Camera_IClient callbacks) -> "
     "M_Camera_Client\n\nParameters\n----------\ndomain: int\nserviceName: std::string\ncallbacks: M_Camera::IClient &"
     "\n\nM_Camera_Client_createMonitor(int domain, M_Camera_IClient callbacks) -> M_Camera_Client\n\nParameters\n"
     "----------\ndomain: int\ncallbacks: M_Camera::IClient &\n\nM_Camera_Client_createMonitor(std::shared_ptr< "
     "quarnix::actors::MonitorSession > session, std::string serviceName, M_Camera_IClient callbacks) -> "
     "M_Camera_Client\n\nParameters\n----------\nsession: std::shared_ptr< quarnix::actors::MonitorSession >\n"
     "serviceName: std::string\ncallbacks: M_Camera::IClient &\n\nM_Camera_Client_createMonitor(std::shared_ptr< "
     "quarnix::actors::MonitorSession > session, M_Camera_IClient callbacks) -> M_Camera_Client\n\nParameters\n"
     "----------\nsession: std::shared_ptr< quarnix::actors::MonitorSession >\ncallbacks: M_Camera::IClient &\n\n"),
])
def test_docstrings(raw, func, doc):
    assert getattr(raw, func).__doc__ == doc

