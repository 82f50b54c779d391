"""Model building: the option, per-kind ids, what a failed call leaves behind, the
refusal texts of the building and support methods, and what the fingerprint covers."""

import math

import pytest

import kestrane


def frame(option="spatiale"):
    """Two nodes, one section, one material, one bar, a rotated support on node 1."""
    m = kestrane.Model(option)
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(4.0, 0.0, 0.0)
    m.add_section(sx=0.01, ix=1e-5, iy=2e-5, iz=3e-5)
    m.add_material(30e9)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz", rot_alpha=0.3)
    return m


def next_ids(m):
    """Draws one id of each kind from `m` (changing it)."""
    return (
        m.add_node(0, 0, 0),
        m.add_section(),
        m.add_material(1.0),
        m.add_bar(1, 1, 1, 1),
        m.load_case().id,
    )


def test_option_words():
    plain = kestrane.Model().model_fingerprint()
    assert kestrane.Model("SpAtIaLe").model_fingerprint() == plain
    assert kestrane.Model("PLANE").model_fingerprint() == kestrane.Model("plane").model_fingerprint()
    assert len({plain, kestrane.Model("plane").model_fingerprint(), kestrane.Model("grill").model_fingerprint()}) == 3


def test_ids_are_drawn_per_kind_in_creation_order():
    m = kestrane.Model()
    assert [m.add_node(i, 0, 0) for i in range(3)] == [1, 2, 3]
    assert m.add_material(1.0) == 1
    # The three section methods draw from one counter.
    assert m.add_section() == 1
    assert m.add_section_var_lin({"sx": 1.0}, {"sx": 2.0}, "z") == 2
    assert m.add_section_var_para({}, {}, {}) == 3
    assert m.add_section(sx=1.0) == 4
    assert [m.add_bar(1, 2, 1, 1), m.add_bar(2, 3, 1, 1)] == [1, 2]
    assert m.add_material(2.0) == 2
    assert [m.load_case("a").id, m.load_case("a").id, m.load_case().id] == [1, 2, 3]
    assert m.add_node(9, 9, 9) == 4
    # Methods that return no id draw none.
    assert m.add_warping_section(1, 1e-6) is None
    assert m.support(1, "dz") is None
    assert m.add_bar(1, 2, 1, 1) == 3


def test_each_model_counts_for_itself():
    a, b = kestrane.Model(), kestrane.Model()
    a.add_node(0, 0, 0)
    assert b.add_node(0, 0, 0) == 1
    assert a.add_node(0, 0, 0) == 2


BAD = 99  # an id no record has


