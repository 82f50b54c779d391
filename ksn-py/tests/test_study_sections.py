"""Study sections, CONTRG weights and generalized stresses, and the CONTRG fibre-stress
table: abscissa layouts and their resolution, representations, evaluation along the bars
of a solved portal, and the table's refusals."""

import math

import pytest

import kestrane
from solved_frames import A as AREA, BARS, I, L, forces, solved_portal

SA = kestrane.SectionAbscissa
CV = kestrane.ContrgVariation
GS = kestrane.GeneralizedStress
NAN, INF = math.nan, math.inf


@pytest.fixture(scope="module")
def r():
    return solved_portal()


@pytest.mark.parametrize(
    "abscissa, length, sections",
    [
        (SA.divisions(4), 8.0, [(0.0, 0.0), (2.0, 0.25), (4.0, 0.5), (6.0, 0.75), (8.0, 1.0)]),
        (SA.divisions(0), 3.0, [(0.0, 0.0), (3.0, 1.0)]),
        (SA.divisions(1), 3.0, [(0.0, 0.0), (3.0, 1.0)]),
        (SA.divisions(3), 3.0, [(0.0, 0.0), (1.0, 1 / 3), (2.0, 2 / 3), (3.0, 1.0)]),
        (SA.rel([0.7, -0.2, 1.5, 0.7]), 10.0, [(0.0, 0.0), (7.0, 0.7), (7.0, 0.7), (10.0, 1.0)]),
        (SA.rel([0.5]), 4.0, [(2.0, 0.5)]),
        (SA.rel([]), 4.0, []),
        (SA.abs([12.0, 2.0]), 10.0, [(2.0, 0.2), (10.0, 1.0)]),
        (SA.abs([12.0, 2.0]), 0.0, [(0.0, 0.0), (0.0, 0.0)]),
        (SA.abs([]), 10.0, []),
    ],
)
def test_resolve(abscissa, length, sections):
    assert abscissa.resolve(length) == sections
    assert kestrane.StudySpec(1, abscissa).resolve(length=length) == sections


# The lists are stored as given and resolving clamps them: an infinite abscissa goes to an end,
# a length that is not > 0 puts every absolute abscissa at 0, and a NaN stays NaN.
def test_abscissae_outside_a_bar_resolve_as_the_rules_say():
    assert repr(SA.rel([NAN, -INF])) == "SectionAbscissa.rel([NaN, -inf])"
    assert SA.rel([0.5, INF]).resolve(10.0) == [(5.0, 0.5), (10.0, 1.0)]
    assert SA.abs([2.0, 3.0, -INF]).resolve(10.0) == [(0.0, 0.0), (2.0, 0.2), (3.0, 0.3)]
    assert SA.rel([0.5]).resolve(INF) == [(INF, 0.5)]
    assert kestrane.StudySpec(1, SA.rel([0.5])).resolve(-10.0) == [(-5.0, 0.5)]
    assert SA.abs([12.0, 2.0]).resolve(-1.0) == [(-0.0, 0.0), (-0.0, 0.0)]
    s_abs, xi = zip(*SA.abs([1.0, 2.0]).resolve(NAN))
    assert xi == (0.0, 0.0) and all(math.isnan(v) for v in s_abs)
    (s_abs, xi), = SA.rel([NAN]).resolve(4.0)
    assert math.isnan(s_abs) and math.isnan(xi)


@pytest.mark.parametrize("n", [10_000_001, 2**40, 2**63, 2**64 - 1])
def test_huge_division_counts_are_refused_when_resolved(n):
    a = SA.divisions(n)
    assert repr(a) == f"SectionAbscissa.divisions({n})"
    for owner in (a, kestrane.StudySpec(3, a)):
        with pytest.raises(ValueError) as e:
            owner.resolve(1.0)
        assert str(e.value) == f"cannot resolve {n} divisions: a study bar holds at most 10000000 divisions"


def test_abscissa_arguments():
    for call, exc, note in [
        (lambda: SA.divisions(-1), OverflowError, "n"),
        (lambda: SA.divisions(2**64), OverflowError, "n"),
        (lambda: SA.rel("0.5"), TypeError, "values"),
        (lambda: SA.abs([1.0, "x"]), TypeError, "values"),
        (lambda: SA.rel([0.5]).resolve("L"), TypeError, "length"),
        (lambda: kestrane.StudySpec(1, [0.5]), TypeError, "abscissa"),
        (lambda: kestrane.StudySpec(1, SA.rel([0.5]), 7), TypeError, "name"),
    ]:
        with pytest.raises(exc) as e:
            call()
        assert e.value.__notes__ == [f"while processing '{note}'"]
    assert str(pytest.raises(TypeError, SA.rel, "0.5").value) == "Can't extract `str` to `Vec`"


