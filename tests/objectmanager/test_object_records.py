"""M_ObjectManager records: the partial-update and change-event records, their texts
and argument rules, the sequence classes' None rules, None as the record."""
import pytest

OVERLOAD = "Wrong number or type of arguments for overloaded function"
NULL = "invalid null reference "
EMPTY_MODIFY = ("[Identity: [], Classification: [], ClearClassification: 0, TypeOfReportingInstance: [], "
                "ThreatLevel: [], Description: [], InvariantPositionCoordinateFrame: [], ReportingUnit: [], "
                "ClearReportingUnit: 0, AssignedTo: [], ClearAssignedTo: 0, AdditionalInfo: [], Snapshot: [], "
                "OperatorAcknowledge: []]")


def test_partial_update_texts(vp):
    data = vp.M_ObjectManager_ModifyObjectType()
    assert repr(data) == EMPTY_MODIFY
    multi = vp.M_ObjectManager_ModifyMultiPointType(data, vp.M_Common_MultiPositionOptionalType(), [True])
    assert repr(multi) == f"[Data: {EMPTY_MODIFY}, SourceMultiPosition: [], IsClosed: [1]]"
    data.Identity = vp.std_vector_uint32_t([7, 4294967295])
    data.ThreatLevel = vp.std_vector_int32_t([-3])
    data.Description = vp.std_vector_string(["a b"])
    data.OperatorAcknowledge = vp.M_ObjectManager_OperatorAcknowledgeKindOptionalType()
    data.OperatorAcknowledge.append(2)
    data.OperatorAcknowledge.append(5)
    text = repr(data)
    assert text.startswith("[Identity: [7, 4294967295], ") and "ThreatLevel: [-3], Description: [a b], " in text
    assert text.endswith(", OperatorAcknowledge: [Type::Acknowledged, Type::Escalate]]")
    data.OperatorAcknowledge.append(6)
    with pytest.raises(RuntimeError, match="^no such enum$"):
        repr(data)
    point = vp.M_ObjectManager_ModifyPointType()
    assert repr(point) == (f"[Data: {EMPTY_MODIFY}, SourcePosition: [], SourceVelocity: [], ClearSourceVelocity: 0, "
                           "ObjectDimensions: [], ClearObjectDimensions: 0]")


def test_change_event_records(vp, raw):
    Trigger = vp.M_ObjectManager_ChangeEventTriggerType
    assign = vp.M_ObjectManager_AssignListType([vp.M_ObjectManager_AssignType("a", "b")])
    trigger = Trigger(7, [], -1, assign)
    assert repr(trigger) == "[Identity: 7, Classification: [], ThreatLevel: -1, AssignedTo: [[Name: a, UnitName: b]]]"
    classified = Trigger(7, [vp.M_Common_ObjectClassificationType(3, "L1", [80.5], [])], 0,
                         vp.M_ObjectManager_AssignListType())
    assert repr(classified).startswith("[Identity: 7, Classification: [[Category: 3, AbstractionLayer: L1, "
                                       "Confidence: [80.5], Priority: []]], ")
    # Other modules' sequences take any iterable; the module's own only its class.
    for args in ((-1, [], 0, vp.M_ObjectManager_AssignListType()), (1, [], 0, []), (1, [], 0, None)):
        with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_ObjectManager_ChangeEventTriggerType'"):
            Trigger(*args)
    with pytest.raises(ValueError) as info:
        Trigger(1, None, 0, vp.M_ObjectManager_AssignListType())
    assert str(info.value) == (NULL + "in method 'new_M_ObjectManager_ChangeEventTriggerType', argument 2 of type "
                               "'M_Common::ObjectClassificationOptionalType const &'")
    diff = vp.M_ObjectManager_ParameterDifferenceType(trigger, classified)
    assert repr(diff) == f"[OldData: {repr(trigger)}, NewData: {repr(classified)}]"
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_ObjectManager_ParameterDifferenceType'"):
        vp.M_ObjectManager_ParameterDifferenceType(trigger, None)
    # The setters copy the record given; a view of the field reads in place.
    diff.OldData = classified
    classified.Identity = 99
    assert diff.OldData.Identity == 7
    diff.NewData.Identity = 5
    assert diff.NewData.Identity == 5


def test_settings_and_own_info_texts(vp):
    assert repr(vp.M_ObjectManager_ObjectManagerSettingsType()) == "[AdditionalInfo: []]"
    own = vp.M_ObjectManager_OwnInfoType()
    own.UnitName = "ship"
    own.UnitId = vp.std_vector_string(["u-1"])
    assert repr(own).endswith(", UnitName: ship, UnitId: [u-1]]")
    assert repr(vp.M_ObjectManager_FusionInfoType(["c1", "c2"], [])) == \
        "[AssociatedClusteredObjects: [c1, c2], ComprisedRawObjects: []]"
    assert repr(vp.M_ObjectManager_ReportingUnitType("u1", "One")) == "[Id: u1, Name: One]"


def test_sequences(vp, raw):
    # get_allocator given None gives an allocator; the other entries refuse None.
    for name in ("M_ObjectManager_AssignListType", "M_ObjectManager_OperatorAcknowledgeKindOptionalType"):
        assert "std::allocator" in repr(getattr(raw, f"{name}_get_allocator")(None))
        with pytest.raises(ValueError, match=f"^in method '{name}_size', argument 1 of type"):
            getattr(raw, f"{name}_size")(None)
        with pytest.raises(TypeError):
            getattr(raw, f"{name}_get_allocator")(5)
    a = vp.M_ObjectManager_AssignType("a", "b")
    seq = vp.M_ObjectManager_AssignListType(x for x in [a, vp.M_ObjectManager_AssignType()])
    assert len(seq) == 2
    with pytest.raises(TypeError) as info:
        vp.M_ObjectManager_AssignListType([a, None])
    assert str(info.value) == ("in method 'new_M_ObjectManager_AssignListType', argument 1 of type "
                               "'std::vector< M_ObjectManager::AssignType > const &'")
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_ObjectManager_AssignListType'"):
        vp.M_ObjectManager_AssignListType(vp.M_ObjectManager_ReportingUnitOptionalType())
    popped = seq.pop()
    assert repr(popped) == "[Name: , UnitName: ]" and len(seq) == 1


def test_point_object(vp, raw):
    names = [n for n in dir(raw) if n.startswith(("M_ObjectManager_PointObjectType_", "new_M_ObjectManager_PointObjectType",
                                                  "delete_M_ObjectManager_PointObjectType"))]
    assert len(names) == 54
    p = vp.M_ObjectManager_PointObjectType()
    # None as the record: the setters store nothing, delete_ does nothing.
    assert raw.M_ObjectManager_PointObjectType_Identity_set(None, 5) is None
    assert raw.delete_M_ObjectManager_PointObjectType(None) is None
    with pytest.raises(TypeError) as info:
        raw.M_ObjectManager_PointObjectType_AssignedTo_set(p, [])
    assert str(info.value) == ("in method 'M_ObjectManager_PointObjectType_AssignedTo_set', argument 2 of type "
                               "'M_ObjectManager::AssignListType *'")
    assert repr(p).endswith(", Snapshot: [], OperatorAcknowledge: Type::Unknown, Relations: []]")
