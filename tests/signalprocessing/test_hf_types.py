"""What is particular to M_SignalProcessing, M_SignalGenerator, M_AnalogueIo,
M_GenericInputOutput and M_FileTransfer: function tables, value names, text
forms, the None and empty-sequence rules of their Parts, handler arguments and
handler errors passing through."""
import pytest

from helpers import enum_conversions

OVERLOAD = "Wrong number or type of arguments for overloaded function"


@pytest.mark.parametrize("module,sizes", [
    ("M_SignalProcessing", dict(
        records={"GainType": 2, "ModulationType": 2, "FftType": 2, "SubchannelType": 4, "ChannelType": 4,
                 "HfComponentType": 6, "SignalProcessingSettingsType": 1, "ThresholdingType": 3, "SoiType": 5,
                 "BandScanType": 6},
        sequences=["GainOptionalType", "ModulationOptionalType", "FftOptionalType", "SubchannelListType",
                   "ChannelListType", "HfComponentListType", "ThresholdingOptionalType"],
        enums=["HfComponentKind", "GainKind", "ModulationKind", "ThresholdingKind"], service=3, client=3)),
    ("M_SignalGenerator", dict(records={"WaveformType": 8, "SampleType": 2}, sequences=["SampleListType"],
                               enums=["WaveformFunctionKind"], service=6, client=7)),
    ("M_AnalogueIo", dict(
        records={"AbsoluteSignalCorridorType": 3, "ScaledSignalCorridorType": 3, "SignalCorridorType": 2,
                 "AbsoluteSignalType": 3, "ScaledSignalType": 3, "SignalType": 2},
        sequences=["AbsoluteSignalCorridorOptionalType", "ScaledSignalCorridorOptionalType",
                   "SignalCorridorOptionalType", "LogicLevelKindOptionalType", "AbsoluteSignalOptionalType",
                   "ScaledSignalOptionalType", "SignalOptionalType"],
        enums=["LogicLevelKind"], service=2, client=1)),
    ("M_GenericInputOutput", dict(records={"InputOutputData": 3, "InputOutputSettings": 3,
                                           "InputOutputConfiguration": 2, "InputOutputStatus": 4},
                                  service=6, client=5)),
    ("M_FileTransfer", dict(records={"FileTransferInfoType": 6, "FileTransferStatusType": 4},
                            sequences=["FileTransferInfoOptionalType"], enums=["TransferStatusKind"],
                            service=4, client=1)),
])
def test_function_tables(function_table, class_sizes, module, sizes):
    names, per_class = function_table(module)
    assert per_class == class_sizes(**sizes)
    if module == "M_GenericInputOutput":       # records without the Type suffix: 14, 14, 12 and 16
        assert len(names) == 56 + 11 + 10 + 28


ENUMS = {
    "M_SignalProcessing::HfComponentKind": ["Transmitter", "Receiver"],
    "M_SignalProcessing::GainKind": ["Manual", "Slow", "Medium", "Fast"],
    "M_SignalProcessing::ModulationKind": ["FM", "FM_Squelch", "AM", "IQ", "LSB", "USB"],
    "M_SignalProcessing::ThresholdingKind": ["Manual", "Offset", "Global"],
    "M_SignalGenerator::WaveformFunctionKind": ["Step", "Ramp", "Sine", "Linear_Sweep", "Logarithmic_Sweep",
                                                "Bidirectional_Sweep", "Pseudorandom_Binary_Sequence"],
    "M_AnalogueIo::LogicLevelKind": ["Unknown", "Low", "High"],
    "M_FileTransfer::TransferStatusKind": ["Unknown", "In_Progress", "Waiting", "Paused", "Failed", "Success"],
}


@pytest.mark.parametrize("enum", ENUMS)
def test_value_names(raw, enum):
    names = ENUMS[enum]
    to, frm = enum_conversions(raw, enum.replace("::", "_"), names)
    with pytest.raises(RuntimeError, match="^no such enum for the provided string$"):
        to(len(names))
    with pytest.raises(RuntimeError) as info:
        frm(names[-1].lower() + "x")
    assert str(info.value) == f"no valid {enum}::Type value for specified string"


