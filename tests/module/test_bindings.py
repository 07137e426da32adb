"""The middleware's classes and functions as Python sees them."""
import pytest


def test_name_functions(vp):
    assert vp.interfaceNameApi(True, "M_Device") == "M_Device::IService"
    assert vp.interfaceNameApi(False, "M_Device") == "M_Device::IClient"
    assert vp.serviceClientNameApi(True, "M_Device") == "M_Device::Service"
    assert vp.serviceClientNameApi(False, "M_Device") == "M_Device::Client"
    assert vp.checkApiServiceName("camera_1") is None


@pytest.mark.parametrize("call,exc,text", [
    (lambda vp: vp.checkApiServiceName(b"x"), TypeError,
     "in method 'checkApiServiceName', argument 1 of type 'std::string const &'"),
    (lambda vp: vp.checkApiServiceName(None), ValueError,
     "invalid null reference in method 'checkApiServiceName', argument 1 of type 'std::string const &'"),
    (lambda vp: vp.serviceClientNameApi(1, "M"), TypeError,
     "in method 'serviceClientNameApi', argument 1 of type 'bool'"),
    (lambda vp: vp.interfaceNameApi(True, None), ValueError,
     "invalid null reference in method 'interfaceNameApi', argument 2 of type 'std::string const &'"),
    (lambda vp: __import__("_vantrelpython").serviceClientNameApi(True, "M", 3), TypeError,
     "serviceClientNameApi expected 2 arguments, got 3"),
])
def test_name_function_errors(vp, call, exc, text):
    with pytest.raises(exc) as info:
        call(vp)
    assert str(info.value) == text


@pytest.mark.parametrize("name", ["", "a b", "a\0b", "x" * 10000], ids=["empty", "blank", "nul", "long"])
def test_bad_service_names_are_refused(vp, name):
    with pytest.raises(RuntimeError):
        vp.checkApiServiceName(name)


def test_base_is_destroyed_once(raw):
    obj = raw.new_Base()
    assert raw.delete_Base(obj) is None
    assert raw.delete_Base(obj) is None
    assert raw.delete_Base(None) is None


def test_session_argument_errors(raw):
    for bad, exc in ((2147483648, OverflowError), (1.0, TypeError)):
        with pytest.raises(exc, match=r"^in method 'new_quarnix_actors_Session', argument 1 of type 'int'$"):
            raw.new_quarnix_actors_Session(bad)


def test_session_finds(vp, domain):
    session = vp.quarnix_actors_Session(domain)
    assert isinstance(session.sessionId(), str) and session.sessionId()
    assert session.findServices("M_Nothing") == ()
    assert session.findClients("M_Nothing") == ()
    assert session.findClients("svc", "M_Nothing") == ()
    assert session.findActorInfo("no-such-actor") == ()
    with pytest.raises(TypeError, match=r"^in method 'quarnix_actors_Session_findServices', "
                                        r"argument 2 of type 'std::string const &'$"):
        session.findServices(b"M_Device")
    with pytest.raises(ValueError, match=r"^invalid null reference in method "
                                         r"'quarnix_actors_Session_findServices', argument 2"):
        session.findServices(None)


def test_find_clients_overload_errors(vp, raw, domain):
    session = vp.quarnix_actors_Session(domain)
    with pytest.raises(TypeError) as info:
        raw.quarnix_actors_Session_findClients(session)
    assert str(info.value) == (
        "Wrong number or type of arguments for overloaded function 'quarnix_actors_Session_findClients'.\n"
        "  Possible C/C++ prototypes are:\n"
        "    quarnix::actors::Session::findClients(std::string const &)\n"
        "    quarnix::actors::Session::findClients(std::string const &,std::string const &)\n")
    with pytest.raises(TypeError) as info:
        raw.quarnix_actors_Session_findClients(session, "a", "b", "c")
    assert str(info.value).startswith(
        "quarnix_actors_Session_findClients expected at most 3 arguments, got 4\nAdditional information:\n"
        "Wrong number or type of arguments for overloaded function")


def test_monitor_session_is_not_a_session(vp, raw, domain):
    monitor = vp.quarnix_actors_MonitorSession(domain)
    assert monitor.findServices("M_Nothing") == ()
    with pytest.raises(TypeError, match=r"argument 1 of type 'quarnix::actors::Session \*'"):
        raw.quarnix_actors_Session_findServices(monitor, "M_Device")
    with pytest.raises(ValueError, match=r"argument 1 of type 'quarnix::actors::Session \*'"):
        raw.quarnix_actors_Session_sessionId(None)


