"""Reinforced-concrete sections and rebar layouts from Python: the law guard and setters,
the rectangle grid, state, capacity, utilisation, verdict and minimum steel, layouts and
their reprs, and the refusals that leave the objects unchanged."""

import math

import pytest

import kestrane

NO_LAW = "call set_concrete(...) before computing the section capacity"
CITATION = "EN 1992-1-1 §6.1"
QUANTITY = "ULS interaction utilization (N,My,Mz)"


def bending_section(ny=30, nz=50):
    s = kestrane.RcSection()
    s.set_concrete(20e6, 0.002, 0.0035, 2.0, 200e9)
    s.set_concrete_rectangle(0.3, 0.5, ny, nz)
    s.add_rebar(0.0, -0.2, 1.5e-3, 435e6)
    return s


@pytest.mark.parametrize(
    "query, args",
    [("solve_state", (0, 0, 0)), ("capacity", (1, 0, 0)), ("utilization", (0, 0, 0)), ("verdict", (0, 0, 0)),
     ("min_steel", (2.9, 500))],
)
def test_every_query_needs_a_law(query, args):
    s = kestrane.RcSection()
    s.add_fiber(0, 0, 0.15)
    with pytest.raises(ValueError, match=r"^call set_concrete\(\.\.\.\) before computing the section capacity$"):
        getattr(s, query)(*args)


def test_law_setters_check_and_keep_the_previous_law():
    s = kestrane.RcSection()
    s.set_concrete(20e6, 0.002, 0.002, 2.0, -1.0)
    s.set_concrete_rectangle(0.3, 0.5, 2, 2)
    for args, name in [((20e6, 0.0035, 0.002, 2.0, 2e11), "eps_cu2"), ((0, 0.002, 0.0035, 2, 2e11), "fcd"),
                       ((20e6, 0.002, 0.0035, math.nan, 2e11), "n")]:
        with pytest.raises(ValueError, match=f"^sigma-epsilon law parameter {name} must be finite and > 0$"):
            s.set_concrete(*args)
    with pytest.raises(ValueError, match="^sigma-epsilon law parameter fy must be finite and > 0$"):
        s.set_concrete_bilinear(30e9, -1, 2e11)
    # The first law is still in force, with its unchecked steel_e refused at the queries.
    with pytest.raises(ValueError, match="^sigma-epsilon law parameter steel_e must be finite and > 0$"):
        s.solve_state(-1e5, 0, 0)
    s.set_concrete_linear_elastic(30e9, 2e11)
    assert s.solve_state(-1e5, 0, 0)[3] is True


def test_rectangle_grid_and_its_refused_sizes():
    s = kestrane.RcSection()
    s.set_concrete_linear_elastic(1.0, 1.0)
    s.set_concrete_rectangle(2, 1, 2, 2)
    # Four fibres of 0.5 at (±0.5, ±0.25) under N = 2: eps0 = 2 / (1·2) with no rebar.
    assert s.solve_state(2.0, 0, 0) == pytest.approx((1.0, 0.0, 0.0, True))
    # The grid replaces the fibres there were.
    s.set_concrete_rectangle(2, 1, 2, 1)
    assert s.min_steel(2.9, 500) == pytest.approx(0.001508 * 2)
    with pytest.raises(MemoryError):
        s.set_concrete_rectangle(1, 1, 2**32, 2**32)
    assert s.min_steel(2.9, 500) == pytest.approx(0.001508 * 2)
    with pytest.raises(OverflowError):
        s.set_concrete_rectangle(1, 1, -1, 2)
    s.set_concrete_rectangle(1, 1, 0, 3)
    with pytest.raises(ValueError, match="^interaction-surface radial search could not bracket"):
        s.min_steel(2.9, 500)
    s.add_fiber(0, 0, 0.15)
    assert s.min_steel(2.2, 500) == 0.0013 * 0.15


def test_min_steel_refusals():
    s = kestrane.RcSection()
    s.set_concrete_bilinear(30e9, 20e6, 2e11)
    s.add_fiber(0, 0, 1.0)
    s.add_fiber(0, 0, -1.0)
    with pytest.raises(ValueError, match="^concrete fibre 1 is malformed: negative area$"):
        s.min_steel(2.9, 500)
    with pytest.raises(ValueError, match="^sigma-epsilon law parameter fctm must be finite and > 0$"):
        s.min_steel(0, 500)


def test_bending_capacity_utilization_and_verdict():
    s = bending_section()
    b, d, a_s, fcd, fyk = 0.3, 0.45, 1.5e-3, 20e6, 435e6
    x = a_s * fyk / ((17 / 21) * b * fcd)
    m_r = a_s * fyk * (d - (99 / 238) * x)
    n, my, mz = s.capacity(0, -1, 0)
    assert abs(n) < 1e-6 * fcd * 0.15 and abs(my) == pytest.approx(m_r, rel=0.01)
    u = s.utilization(0, -m_r / 2, 0)
    assert u == pytest.approx(0.5, rel=0.01)
    marker, quantity, value, unit, margin, citation = s.verdict(0, -m_r / 2, 0)
    assert (marker, quantity, unit, citation) == ("OK", QUANTITY, "", CITATION)
    assert value == u and margin == 1 - u
    assert s.verdict(0, -1.2 * m_r, 0)[0] == "NOT OK"
    eps0, ky, kz, converged = s.solve_state(0, -m_r / 2, 0)
    assert converged is True and ky < 0


