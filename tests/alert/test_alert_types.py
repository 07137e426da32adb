"""M_Alert records: texts, None as the record, handler errors passed through."""
import pytest

NULL = "invalid null reference "


def test_texts(vp):
    assert repr(vp.M_Alert_AudioToneInfoType(440, "AM", 2.5, 0.125)) == \
        "[ToneFrequency: 440, ToneModulationType: AM, ToneRepetitionFrequency: 2.5, ToneMaxVolume: 0.125]"
    assert repr(vp.M_Alert_AlarmCategoryInfoType()) == (
        "[Abbreviation: , IsAutoAcknowledged: 0, AutoAcknowledgeTimeout: 0, IsHiddenOnAcknowledge: 0, "
        "IsRepeated: 0, RepeatTimeout: 0, NotifyingTone: [], RelevantCrewRoles: []]")
    info = vp.M_Alert_AlarmConditionInfoType("S", "C", "M", "N", "D")
    assert repr(vp.M_Alert_AlarmConditionStatusType(info, 2, "X", "Y", True, False)) == (
        "[ConditionInfo: [SubsystemName: S, ComponentName: C, Measure: M, Nature: N, AlarmDescription: D], "
        "Category: Type::Caution, CategoryName: X, ConditionName: Y, HasMultipleInstances: 1, IsOverridden: 0]")
    status = vp.M_Alert_AlertStatusType(vp.M_Alert_AlarmConditionStatusListType(),
                                        vp.M_Alert_ThreatConditionInfoListType(), 1, 2, 3, 4294967295)
    assert repr(status) == ("[AlarmConditionStatusList: [], ThreatConditionStatusList: [], "
                            "NumberOfActiveWarningAlarms: 1, NumberOfActiveAdvisoryAlarms: 2, "
                            "NumberOfActiveCautionAlarms: 3, NumberOfActiveThreatAlerts: 4294967295]")
    log = vp.M_Alert_AlarmLogType()
    log.TimeRaised.Seconds = -1
    assert "TimeRaised: [Seconds: -1, Nanoseconds: 0]" in repr(log)
    log.Status = 3
    with pytest.raises(RuntimeError, match="^no such enum$"):
        repr(log)


# A sequence setter refuses None as the record, a scalar or record one of the
# same class stores nothing; delete_ takes None.
@pytest.mark.parametrize("cls,field,value,refused", [
    ("M_Alert_AlarmCategoryInfoType", "NotifyingTone", lambda v: v.M_Alert_AudioToneInfoOptionalType(), True),
    ("M_Alert_AlarmCategoryInfoType", "RepeatTimeout", lambda v: 5, False),
    ("M_Alert_AlertSettingsType", "AlarmCategoryWarning", lambda v: v.M_Alert_AlarmCategoryInfoType(), True),
    ("M_Alert_AlarmLogType", "TimeAcknowledged", lambda v: v.M_Common_TimeOptionalType(), True),
    ("M_Alert_AlarmLogType", "TimeRaised", lambda v: v.M_Common_TimeType(), False),
])
def test_none_as_the_record(vp, raw, cls, field, value, refused):
    setter = getattr(raw, f"{cls}_{field}_set")
    if refused:
        with pytest.raises(ValueError) as info:
            setter(None, value(vp))
        assert str(info.value) == f"{NULL}in method '{cls}_{field}_set', argument 1 of type 'M_Alert::{cls[8:]} *'"
    else:
        assert setter(None, value(vp)) is None
    assert getattr(raw, f"delete_{cls}")(None) is None