def test_session_factory(vp, raw, domain):
    f1 = vp.quarnix_actors_SessionFactory.instance()
    f2 = vp.quarnix_actors_SessionFactory.instance()
    assert f1.this == f2.this
    s1, s2 = f1.getSession(domain), f1.getSession(domain)
    assert s1.this != s2.this
    assert s1.sessionId() == s2.sessionId()
    assert isinstance(f1.getMonitorSession(domain), vp.quarnix_actors_MonitorSession)
    assert not f1.isClean()
    with pytest.raises(OverflowError, match=r"^in method 'quarnix_actors_SessionFactory_getSession', "
                                            r"argument 2 of type 'int'$"):
        f1.getSession(2 ** 31)
    with pytest.raises(TypeError, match="expected 2 arguments, got 1"):
        raw.quarnix_actors_SessionFactory_getSession(f1)
    with pytest.raises(ValueError, match=r"argument 1 of type 'quarnix::actors::SessionFactory const \*'"):
        raw.quarnix_actors_SessionFactory_isClean(None)
    assert raw.delete_quarnix_actors_SessionFactory(f1) is None
    assert vp.quarnix_actors_SessionFactory.instance().getSession(domain).sessionId() == s1.sessionId()
    # One factory in the process: an endpoint made with the domain number
    # uses the factory's session, the module's factory and the library's alike.
    endpoint = vp.M_Device_Client.createWriteOnly(domain, "factory")
    assert endpoint.getSession().sessionId() == s1.sessionId()
    assert endpoint.actorInfo().actorId.startswith(s1.sessionId() + "-")
    del s1, s2, endpoint
    monitor = vp.M_Device_Service.createMonitor(domain, vp.M_Device_IService())
    assert monitor.getMonitorSession() is not None and not f2.isClean()


def test_actor_info_fields(vp):
    info = vp.quarnix_actors_ActorInfo()
    assert (info.actorId, info.processId, info.isReading, tuple(info.openReaders)) == ("", 0, False, ())
    info.config.domain = 7
    assert info.config.domain == 7
    config = vp.ActorConfiguration("M_Device", True, 3, "svc")
    info.config = config
    config.domain = 9
    assert (info.config.module, info.config.isService, info.config.domain) == ("M_Device", True, 3)
    with pytest.raises(TypeError):
        info.config.isService = 1
    info.config.isService = True
    assert info.config.isService is True
    with pytest.raises(TypeError):
        info.openReaders = ["a"]
    info.openReaders = vp.std_vector_string(["a", "b"])
    view = info.openReaders
    view.append("c")
    assert tuple(info.openReaders) == ("a", "b", "c")
    for value in (-2 ** 31, 2 ** 31 - 1):
        info.processId = value
        assert info.processId == value
    with pytest.raises(OverflowError):
        info.processId = 2 ** 31


def test_actor_configuration_forms(vp, raw):
    assert (vp.ActorConfiguration().module, vp.ActorConfiguration().domain) == ("", 0)
    info = vp.quarnix_actors_ActorInfo()
    info.config = vp.ActorConfiguration("M_Mount", False, 2, "m")
    assert vp.ActorConfiguration(info).module == "M_Mount"
    for args in ((1, 2, 3), (None,)):
        with pytest.raises(TypeError, match="Wrong number or type of arguments for overloaded function "
                                            "'new_ActorConfiguration'"):
            raw.new_ActorConfiguration(*args)
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'new_ActorConfiguration', "
                                         r"argument 1 of type 'std::string const &'$"):
        raw.new_ActorConfiguration(None, True, 0, "x")


def test_actor_info_text(vp):
    info = vp.quarnix_actors_ActorInfo()
    info.config = vp.ActorConfiguration("M_Device", True, 0, "svc")
    info.actorId = "a1"
    info.openReaders = vp.std_vector_string(["r1", "r2"])
    text = repr(info)
    assert text.startswith("[config: [module: M_Device, isService: 1, domain: 0, serviceName: svc], actorId: a1")
    assert "openReaders: [r1, r2]" in text and "openWriters: []" in text


def test_callback_info(vp, raw):
    info = vp.quarnix_actors_CallbackInfo()
    assert (info.serviceName, info.isFromClient, info.timestampInMsSinceEpoch) == ("", False, 0)
    for value in (-2 ** 63, 2 ** 63 - 1):
        info.timestampInMsSinceEpoch = value
        assert info.timestampInMsSinceEpoch == value
    with pytest.raises(OverflowError, match="'int64_t'"):
        info.timestampInMsSinceEpoch = 2 ** 63
    with pytest.raises(TypeError, match=r"^in method 'quarnix_actors_CallbackInfo_isToService_set', "
                                        r"argument 2 of type 'bool'$"):
        info.isToService = 0
    a, b = vp.quarnix_actors_CallbackInfo.current(), vp.quarnix_actors_CallbackInfo.current()
    assert a is not b
    a.serviceName = "changed"
    assert b.serviceName == "" and vp.quarnix_actors_CallbackInfo.current().serviceName == ""
    with pytest.raises(TypeError):
        raw.quarnix_actors_CallbackInfo_current(1)
    with pytest.raises(ValueError, match=r"argument 1 of type 'quarnix::actors::CallbackInfo const \*'"):
        raw.quarnix_actors_CallbackInfo___repr__(None)
    assert repr(info).startswith("[serviceName: , sendingActor: ")