def test_pure_compression_of_an_unsymmetric_section_reads_the_zero_moment_capacity():
    s = bending_section()
    n, my, mz = s.capacity(-1, 0, 0)
    assert abs(my) < 1e-6 * abs(n) * 0.5 and abs(mz) < 1e-6 * abs(n) * 0.5
    assert n == pytest.approx(0.825 * -3.6e6, rel=0.01)
    marker, _, value, _, _, _ = s.verdict(-0.98 * 3.6e6, 0, 0)
    assert marker == "NOT OK" and value == pytest.approx(1.19, abs=0.01)


def test_skew_bending_capacity_lies_on_the_demand_ray():
    # 0.3 x 0.6 m, four 20 mm corner bars 0.05 m in from the faces: at 45° and N = 0 the
    # capacity on the ray is |M_R| = 92.5 kN·m (a fine fibre integration over the neutral-axis
    # angle); the curvature kept along the demand gave 143 kN·m, 25° off the ray.
    s = kestrane.RcSection()
    s.set_concrete(20e6, 0.002, 0.0035, 2.0, 200e9)
    s.set_concrete_rectangle(0.3, 0.6, 30, 60)
    for y in (-0.1, 0.1):
        for z in (-0.25, 0.25):
            s.add_rebar(y, z, math.pi * 0.01**2, 435e6)
    m = 120e3 / math.sqrt(2)
    n, my, mz = s.capacity(0, m, m)
    assert abs(n) < 1e-9 * abs(my) and my == pytest.approx(mz, rel=1e-9)
    assert math.hypot(my, mz) == pytest.approx(92.5e3, rel=0.005)
    marker, _, value, _, _, _ = s.verdict(0, m, m)
    assert marker == "NOT OK" and value == pytest.approx(120e3 / math.hypot(my, mz), rel=1e-12)


def test_bilinear_law_verdict_at_zero_and_beyond():
    s = kestrane.RcSection()
    s.set_concrete_bilinear(30e9, 20e6, 2e11)
    s.set_concrete_rectangle(0.3, 0.5, 3, 5)
    assert s.verdict(0, 0, 0) == ("OK", QUANTITY, 0.0, "", 1.0, CITATION)
    assert s.utilization(0, 0, 0) == 0.0
    with pytest.raises(ValueError, match="^capacity requested on a concrete law with no ultimate strain"):
        s.verdict(-1, 0, 0)


def test_state_beyond_capacity():
    s = bending_section(3, 5)
    with pytest.raises(ValueError) as e:
        s.solve_state(-1e8, 0, 0)
    assert str(e.value) == (
        "section-state solve did not converge after 400 iterations (target outside the section capacity)")


def test_rebar_layout_rows_mirror_and_properties():
    lay = kestrane.RebarLayout()
    lay.row(1, -0.2, 0.2, -0.25, 1e-4, 5e8)
    lay.row(3, -0.2, 0.2, -0.25, 1e-4, 5e8)
    lay.row(0, -0.2, 0.2, -0.25, 1e-4, 5e8)
    assert lay.bar_count() == 4 and repr(lay) == "RebarLayout(bars=4)"
    lay.mirror("y")
    assert lay.bar_count() == 8
    p = lay.properties()
    assert p.total_area == pytest.approx(8e-4) and p.centroid_z == pytest.approx(0.0, abs=1e-15)
    for axis in ("X", "", "YZ"):
        with pytest.raises(ValueError) as e:
            lay.mirror(axis)
        assert str(e.value) == f"unknown reflection axis '{axis}' (use 'Y' to flip z, or 'Z' to flip y)"
    assert lay.bar_count() == 8
    with pytest.raises(MemoryError):
        lay.row(2**63, 0, 1, 0, 1e-4, 5e8)
    assert lay.bar_count() == 8
    with pytest.raises(OverflowError):
        lay.row(-1, 0, 1, 0, 1e-4, 5e8)


def test_layout_properties_and_reprs():
    lay = kestrane.RebarLayout()
    with pytest.raises(ValueError, match="^rebar layout has no bars$"):
        lay.properties()
    lay.add_bar(0, -0.5, 0.25e-3, 5e8)
    lay.add_bar(0, -0.5, 0.75e-3, 5e8)
    p = lay.properties()
    assert repr(p) == "LayoutProperties(total_area=0.001000, centroid_y=0.000000, centroid_z=-0.500000, bar_count=2)"
    assert (p.bar_count, p.centroid_y) == (2, 0.0)
    lay2 = kestrane.RebarLayout()
    lay2.add_bar(0, 0, 1, 5e8)
    lay2.add_bar(4, 0, 3, 5e8)
    assert lay2.properties().centroid_y == 3.0
    lay2.add_bar(0, 0, 0, 5e8)
    with pytest.raises(ValueError, match="^rebar 2 has non-positive area$"):
        lay2.properties()
    lay3 = kestrane.RebarLayout()
    lay3.add_bar(0, math.nan, 1, 5e8)
    lay3.add_bar(0, 0, 0, 5e8)
    with pytest.raises(ValueError, match="^non-finite rebar input: rebar.z$"):
        lay3.properties()