@pytest.mark.parametrize(
    "call, exc, text, note",
    [
        (lambda m: m.add_node("a", 0, 0), TypeError, None, "x"),
        (lambda m: m.add_node(0, 0, None), TypeError, None, "z"),
        (lambda m: m.add_material(None), TypeError, None, "E"),
        (lambda m: m.add_material(1.0, nu=None), TypeError, None, "nu"),
        (lambda m: m.add_material(1.0, name=3), TypeError, None, "name"),
        (lambda m: m.add_section(sx=None), TypeError, None, "sx"),
        (lambda m: m.add_section(1.0, wz="0.2"), TypeError, None, "wz"),
        (lambda m: m.add_section_var_lin({}, {}, "yz"), ValueError, "expected a string of length 1", "axis"),
        (lambda m: m.add_section_var_lin({}, {}, ""), ValueError, "expected a string of length 1", "axis"),
        # A dictionary with a text value fails as a whole, even under an ignored key.
        (lambda m: m.add_section_var_lin({"sx": 1.0, "label": "x"}, {}, "y"), TypeError, None, "origin"),
        (lambda m: m.add_section_var_lin({}, [], "y"), TypeError, None, "extremity"),
        (lambda m: m.add_section_var_para({}, {}, {1: 2.0}), TypeError, None, "extremity"),
        (lambda m: m.add_warping_section(1, None), TypeError, None, "iw"),
        (lambda m: m.add_bar(1, 2, 1, 1, ecc_or=(0.0, 0.0)), ValueError, "expected a sequence of length 3 (got 2)", "ecc_or"),
        (lambda m: m.add_bar(1, 2, 1, 1, ecc_ex=[0.0] * 4), ValueError, "expected a sequence of length 3 (got 4)", "ecc_ex"),
        (lambda m: m.add_bar(1, 2, 1, 1, ry_or=1), TypeError, None, "ry_or"),
        (lambda m: m.add_bar(1, 2, 1, 1.5), TypeError, None, "material"),
        (lambda m: m.add_bar(1, 2**63, 1, 1), OverflowError, None, "n2"),
        (lambda m: m.support(1, "dx,dy"), ValueError, "unknown DOF 'dx,dy'", None),
        (lambda m: m.support(1, "DX UX"), ValueError, "unknown DOF 'ux'", None),
        (lambda m: m.support(1, ["dx"]), TypeError, None, "dofs"),
        # The frame rule is tested before the DOF names.
        (lambda m: m.support(1, "dq", rot_alpha=0.5), ValueError,
         "node 1: conflicting support rot_alpha (0.3 vs 0.5); a node has a single support frame", None),
        (lambda m: m.elastic_support(1, kz=1e6, rot_alpha=1.0), ValueError,
         "node 1: conflicting support rot_alpha (0.3 vs 1); a node has a single support frame", None),
        (lambda m: m.elastic_full_support(1, [0.0] * 21, rot_alpha=math.nan), ValueError,
         "node 1: conflicting support rot_alpha (0.3 vs NaN); a node has a single support frame", None),
        (lambda m: m.elastic_full_support(1, [0.0] * 20), ValueError, "expected a sequence of length 21 (got 20)", "k"),
        (lambda m: m.elastic_support(1, kx="stiff"), TypeError, None, "kx"),
        (lambda m: m.unilateral_support(1, "dz", sign=None), TypeError, None, "sign"),
        (lambda m: m.unilateral_support(1, "dz uz"), ValueError, "unknown DOF 'uz'", None),
        # soil_spring converts its three floats before it reads the DOF word.
        (lambda m: m.soil_spring(1, "dq", f_lo="x"), TypeError, None, "f_lo"),
        (lambda m: m.soil_spring(1, "dq"), ValueError, "unknown DOF 'dq'", None),
        (lambda m: m.soil_spring(1, f_hi=None), TypeError, None, "f_hi"),
        (lambda m: m.bar_soil(BAD, kfz=1e6), ValueError, "unknown bar 99", None),
        (lambda m: m.bar_soil(1, kfz=None), TypeError, None, "kfz"),
        # The zones convert before the bar is looked up.
        (lambda m: m.bar_soil_zones(BAD, [[1.0, 2.0, 3.0, 4.0]]), ValueError, "expected a sequence of length 5 (got 4)", "zones"),
        (lambda m: m.bar_soil_zones(BAD, []), ValueError, "unknown bar 99", None),
        (lambda m: m.bar_soil_zones(1, "zones"), TypeError, "Can't extract `str` to `Vec`", "zones"),
        (lambda m: m.bar_soil_plastic(1, " fz"), ValueError, "unknown soil axis ' fz' (expected fx/fy/fz/mx)", None),
        (lambda m: m.bar_soil_plastic(1, "Soil"), ValueError, "unknown soil axis 'soil' (expected fx/fy/fz/mx)", None),
        (lambda m: m.bar_soil_plastic(1, pos=1), TypeError, None, "pos"),
    ],
)
def test_refusals_leave_the_model_unchanged(call, exc, text, note):
    m, twin = frame(), frame()
    before = m.model_fingerprint()
    with pytest.raises(exc) as e:
        call(m)
    if text is not None:
        assert str(e.value) == text
    notes = getattr(e.value, "__notes__", [])
    assert notes == ([f"while processing '{note}'"] if note else [])
    assert m.model_fingerprint() == before
    # No id was consumed: the next ids are those of an untouched twin.
    assert next_ids(m) == next_ids(twin)
    assert m.model_fingerprint() == twin.model_fingerprint()


@pytest.mark.parametrize(
    "word, text",
    [("PLANE ", "unknown option 'plane '"), ("", "unknown option ''"), ("3d", "unknown option '3d'")],
)
def test_unknown_option(word, text):
    with pytest.raises(ValueError) as e:
        kestrane.Model(word)
    assert str(e.value) == text


def test_option_none_is_a_conversion_error():
    with pytest.raises(TypeError) as e:
        kestrane.Model(None)
    assert e.value.__notes__ == ["while processing 'option'"]


def test_nothing_is_cross_checked_when_adding():
    m = kestrane.Model()
    assert m.add_bar(7, 7, 42, 43) == 1
    assert m.add_section_var_lin({}, {}, "x") == 1
    assert m.add_warping_section(5, -1.0) is None
    assert m.add_material(-1.0, nu=math.inf) == 1
    assert m.add_node(math.inf, 0, 0) == 1


def build(steps, option="spatiale"):
    m = kestrane.Model(option)
    for step in steps:
        step(m)
    return m.model_fingerprint()