@pytest.mark.parametrize(
    "obj, text",
    [
        (SA.rel([0.5]), "SectionAbscissa.rel([0.5])"),
        (SA.abs([1.0, 1e-5]), "SectionAbscissa.abs([1.0, 1e-5])"),
        (SA.rel([-0.0, 1e16, 0.0001, 123456.789, -1e-300]),
         "SectionAbscissa.rel([-0.0, 1e16, 0.0001, 123456.789, -1e-300])"),
        (SA.abs([]), "SectionAbscissa.abs([])"),
        (SA.divisions(0), "SectionAbscissa.divisions(0)"),
        (kestrane.StudySpec(7, SA.divisions(4)), "StudySpec(bar=7, name=None, abscissa=SectionAbscissa.divisions(4))"),
        (kestrane.StudySpec(-2, SA.rel([1.5]), name="mid span"),
         'StudySpec(bar=-2, name=Some("mid span"), abscissa=SectionAbscissa.rel([1.5]))'),
        (kestrane.StudySpec(1, SA.abs([2.0]), 'a "q" \\ b\n\t\r\x01é'),
         'StudySpec(bar=1, name=Some("a \\"q\\" \\\\ b\\n\\t\\r\\u{1}é"), abscissa=SectionAbscissa.abs([2.0]))'),
        (GS(1, 3, CV.lin([0] * 7, [1] * 7)), "GeneralizedStress(id=1, bar=3, name=None, variation=lin)"),
        (GS(-9, 2, CV.cte([0] * 7), name="σ top"), 'GeneralizedStress(id=-9, bar=2, name=Some("σ top"), variation=cte)'),
        (CV.para([0] * 7, [1] * 7, [2] * 7), "ContrgVariation.para(...)"),
        (CV.cte([0] * 7), "ContrgVariation.cte(...)"),
    ],
)
def test_representations(obj, text):
    assert repr(obj) == text == str(obj)


def test_objects_hold_their_own_copies():
    a = SA.rel([0.25, 0.75])
    spec = kestrane.StudySpec(4, a, "s")
    assert (spec.bar, spec.name, a.kind(), spec.abscissa.kind()) == (4, "s", "rel", "rel")
    assert spec.abscissa is not spec.abscissa
    assert repr(spec.abscissa) == repr(a)
    assert kestrane.StudySpec(4, SA.divisions(2)).name is None
    v = CV.lin([1] * 7, [3] * 7)
    g = GS(5, 6, v)
    assert (g.id, g.bar, g.name, g.kind(), g.variation.kind()) == (5, 6, None, "lin", "lin")
    assert g.variation is not g.variation and type(g.variation) is CV
    assert g.coeffs_at(0.5) == v.at(0.5) == [2.0] * 7


STATIONS = (
    [1.0, 2.0, -3.0, 0.5, 1e-3, -7.0, 11.0],
    [0.25, -2.0, 3.0, 1.5, 2e-3, 5.0, -1.0],
    [4.0, 0.0, 1.0, -0.5, 3e-3, 1.0, 0.0],
)


def lin_at(o, e, x):
    x = min(max(x, 0.0), 1.0)
    return [(b - a) * x + a for a, b in zip(o, e)]


def para_at(o, m, e, x):
    x = min(max(x, 0.0), 1.0)
    return [((2 * b + 2 * a) - 4 * c) * x * x + (((4 * c - b) - 3 * a) * x + a) for a, c, b in zip(o, m, e)]


@pytest.mark.parametrize("xx", [0.0, 0.1, 0.3, 0.5, 0.77, 1.0, 2.0, -1.0])
def test_contrg_stations(xx):
    o, m, e = STATIONS
    assert CV.cte(o).at(xx) == o == kestrane.contrg_coeffs(xx, o)
    assert CV.lin(o, e).at(xx) == lin_at(o, e, xx) == kestrane.contrg_coeffs(xx, o, e)
    assert CV.para(o, m, e).at(xx) == para_at(o, m, e, xx) == kestrane.contrg_coeffs(xx, o, ex=e, mi=m)
    assert GS(1, 1, CV.para(o, m, e)).coeffs_at(xx=xx) == para_at(o, m, e, xx)


