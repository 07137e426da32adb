"""The tracker interface modules: function tables, docstrings and the
argument rules of their operation functions."""
import re

import pytest

from helpers import expected_counts, function_counts

# Module -> own operations of IService and IClient.
TRACKERS = {"M_VideoTrackerCommon": (3, 1), "M_VideoTrackerLot": (6, 1), "M_VideoTrackerAtr": (3, 2),
            "M_VideoTrackerLosCtrl": (8, 5)}


@pytest.mark.parametrize("module", TRACKERS)
def test_function_tables(raw, module):
    service, client = TRACKERS[module]
    assert function_counts(raw, module) == expected_counts({}, [], [], {"IService": service, "IClient": client})
    factories = [n for n in raw.__dict__ if re.match(rf"{module}_(Service|Client)_create", n)]
    assert len(factories) == 6       # 24 over the eight tracker endpoint classes


def test_docstrings_and_arguments(vp, raw):
    doc = raw.M_VideoTrackerLosCtrl_IService_NotifyMountTrackingState.__doc__
    assert doc == ("\nM_VideoTrackerLosCtrl_IService_NotifyMountTrackingState(M_VideoTrackerLosCtrl_IService self, "
                   "M_VideoTracker::MountTrackingState::Type State)\n\nParameters\n----------\n"
                   "State: enum M_VideoTracker::MountTrackingState::Type\n\n")
    got = []

    class Lot(vp.M_VideoTrackerLot_IService):
        def CmdLockOnTrack(self, ObjId, LeadOn):
            got.append((ObjId, LeadOn))

        def CmdLockOnAtPos(self, LockOnArea, SearchArea, Mode, LeadOn):
            got.append(tuple(Mode))

    h = Lot()
    raw.M_VideoTrackerLot_IService_CmdLockOnTrack(h.this, "ab", True)   # a str: one-character identifiers
    region = vp.M_Common_PixelRegionType()
    mode = vp.M_VideoTracker_LotModeOptionalType()
    mode.append(1)
    raw.M_VideoTrackerLot_IService_CmdLockOnAtPos(h.this, region, [], mode, False)
    assert got == [(("a", "b"), True), (1,)]
    # An enumeration sequence takes its class or an empty iterable only.
    with pytest.raises(TypeError) as info:
        raw.M_VideoTrackerLot_IService_CmdLockOnAtPos(h.this, region, [], [1], False)
    assert str(info.value) == ("in method 'M_VideoTrackerLot_IService_CmdLockOnAtPos', argument 4 of type "
                               "'M_VideoTracker::LotModeOptionalType const &'")
    with pytest.raises(OverflowError) as info:
        raw.M_VideoTrackerLosCtrl_IService_CmdApdByStep(vp.M_VideoTrackerLosCtrl_IService(), 1, 2**31)
    assert str(info.value) == "in method 'M_VideoTrackerLosCtrl_IService_CmdApdByStep', argument 3 of type 'int32_t'"

    class Failing(vp.M_VideoTrackerAtr_IService):
        def ConfigEnable(self, Enable):
            raise ValueError("no")

    failing = Failing()
    with pytest.raises(RuntimeError, match="^Unknown exception$"):
        raw.M_VideoTrackerAtr_IService_ConfigEnable(failing.this, True)