def test_text_forms(vp, capfd):
    assert repr(vp.M_SignalProcessing_HfComponentType(
        "tx1", 0, [], vp.M_SignalProcessing_GainOptionalType(), vp.M_SignalProcessing_FftOptionalType(),
        vp.M_SignalProcessing_ChannelListType())) == \
        "[Id: tx1, Type: Type::Transmitter, CentreFrequency: [], AnalogueGain: [], FftProperties: [], ChannelList: []]"
    gain = vp.M_SignalProcessing_GainOptionalType()
    gain.append(vp.M_SignalProcessing_GainType(3, []))
    channel = vp.M_SignalProcessing_ChannelType("c2", gain, vp.M_SignalProcessing_FftOptionalType(),
                                                vp.M_SignalProcessing_SubchannelListType())
    assert repr(channel) == "[Id: c2, DigitalGain: [[Mode: Type::Fast, Value: []]], FftProperties: [], SubchannelList: []]"
    channel.DigitalGain[0].Mode = 4
    capfd.readouterr()
    with pytest.raises(RuntimeError, match="^no such enum$"):
        repr(channel)
    assert capfd.readouterr().err.count("no such enum") == 1       # logged; the process goes on
    assert repr(vp.M_SignalGenerator_SampleType(0.5, -1)) == "[Time: 0.5, Amplitude: -1]"
    levels = vp.M_AnalogueIo_LogicLevelKindOptionalType()
    levels.append(2)
    signal = vp.M_AnalogueIo_AbsoluteSignalType([1.5, 3.3], levels, [])
    assert repr(signal) == "[Levels: [1.5, 3.3], State: [Type::High], TimeStamp: []]"
    status = vp.M_GenericInputOutput_InputOutputStatus(False, "ab", vp.M_GenericInputOutput_InputOutputConfiguration(),
                                                       [])
    assert repr(status) == ("[IsOpen: 0, ActiveConfigurationSources: [a, b], ActiveConfiguration: [Override: 0, "
                            "InterfaceConfiguration: []], AdditionalInfo: []]")
    assert repr(vp.M_GenericInputOutput_InputOutputData(b"A\x00\xff", [], [])) == \
        "[Data: [A, \x00, \udcff], Timestamp: [], AdditionalInfo: []]"
    # The descriptor's token never shows in the text form; the getter gives it.
    key = vp.M_Common_EncryptionType()
    key.Token = vp.std_vector_uint8_t(b"s3cret")
    keys = vp.M_Common_EncryptionOptionalType()
    keys.append(key)
    transfer = vp.M_FileTransfer_FileTransferInfoType("file:///a", "file:///b", [0], [10], keys, [])
    assert "s3cret" not in repr(transfer) and "(hidden)" in repr(transfer)
    assert bytes(transfer.EncryptionInfo[0].Token) == b"s3cret"
    assert repr(vp.M_FileTransfer_FileTransferStatusType(5, "ok", [10], [10])) == \
        "[TransferStatus: Type::Success, TransferStatusDescription: ok, CurrentBytes: [10], TotalBytes: [10]]"