def test_contrg_station_ends_and_refusals():
    o, m, e = STATIONS
    assert CV.lin(o, e).at(2.0) == e and CV.lin(o, e).at(-1.0) == o
    assert CV.para(o, m, e).at(0.5) == pytest.approx(m, abs=1e-15)
    # A NaN abscissa stays NaN through the clamp: a constant station is returned as it is.
    assert all(math.isnan(v) for v in CV.lin(o, e).at(NAN))
    assert CV.cte(o).at(NAN) == o and kestrane.contrg_coeffs(NAN, o) == o
    with pytest.raises(ValueError) as err:
        kestrane.contrg_coeffs(0.5, o, mi=m)
    assert str(err.value) == "contrg_coeffs: PARA needs both 'mi' and 'ex'"
    for call, note in [
        (lambda: kestrane.contrg_coeffs(0.5, o[:6]), "or_"),
        (lambda: kestrane.contrg_coeffs(0.5, o, e + [1.0]), "ex"),
        (lambda: CV.cte(o[:6]), "station"),
        (lambda: CV.para(o, m[:6], e), "mi"),
    ]:
        with pytest.raises(ValueError) as err:
            call()
        n = 6 if note in ("or_", "station", "mi") else 8
        assert str(err.value) == f"expected a sequence of length 7 (got {n})"
        assert err.value.__notes__ == [f"while processing '{note}'"]
    with pytest.raises(TypeError) as err:
        GS(1, 2, STATIONS[0])
    assert err.value.__notes__ == ["while processing 'variation'"]


def test_study_sections_and_generalized_stresses_on_a_solved_portal(r):
    o, m, e = STATIONS
    specs = [
        kestrane.StudySpec(2, SA.divisions(4), "span 2"),
        kestrane.StudySpec(1, SA.rel([0.9, 0.1, 0.5])),
        kestrane.StudySpec(3, SA.abs([1.0, 3.0, 5.0])),
    ]
    expected = {
        2: [0.0, 0.25, 0.5, 0.75, 1.0],
        1: [0.1, 0.5, 0.9],
        3: [0.25, 0.75, 1.0],
    }
    for spec in specs:
        sections = spec.resolve(L)
        assert [x for _, x in sections] == expected[spec.bar]
        assert [s for s, _ in sections] == [x * L for x in expected[spec.bar]]
        stress = GS(10 + spec.bar, spec.bar, CV.para(o, m, e))
        for case in range(5):
            for _, xi in sections:
                c = stress.coeffs_at(xi)
                f = forces(r, spec.bar, xi, case)
                total = c[0] * f[0]
                for k in range(1, 6):
                    total = total + c[k] * f[k]
                assert r.generalized_stress_at(spec.bar, c[:6], c[6], xi, case) == c[6] + total


FIBRES = [("top", 0.1, 0.2), ("bot", -0.1, -0.2), ("web", 0.0, 0.35)]
PROPS = {1: (AREA, I, 2 * I), 2: (AREA, I, 2 * I), 3: (2 * AREA, 3 * I, 0.0)}


def fibre_stress(n, my, mz, props, y, z):
    sx, iy, iz = props
    sigma = n / sx + 0.0 if sx != 0.0 else 0.0
    if iy != 0.0:
        sigma = (my * z) / iy + sigma
    if iz != 0.0:
        sigma = sigma - (mz * y) / iz
    return sigma


@pytest.mark.parametrize("case, end", [(0, "origin"), (4, "extremity"), (1, "O"), (2, "Ex")])
def test_contrg_table_on_a_solved_portal(r, case, end):
    t = r.contrg_table(FIBRES, PROPS | {77: (1.0, 1.0, 1.0)}, case, end)
    assert (t.keyword(), t.columns()) == ("CONTRG", ["top", "bot", "web"])
    internal = dict(r.table("contr", case, end).rows())
    rows = []
    for bar in BARS:
        n, my, mz = (internal[f"bar {bar}"][k] for k in (0, 4, 5))
        rows.append((f"bar {bar}", [fibre_stress(n, my, mz, PROPS[bar], y, z) for _, y, z in FIBRES]))
    assert t.rows() == rows
    assert str(t).startswith(f"# RESU CONTRG (case {case})\n      entity             top             bot             web\n")
    # The same stress as a generalized stress with the weights 1/Sx, z/Iy and -y/Iz.
    sx, iy, iz = PROPS[2]
    xi = 0.0 if end.lower().startswith("o") else 1.0
    for label, y, z in FIBRES:
        g = r.generalized_stress_at(2, [1 / sx, 0, 0, 0, z / iy, -y / iz], xi=xi, case=case)
        assert dict(t.rows())["bar 2"][FIBRES.index((label, y, z))] == pytest.approx(g, rel=1e-12, abs=1e-6)


