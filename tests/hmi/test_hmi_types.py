"""What is particular to the human interface modules: function tables, value
names, the None, empty-sequence and handler-error rules of their Parts, and the
enumeration sequences."""
import pytest

from helpers import enum_conversions

OVERLOAD = "Wrong number or type of arguments for overloaded function"

ENUMS = {
    "M_HmiAppCtrl::FunctionalAreaKind": ["SA", "WPN", "DEF", "SYS", "DRV", "STR", "COM", "BMS"],
    "M_HmiAppCtrl::ViewFocusKind": ["IGNORE_FOCUS", "REMOVE_FOCUS", "SET_FOCUS"],
    "M_HmiAppCtrl::ViewAlwaysOnTopKind": ["IGNORE_ALWAYS_ON_TOP", "REMOVE_ALWAYS_ON_TOP", "SET_ALWAYS_ON_TOP"],
    "M_Dialogue::DialogueCategoryKind": ["Off", "Trace", "Info", "Warning", "Error", "Question"],
    "M_TerminalCtrl::LightMode": ["Default_Light", "Reduced_Light", "Lamp_Test"],
    "M_TerminalCtrl::SightSystemView": ["Free_Choice", "Only_Sight_System_Cameras", "Only_Target_Sight_Camera"],
    "M_Auth::AuthStateKind": ["Unauthenticated", "Authenticated"],
    "M_Auth::LoginFailureKind": ["Unknown", "InvalidPassword", "UserNotFound", "ExpiredCredentials", "Locked",
                                 "LockedExternal"],
}


@pytest.mark.parametrize("enum", ENUMS)
def test_value_names(raw, enum):
    names = ENUMS[enum]
    to, frm = enum_conversions(raw, enum.replace("::", "_"), names)
    with pytest.raises(RuntimeError) as info:
        frm(names[0].lower() + "_")
    assert str(info.value) == f"no valid {enum}::Type value for specified string"


@pytest.mark.parametrize("module,records,sequences,enums,service,client", [
    ("M_HidManager", {"RequestedAxisType": 2, "RequestedValueInputType": 3, "RequestedButtonType": 3,
                      "RequestedMenuType": 6, "AssignedAxisType": 3, "AssignedValueInputType": 4,
                      "AssignedButtonType": 4, "AssignedMenuType": 7}, 8, [], 2, 1),
    ("M_HidDisplay", {"ButtonDisplayInfoType": 6, "AxisDisplayInfoType": 6, "MenuInfoType": 3,
                      "LedLightModeActionType": 4, "LedLightModeType": 2, "LedDisplayInfoType": 5,
                      "ValueInputInfoType": 8, "HidInfoType": 7}, 6, [], 8, 1),
    ("M_HidJoystick", {"AxisInfoType": 5, "ButtonInfoType": 5, "IncrementEncoderInfoType": 5,
                       "ValueInputInfoType": 3, "DeviceInfoType": 4, "JoystickSettingsType": 7}, 5, [], 2, 7),
    ("M_HidCoordInput", {"CoordInputSettingsType": 2}, 0, [], 1, 3),
    ("M_HmiAppCtrl", {"RestartOnFailureType": 2, "ApplicationDescriptionType": 10, "ApplicationStateType": 3,
                      "ViewRuleType": 10, "ViewDescriptionType": 2}, 4,
     ["FunctionalAreaKind", "ViewFocusKind", "ViewAlwaysOnTopKind"], 11, 4),
    ("M_Dialogue", {"InputChoiceType": 4}, 1, ["DialogueCategoryKind"], 3, 2),
    ("M_TerminalCtrl", {"TerminalStateType": 12, "TerminalRequiredStateType": 8, "TerminalSettingsType": 4}, 1,
     ["LightMode", "SightSystemView"], 5, 2),
    ("M_LanguageManager", {"LanguageManagerSettingsType": 2, "LanguageManagerStatusType": 1, "TextType": 2}, 1, [],
     1, 3),
    ("M_Auth", {"FailureReasonType": 1, "LoginEventType": 2, "UserIdentityType": 2, "AuthStatusType": 2}, 2,
     ["AuthStateKind", "LoginFailureKind"], 1, 2),
])
def test_function_tables(function_table, class_sizes, module, records, sequences, enums, service, client):
    names, per_class = function_table(module)
    sizes = class_sizes(records=records, enums=enums, service=service, client=client)
    assert {k: v for k, v in per_class.items() if v != 35 or k in sizes} == sizes
    assert sum(1 for v in per_class.values() if v == 35) - sum(1 for k in sizes if sizes[k] == 35) == sequences