def test_none_as_the_record_and_empty_sequences(vp):
    # The signals of interest, generator and analogue I/O records refuse None
    # as the record in their setters; the HF chain's FFT record, generic I/O
    # and file transfer store nothing.
    assert vp._vantrelpython.M_SignalProcessing_FftType_NumberOfSamples_set(None, 1) is None
    for cls, field, value in (("M_SignalProcessing_SoiType", "Id", "x"),
                              ("M_SignalGenerator_SampleType", "Time", 1.0),
                              ("M_AnalogueIo_AbsoluteSignalCorridorType", "Offset", 1.0)):
        setter = getattr(vp._vantrelpython, f"{cls}_{field}_set")
        with pytest.raises(ValueError, match=f"^invalid null reference in method '{cls}_{field}_set', argument 1"):
            setter(None, value)
    assert vp._vantrelpython.M_FileTransfer_FileTransferStatusType_TransferStatusDescription_set(None, "x") is None
    assert vp._vantrelpython.M_GenericInputOutput_InputOutputConfiguration_Override_set(None, True) is None
    # pop_back of an empty HF sequence has the Part's text; the others the frame's.
    for cls, text in (("M_SignalProcessing_HfComponentListType", "pop from empty container"),
                      ("M_SignalProcessing_GainOptionalType", "pop from empty container"),
                      ("M_SignalProcessing_ThresholdingOptionalType", "container is empty"),
                      ("M_SignalGenerator_SampleListType", "container is empty")):
        seq = getattr(vp, cls)()
        with pytest.raises(IndexError, match=f"^{text}$"):
            seq.pop_back()
        with pytest.raises(IndexError, match="^pop from empty container$"):
            seq.pop()
        assert len(seq) == 0
    with pytest.raises(TypeError, match=OVERLOAD):        # a list of the module's own records
        vp.M_SignalProcessing_SubchannelType("s", [], [vp.M_SignalProcessing_FftType()],
                                             vp.M_SignalProcessing_ModulationOptionalType())
    with pytest.raises(TypeError, match=OVERLOAD):
        vp.M_SignalProcessing_ModulationType(0, [1])         # the ALC flags are bools only
    with pytest.raises(TypeError, match=OVERLOAD):
        vp.M_SignalProcessing_BandScanType(1, 1, -1, 1, vp.M_SignalProcessing_ModulationOptionalType(),
                                           vp.M_SignalProcessing_ThresholdingOptionalType())
    assert list(vp.M_SignalGenerator_WaveformType(1, 2, 0.5, (x for x in [1e3]), [], [], [7], []).StartFrequency) \
        == [1e3]


def handler_of(vp, cls, op, fail=False):
    got = []

    def method(self, *args):
        got.append(args)
        if fail:
            raise KeyError("handler's own")
    return type("H", (getattr(vp, cls),), {op: method})(), got


def test_what_handlers_receive_and_their_errors(vp, raw):
    h, got = handler_of(vp, "M_AnalogueIo_IClient", "ReportSignal")
    corridor = vp.M_AnalogueIo_SignalCorridorType()
    signal = vp.M_AnalogueIo_SignalType()
    raw.M_AnalogueIo_IClient_ReportSignal(h.this, "ch0", [corridor, corridor], (s for s in [signal]), True)
    (key, corridors, signals, removed), = got
    assert key == "ch0" and removed is True
    assert type(corridors) is tuple and len(corridors) == 2 and all(c.thisown for c in corridors)
    assert type(signals) is tuple and type(signals[0]) is vp.M_AnalogueIo_SignalType
    h, got = handler_of(vp, "M_SignalGenerator_IService", "ConfigTestSetup")
    raw.M_SignalGenerator_IService_ConfigTestSetup(h.this, 2**32 - 1, 0, 1, range(3))
    assert got == [(4294967295, 0, 1, (0, 1, 2))]
    with pytest.raises(OverflowError, match="argument 2 of type 'uint32_t'"):
        raw.M_SignalGenerator_IService_ConfigGeneratorState(h.this, 2**32)
    h, got = handler_of(vp, "M_GenericInputOutput_IService", "CmdRead")
    raw.M_GenericInputOutput_IService_CmdRead(h.this)
    assert got == [()]
    # Handler errors reached through an operation function pass through unchanged.
    for cls, op, args in (("M_SignalProcessing_IClient", "ReportSignalProcessingSettings",
                           (vp.M_SignalProcessing_SignalProcessingSettingsType(),)),
                          ("M_SignalGenerator_IClient", "EventSensorOutput", ([1.5],)),
                          ("M_AnalogueIo_IService", "NotifySignal", ("k", vp.M_AnalogueIo_SignalType())),
                          ("M_GenericInputOutput_IService", "CmdStopWriting", ()),
                          ("M_FileTransfer_IService", "CmdCancelFileTransfer", ("k",))):
        h, _ = handler_of(vp, cls, op, fail=True)
        with pytest.raises(KeyError, match="handler's own"):
            getattr(raw, f"{cls}_{op}")(h.this, *args)
