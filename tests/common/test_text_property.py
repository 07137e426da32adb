"""Text forms and field round trips over generated values."""
from hypothesis import given, settings, strategies as st

text = st.text(st.characters(blacklist_categories=("Cs",)), max_size=12)
doubles = st.floats(allow_nan=False)
int32 = st.integers(-2**31, 2**31 - 1)
uint32 = st.integers(0, 2**32 - 1)


def g(x):
    # The stream's default floating-point format is printf's %g.
    return "%g" % x


def seq(items, fmt=str):
    return "[" + ", ".join(fmt(i) for i in items) + "]"


@settings(max_examples=200, deadline=None, database=None)
@given(name=text, value=text, ds=st.lists(doubles, max_size=3), ls=st.lists(int32, max_size=3),
       mode=st.integers(0, 3))
def test_property(vp, name, value, ds, ls, mode):
    p = vp.M_Common_PropertyType(name, value, ds, ls, mode)
    assert (p.Name, p.StrValue, list(p.DoubleValue), list(p.LongValue), p.AccessMode) == (name, value, ds, ls, mode)
    access = ["Undefined", "Read_Only", "Write_Only", "Read_Write"][mode]
    assert repr(p) == (f"[Name: {name}, StrValue: {value}, DoubleValue: {seq(ds, g)}, LongValue: {seq(ls)}, "
                       f"AccessMode: Type::{access}]")
    assert p.clone().OperatorEqual(p)


@settings(max_examples=200, deadline=None, database=None)
@given(category=uint32, layer=text, conf=st.lists(doubles, max_size=2), xyz=st.tuples(doubles, doubles, doubles))
def test_classification_and_flux_density(vp, category, layer, conf, xyz):
    c = vp.M_Common_ObjectClassificationType(category, layer, conf, conf[:1])
    assert repr(c) == (f"[Category: {category}, AbstractionLayer: {layer}, Confidence: {seq(conf, g)}, "
                       f"Priority: {seq(conf[:1], g)}]")
    m = vp.M_Common_MagneticFluxDensityType(*xyz)
    assert (m.X, m.Y, m.Z) == xyz
    assert repr(m) == "[X: %s, Y: %s, Z: %s]" % tuple(map(g, xyz))


@settings(max_examples=200, deadline=None, database=None)
@given(stamps=st.lists(st.tuples(st.integers(-2**63, 2**63 - 1), int32), max_size=3))
def test_time_sequences(vp, stamps):
    times = vp.M_Common_TimeOptionalType([vp.M_Common_TimeType(s, n) for s, n in stamps])
    d = vp.M_Common_DurationType([], times)
    inner = seq(stamps, lambda t: f"[Seconds: {t[0]}, Nanoseconds: {t[1]}]")
    assert repr(d) == f"[DurationString: [], DurationNumeric: {inner}]"
    assert [(t.Seconds, t.Nanoseconds) for t in d.DurationNumeric] == stamps