def test_none_empty_pop_back_and_enumeration_sequences(vp, raw):
    # M_Auth, M_TerminalCtrl and some of M_HmiAppCtrl's setters refuse None as
    # the record; M_LanguageManager's and the other modules' store nothing.
    for fn, value in (("M_Auth_UserIdentityType_Username_set", "u"),
                      ("M_TerminalCtrl_TerminalSettingsType_IsExitMenuSupported_set", True),
                      ("M_HmiAppCtrl_RestartOnFailureType_Enabled_set", True)):
        with pytest.raises(ValueError, match=f"^invalid null reference in method '{fn}', argument 1"):
            getattr(raw, fn)(None, value)
    assert raw.M_HidDisplay_MenuInfoType_Label_set(None, "x") is None
    assert raw.M_LanguageManager_TextType_Text_set(None, "t") is None
    for cls, text in (("M_HidJoystick_AxisInfoListType", "pop from empty container"),
                      ("M_HmiAppCtrl_FunctionalAreaOptionalType", "pop from empty container"),
                      ("M_Dialogue_DialogueCategoryOptionalType", "pop from empty container"),
                      ("M_HidManager_AssignedMenuListType", "container is empty")):
        with pytest.raises(IndexError, match=f"^{text}$"):
            getattr(vp, cls)().pop_back()
    # An enumeration sequence of the module takes its class or an empty iterable.
    info = vp.M_Dialogue_InputChoiceType("t", ["a"], 5, "c")
    assert info.Category == 5
    with pytest.raises(TypeError) as err:
        vp.M_Dialogue_IClient().EventTextMessage("hello", [2])
    assert str(err.value) == ("in method 'M_Dialogue_IClient_EventTextMessage', argument 3 of type "
                              "'M_Dialogue::DialogueCategoryOptionalType const &'")
    vp.M_Dialogue_IClient().EventTextMessage("hello", [])
    # String typedefs keep their names in the texts.
    with pytest.raises(TypeError) as err:
        raw.M_LanguageManager_IService_ConfigLanguage(vp.M_LanguageManager_IService(), "s", b"de", True)
    assert str(err.value) == ("in method 'M_LanguageManager_IService_ConfigLanguage', argument 3 of type "
                              "'M_LanguageManager::LanguageType const &'")
    # Two records named ValueInputInfoType, of two modules, refuse each other.
    with pytest.raises(TypeError):
        vp.M_HidDisplay_ValueInputInfoListType().append(vp.M_HidJoystick_ValueInputInfoType())


def handler(vp, cls, op):
    def fail(self, *args):
        raise KeyError("handler's own")
    return type("H", (getattr(vp, cls),), {op: fail})()


@pytest.mark.parametrize("cls,op,args,passes", [
    ("M_HidManager_IService", "CmdIsHidManagerAlive", (), True),
    ("M_HidDisplay_IService", "ConfigBlackoutMode", (True,), False),
    ("M_HidJoystick_IService", "CmdIsJoystickAlive", (), True),
    ("M_HidCoordInput_IService", "CmdIsCoordInputAlive", (), True),
    ("M_HmiAppCtrl_IService", "CmdRunApp", ("a",), False),
    ("M_Dialogue_IService", "ConfigLogLevel", (1,), False),
    ("M_TerminalCtrl_IService", "CmdExitMenu", (), False),
    ("M_LanguageManager_IService", "ConfigLanguage", ("s", "de", False), False),
    ("M_Auth_IService", "CmdLogoutUser", ("u",), False),
])
def test_handler_errors(vp, raw, cls, op, args, passes):
    h = handler(vp, cls, op)
    kind, text = (KeyError, "handler's own") if passes else (RuntimeError, "^Unknown exception$")
    with pytest.raises(kind, match=text):
        getattr(raw, f"{cls}_{op}")(h.this, *args)