def test_contrg_table_of_a_bar_in_pure_tension_is_byte_exact():
    # Powers of two keep the axial solve exact: N = 2048 at both ends.
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(2.0, 0.0, 0.0)
    m.add_section(sx=2.0**-6, ix=2.0**-10, iy=2.0**-12, iz=2.0**-12)
    m.add_material(2.0**37)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(2, fx=2048.0)
    r = m.solve()
    for end in ("origin", "extremity"):
        t = r.contrg_table([("a", 0.1, 0.2), ("b", -0.05, 0.0)], {1: (2.0**-6, 2.0**-12, 2.0**-12)}, end=end)
        assert t.render() == (
            "# RESU CONTRG (case 0)\n"
            "      entity               a               b\n"
            "       bar 1        131072.0        131072.0\n"
        )
    zero = r.contrg_table([("a", 0.1, 0.2)], {1: (0.0, 0.0, 0.0)})
    assert zero.rows() == [("bar 1", [0.0])] and math.copysign(1.0, zero.rows()[0][1][0]) == 1.0
    empty = r.contrg_table([], {1: (1.0, 1.0, 1.0)})
    assert (empty.columns(), empty.rows()) == ([], [("bar 1", [])])


def test_contrg_table_takes_a_non_finite_fibre_or_property(r):
    # A NaN property keeps its term, so the bar's stresses are NaN; the other bars are untouched.
    rows = dict(r.contrg_table(FIBRES, PROPS | {3: (1.0, NAN, 1.0)}).rows())
    assert all(math.isnan(v) for v in rows["bar 3"])
    assert rows["bar 1"] == dict(r.contrg_table(FIBRES, PROPS).rows())["bar 1"]
    assert all(math.isnan(v) for _, row in r.contrg_table([("top", 0.1, NAN)], PROPS).rows() for v in row)


@pytest.mark.parametrize(
    "args, kwargs, exc, text, note",
    [
        ((FIBRES, {1: PROPS[1], 3: PROPS[3]}), {}, ValueError, "RESU: unknown bar 2", None),
        ((FIBRES, {}), {}, ValueError, "RESU: unknown bar 1", None),
        ((FIBRES, PROPS), dict(case=5), ValueError, "RESU: load case 5 out of range (have 5 case(s))", None),
        # The end word is parsed before the case is tested.
        ((FIBRES, PROPS), dict(case=5, end="mid"), ValueError, "end must be 'origin' or 'extremity' (got 'mid')", None),
        (("top", PROPS), {}, TypeError, "Can't extract `str` to `Vec`", "fibres"),
        (([("top", 0.1)], PROPS), {}, ValueError, "expected tuple of length 3, but got tuple of length 2", "fibres"),
        (([["top", 0.1, 0.2]], PROPS), {}, TypeError, None, "fibres"),
        ((FIBRES, {1: (1.0, 1.0)}), {}, ValueError, "expected tuple of length 3, but got tuple of length 2", "props_by_bar"),
        ((FIBRES, {"1": (1.0, 1.0, 1.0)}), {}, TypeError, None, "props_by_bar"),
        ((FIBRES, [(1, (1.0, 1.0, 1.0))]), {}, TypeError, None, "props_by_bar"),
        ((FIBRES, PROPS), dict(case=-1), OverflowError, None, "case"),
    ],
)
def test_contrg_table_refusals(r, args, kwargs, exc, text, note):
    with pytest.raises(exc) as e:
        r.contrg_table(*args, **kwargs)
    if text is not None:
        assert str(e.value) == text
    assert getattr(e.value, "__notes__", None) == ([f"while processing '{note}'"] if note else None)


def test_class_surface():
    with pytest.raises(TypeError) as e:
        kestrane.StudySection()
    assert str(e.value) == "cannot create 'builtins.StudySection' instances"
    for cls in (SA, CV):
        with pytest.raises(TypeError):
            cls()
    assert kestrane.StudySpec.__text_signature__ == "(bar, abscissa, name=None)"
    assert GS.__text_signature__ == "(id, bar, variation, name=None)"
    assert kestrane.contrg_coeffs.__text_signature__ == "(xi, or_, ex=None, mi=None)"
    assert SA.divisions.__text_signature__ == "(n)"
    assert CV.lin.__text_signature__ == "(or_, ex)"
    assert kestrane.StudySection.forces.__doc__ == (
        "EFFORT — internal stress resultants `[N, Ty, Tz, Mx, My, Mz]` (tension-positive).")
    assert kestrane.StudySpec.abscissa.__doc__ == "The abscissa specification."