@pytest.mark.parametrize(
    "a, b",
    [
        # Absent station keys read 0 for sx/ix/iy/iz; keys match with their letter case; other keys are ignored.
        ([lambda m: m.add_section_var_lin({"SX": 5.0, "other": 1.0}, {"sx": 0.0}, "y")],
         [lambda m: m.add_section_var_lin({}, {}, "y")]),
        # add_section without arguments is all zeros with every optional property absent.
        ([lambda m: m.add_section()], [lambda m: m.add_section(0.0, None, None, 0.0, 0.0, 0.0)]),
        # A tuple and a list are the same eccentricity.
        ([lambda m: m.add_bar(1, 2, 1, 1, ecc_or=(0.0, 0.1, 0.2))], [lambda m: m.add_bar(1, 2, 1, 1, ecc_or=[0, 0.1, 0.2])]),
        # Material defaults.
        ([lambda m: m.add_material(1.0)], [lambda m: m.add_material(1.0, 0.2, None, 9.81, None, None)]),
        # DOF lists: letter case, tabs, unicode blanks and repeats do not matter.
        ([lambda m: m.support(1, "DX\tdz  Rz\u00a0dx\u3000")], [lambda m: m.support(1, "dx dz rz")]),
        # unilateral_support ignores support frames; an angle of 0 never conflicts.
        ([lambda m: m.support(1, "dz", rot_alpha=0.3), lambda m: m.elastic_support(1, kz=1.0, rot_alpha=0.3),
          lambda m: m.elastic_support(1, kx=1.0), lambda m: m.unilateral_support(1, "dz", sign=2.5),
          lambda m: m.support(2, "dz", rot_alpha=0.0), lambda m: m.support(2, "dx", rot_alpha=0.5),
          lambda m: m.support(3, "dz", rot_alpha=0.5), lambda m: m.support(3, "dx", rot_alpha=0.0)],
         None),
    ],
)
def test_equivalent_builds_have_one_fingerprint(a, b):
    fa = build(a)
    if b is not None:
        assert fa == build(b)


@pytest.mark.parametrize(
    "extra",
    [
        lambda m: m.load_case("dead").nodal_force(1, fz=-1.0),
        lambda m: m.add_warping_section(1, 1e-6, 0.1),
        lambda m: m.soil_spring(1),
        lambda m: m.bar_soil_plastic(1, "mx"),
    ],
)
def test_fingerprint_ignores_cases_warping_and_declarations(extra):
    m = frame()
    before = m.model_fingerprint()
    extra(m)
    assert m.model_fingerprint() == before
    assert 0 <= before < 2**64


@pytest.mark.parametrize(
    "change",
    [
        lambda m: m.add_node(0.0, 0.0, 1e-12),
        lambda m: m.support(2, "dz"),
        lambda m: m.unilateral_support(2, "dz", sign=-1.0),
        lambda m: m.bar_soil(1, kfz=1e6),
        lambda m: m.bar_soil_zones(1, [[0, 0, 1e6, 0, 4.0]]),
        lambda m: m.add_material(1.0, name="steel"),
    ],
)
def test_fingerprint_follows_the_structure(change):
    m = frame()
    before = m.model_fingerprint()
    change(m)
    assert m.model_fingerprint() != before


def test_bar_soil_and_zones_replace_each_other():
    def with_soil(*steps):
        return build([lambda m: m.add_bar(1, 2, 1, 1), *steps])

    uniform = with_soil(lambda m: m.bar_soil(1, kfz=1e6))
    zones = with_soil(lambda m: m.bar_soil_zones(1, [[0, 0, 2e6, 0, 4.0]]))
    # bar_soil empties the zones; bar_soil_zones keeps the uniform bed; an empty list removes the zones.
    assert with_soil(lambda m: m.bar_soil_zones(1, [[0, 0, 2e6, 0, 4.0]]), lambda m: m.bar_soil(1, kfz=1e6)) == uniform
    assert with_soil(lambda m: m.bar_soil(1, kfz=1e6), lambda m: m.bar_soil_zones(1, [[0, 0, 2e6, 0, 4.0]])) not in (uniform, zones)
    assert with_soil(lambda m: m.bar_soil(1, kfz=1e6), lambda m: m.bar_soil_zones(1, [[0, 0, 2e6, 0, 4.0]]),
                     lambda m: m.bar_soil_zones(1, [])) == uniform


def test_bar_soil_plastic_accepts_capitals_and_absent_bars():
    m = kestrane.Model()
    assert m.bar_soil_plastic(BAD, "FZ") is None
    assert m.bar_soil_plastic(BAD, "mx", p_lim=0.0, pos=False, neg=False) is None


def test_text_signatures():
    M = kestrane.Model
    assert M.soil_spring.__text_signature__ == '($self, node, dof="dz", f_lo=0.0, f_hi=...)'
    assert M.add_section.__text_signature__ == (
        "($self, sx=0.0, sy=None, sz=None, ix=0.0, iy=0.0, iz=0.0, ipol=None, vy=None, wy=None, vz=None, wz=None, name=None)"
    )
    assert M.model_fingerprint.__text_signature__ == "($self)"
    assert M.solve.__doc__.splitlines()[0] == "Run the linear-static analysis (factor once, solve all cases)."
