"""M_MetSensor: the atmospheric and settings records holding M_Common
selection records, and a met sensor service and client talking over DDS."""

import pytest

import peers

NAME = "met.mast_1"


def atmosphere(vp):
    temp = vp.M_Common_TemperatureKelvinsSelectionType([288.15], [], [290.0], 3)
    wind = vp.M_Common_LinearVelocitySelectionType(vp.M_Common_LinearVelocityOptionalType(),
                                                  vp.M_Common_LinearVelocityOptionalType(),
                                                  vp.M_Common_LinearVelocityOptionalType(), 0)
    # Sequences of another module's records: any iterable of them.
    return vp.M_MetSensor_AtmosphericType([temp], (), [vp.M_Common_PercentSelectionType([], [55.5], [], 2)], [wind])


def test_records(vp, raw):
    a = atmosphere(vp)
    assert repr(a) == ("[Temperature: [[DefaultValue: [288.15], ManualValue: [], AutoValue: [290], "
                       "ActiveSelection: Type::Auto]], Pressure: [], RelativeHumidity: [[DefaultValue: [], "
                       "ManualValue: [55.5], AutoValue: [], ActiveSelection: Type::Manual]], WindVelocity: "
                       "[[DefaultValue: [], ManualValue: [], AutoValue: [], ActiveSelection: Type::Undefined]]]")
    assert a.clone().OperatorEqual(a)
    with pytest.raises(TypeError, match="overloaded function 'new_M_MetSensor_AtmosphericType'"):
        vp.M_MetSensor_AtmosphericType([vp.M_Common_PercentSelectionType()], [], [], [])
    s = vp.M_MetSensor_MetSensorSettingsType(True, [223.0], [323.0], False, [], [], True, [60.0], False, [], [])
    fields = [l.split(":")[0] for l in raw.new_M_MetSensor_MetSensorSettingsType.__doc__.split("----------\n")[1].split("\n") if l]
    assert fields[6:10] == ["IsWindVelocitySupported", "MaxWindSpeed", "IsRelativeHumiditySupported",
                            "MaxRelativeHumidity"]
    assert list(s.MaxWindSpeed) == [60.0]
    counts = {r: sum(1 for n in raw.__dict__ if f"M_MetSensor_{r}_" in n or n.endswith(f"M_MetSensor_{r}"))
              for r in ("AtmosphericType", "MetSensorSettingsType")}
    assert counts == {"AtmosphericType": 16, "MetSensorSettingsType": 30}


def test_selection_records(vp, raw):
    assert [raw.M_Common_SelectedValueKind_toString(i) for i in range(4)] == ["Undefined", "Fallback", "Manual",
                                                                               "Auto"]
    d = vp.M_Common_DistanceMetersSelectionType(["lrf"], [100.0], [], [], 1)
    assert repr(d) == "[SourceId: [lrf], DefaultValue: [100], ManualValue: [], AutoValue: [], ActiveSelection: Type::Fallback]"
    # Alternatives of records of the own module take only their class.
    for cls in (vp.M_Common_LinearVelocitySelectionType, vp.M_Common_EulerAttitudeSelectionType,
                vp.M_Common_SphericalPositionRateSelectionType):
        with pytest.raises(TypeError, match="overloaded function"):
            cls([], [], [], 0)
    with pytest.raises(ValueError, match="^invalid null reference in method 'M_Common_PercentSelectionType_ActiveSelection_set'"):
        raw.M_Common_PercentSelectionType_ActiveSelection_set(None, 1)
    # pop_back of an empty selection sequence has the text of pop; other classes keep theirs.
    for cls, text in ((vp.M_Common_PercentSelectionOptionalType, "pop from empty container"),
                      (vp.M_Common_SphericalPositionRateSelectionOptionalType, "pop from empty container"),
                      (vp.M_Common_LinearVelocityOptionalType, "container is empty")):
        with pytest.raises(IndexError, match=f"^{text}$"):
            cls().pop_back()


def test_service_and_client_talk(vp, domain):
    class Station(vp.M_MetSensor_IService):
        def CmdIsMetSensorAlive(self):
            settings = vp.M_MetSensor_MetSensorSettingsType()
            settings.IsTemperatureSupported = True
            self.endpoint.send().ReportMetSensorSettings(settings)
            self.endpoint.send().ReportMetSensorStatus(atmosphere(vp), False)

    @peers.forwarding(["ReportMetSensorSettings", "ReportMetSensorStatus"], to="record")
    class Console(peers.Recorder, vp.M_MetSensor_IClient):
        pass

    station, console = Station(), Console()
    station.endpoint = vp.M_MetSensor_Service.create(domain, NAME, station)
    client = vp.M_MetSensor_Client.create(domain, NAME, console)
    try:
        client.waitUntilConnected()
        client.send().CmdIsMetSensorAlive()
        (op1, (settings,)), (op2, (data, removed)) = console.take(2)
        assert (op1, op2, removed) == ("ReportMetSensorSettings", "ReportMetSensorStatus", False)
        assert settings.IsTemperatureSupported is True
        assert data.OperatorEqual(atmosphere(vp))
        assert data.Temperature[0].ActiveSelection == 3
    finally:
        client.invalidate()
        station.endpoint.invalidate()
