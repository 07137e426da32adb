"""A handler that keeps a record argument, views into it or an iterator over
one of its sequences past its call: they work during the call and raise
afterwards, in process and when the call came from another process."""
import pytest

import peer
import peers

NAME = "dev.kept"


def reach(settings):
    """What a handler can keep of a settings argument: the record, field
    views, item views, a field view of an item view, an iterator."""
    hw_list = settings.HwInfoList
    return {
        "record": settings,
        "field view": hw_list,
        "item view": hw_list[0],
        "chain": settings.AdditionalInfo[0].DoubleValue,
        "iterator": hw_list.begin(),
    }


def read(name, obj):
    return {
        "record": lambda: obj.DeviceName,
        "field view": lambda: len(obj),
        "item view": lambda: obj.ModuleName,
        "chain": lambda: list(obj),
        "iterator": lambda: obj.value().ModuleName,
    }[name]


def write(name, obj):
    return {
        "record": lambda: setattr(obj, "DeviceName", "x"),
        "field view": lambda: obj.clear(),
        "item view": lambda: setattr(obj, "ModuleName", "x"),
        "chain": lambda: obj.append(1.0),
        "iterator": lambda: obj.incr(),
    }[name]


STALE = {"record": (ValueError, "^invalid null reference in method 'M_Device_DeviceSettingsType_"),
         "field view": (ValueError, "^invalid null reference in method 'M_Device_HardwareInfoListType_"),
         "item view": (ValueError, "^invalid null reference in method 'M_Device_HardwareInfoType_"),
         "chain": (ValueError, "^in method 'std_vector_double_"),
         "iterator": (RuntimeError, "^the iterator's container was deleted$")}


class Keeper(peers.Recorder, peer.vp.M_Device_IClient):
    """Keeps what its settings argument reaches, and what each gave during the call."""

    def ReportDeviceSettings(self, settings):
        self.kept = reach(settings)
        self.during = {name: read(name, obj)() for name, obj in self.kept.items()}
        self.calls.put("ReportDeviceSettings")


def check_stale(kept):
    for name, obj in kept.items():
        error, text = STALE[name]
        for use in (read(name, obj), write(name, obj)):
            with pytest.raises(error, match=text):
                use()


def test_kept_arguments_end_with_the_call_in_process(raw):
    handler = Keeper()
    settings = peer.settings()
    raw.M_Device_IClient_ReportDeviceSettings(handler.this, settings)  # through the bridge
    assert handler.during == {name: read(name, obj)() for name, obj in reach(settings).items()}
    check_stale(handler.kept)
    assert settings.OperatorEqual(peer.settings())  # the caller's record is untouched


def test_kept_arguments_end_with_the_call_from_another_process(vp, domain, start_peer):
    proc, _ = start_peer("peer.py", NAME)
    handler = Keeper()
    client = vp.M_Device_Client.create(domain, NAME, handler)
    client.waitUntilConnected()
    client.send().RequestValue("reports")  # answered by every client operation
    assert handler.take(1) == ["ReportDeviceSettings"]
    expected = peer.settings()
    assert handler.during == {name: read(name, obj)() for name, obj in reach(expected).items()}
    check_stale(handler.kept)
    client = None
    code, err = peers.finish(proc)
    assert code == 0, err
