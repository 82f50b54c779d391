"""Second-order (P-delta) solves on bars drawn as users draw them: rolled by any angle,
horizontal, slanted, with equal inertias, and a grid of rolled columns, each coarse (one bar
per member) and fine, drawn both ways, in N·m and kN·mm, against an own P-delta fixed point in
numpy (linear solves with the consistent geometric stiffness of the current axial forces) and,
for the cantilever, the closed-form beam-column deflection. A staged run under the second-order
regime reaches the same state."""

import math

import numpy as np
import pytest

import kestrane
import numpy_frame

E, NU = 210e9, 0.3
# A steel column whose weak axis buckles as a 4 m cantilever at 29.4 times 100 kN.
SEC = dict(A=7.8e-3, J=6e-7, Iy=2.5e-4, Iz=9.08e-5)
P, H = 100e3, 1e3
# (name, factor on lengths, on forces): N·m, and kN·mm.
UNITS = [("N·m", 1.0, 1.0), ("kN·mm", 1e3, 1e-3)]


def scaled(units, sec):
    _, ls, fs = units
    sec = dict(A=sec["A"] * ls**2, J=sec["J"] * ls**4, Iy=sec["Iy"] * ls**4, Iz=sec["Iz"] * ls**4)
    return sec, E * fs / ls**2, ls, fs


def geometric_local(n, length):
    """The consistent (cubic) geometric stiffness of a bar under the tension-positive force n."""
    kg = np.zeros((12, 12))
    block = n / length * np.array([[6 / 5, length / 10, -6 / 5, length / 10],
                                   [length / 10, 2 * length**2 / 15, -length / 10, -length**2 / 30],
                                   [-6 / 5, -length / 10, 6 / 5, -length / 10],
                                   [length / 10, -length**2 / 30, -length / 10, 2 * length**2 / 15]])
    for dofs, s in [((1, 5, 7, 11), 1.0), ((2, 4, 8, 10), -1.0)]:
        flip = np.diag([1.0, s, 1.0, s])
        kg[np.ix_(dofs, dofs)] += flip @ block @ flip
    return kg


def pdelta(frame, nodal, iterations=100):
    """The fixed point [K + KG(N(u))] u = F on the frame's free DOFs."""
    k, _, f, free = frame.matrices()
    for node, v in nodal.items():
        f[6 * node:6 * node + 6] += v
    u = np.zeros(len(f))
    bars = [frame._bar(b) for b in frame.bars]
    lengths = [numpy_frame.bar_frame(frame.nodes[b["n"][0]], frame.nodes[b["n"][1]], b["beta"])[0] for b in frame.bars]
    kt = k.copy()
    for _ in range(iterations):
        previous = u.copy()
        u[free] = np.linalg.solve(kt[np.ix_(free, free)], f[free])
        kt = k.copy()
        for (dofs, te, kl, fl, _), length in zip(bars, lengths):
            n = (kl @ (te @ u[dofs]) - fl)[6]
            kt[np.ix_(dofs, dofs)] += te.T @ geometric_local(n, length) @ te
        if np.max(np.abs(u - previous)) <= 1e-12 * np.max(np.abs(u)):
            return u
    raise AssertionError("the reference fixed point did not converge")


class Drawing:
    """An engine model and its numpy twin, built together member by member."""

    def __init__(self, units, sec=None):
        self.sec, self.e, self.ls, self.fs = scaled(units, sec or SEC)
        self.model = kestrane.Model()
        self.frame = numpy_frame.Frame(self.e, NU)
        self.model.add_section(sx=self.sec["A"], ix=self.sec["J"], iy=self.sec["Iy"], iz=self.sec["Iz"])
        self.model.add_material(self.e, nu=NU)
        self.case = self.model.load_case()
        self.nodal = {}
        self.phase = kestrane.PhaseLoads()
        self.bars = 0

    def node(self, p):
        p = [self.ls * c for c in p]
        self.model.add_node(*p)
        return self.frame.node(*p)

    def member(self, a, b, pieces, beta, reversed_=False):
        """A member between node positions a and b cut into `pieces` bars, each drawn from b's
        side to a's when reversed (so with other local axes under the same roll)."""
        pa, pb = self.frame.nodes[a] / self.ls, self.frame.nodes[b] / self.ls
        chain = [a] + [self.node(pa + (pb - pa) * i / pieces) for i in range(1, pieces)] + [b]
        for n1, n2 in zip(chain, chain[1:]):
            if reversed_:
                n1, n2 = n2, n1
            self.model.add_bar(n1 + 1, n2 + 1, 1, 1, beta=beta)
            self.frame.bar(n1, n2, self.sec, beta=beta)
            self.bars += 1
        return chain

    def clamp(self, node):
        self.model.support(node + 1, "dx dy dz rx ry rz")
        self.frame.support(node, range(6))

    def force(self, node, f):
        f = [self.fs * c for c in f]
        self.case.nodal_force(node + 1, fx=f[0], fy=f[1], fz=f[2])
        self.phase.nodal_force(node + 1, fx=f[0], fy=f[1], fz=f[2])
        self.nodal[node] = self.nodal.get(node, np.zeros(6)) + np.array(f + [0.0, 0.0, 0.0])

    def compare(self, results, rel):
        """The engine's displacements against the numpy fixed point, relative to the largest."""
        u = pdelta(self.frame, self.nodal)
        scale = np.max(np.abs(u))
        for node in range(len(self.frame.nodes)):
            for d, name in enumerate(("dx", "dy", "dz", "rx", "ry", "rz")):
                reach = scale if d < 3 else scale / self.ls
                assert results.node_disp(node + 1, name) == pytest.approx(u[6 * node + d], abs=rel * reach), (node, name)
        return u


def cantilever(units, end, beta, pieces, reversed_, axial=P, lateral=H, sec=None):
    """A bar from the clamped origin to `end`, compressed along its axis by `axial` and pushed
    across by `lateral` (along the part of global X, else Y, normal to the bar)."""
    d = Drawing(units, sec)
    base, tip = d.node((0.0, 0.0, 0.0)), d.node(end)
    d.member(base, tip, pieces, beta, reversed_)
    d.clamp(base)
    axis = np.asarray(end, float) / np.linalg.norm(end)
    across = np.array([1.0, 0.0, 0.0]) - axis[0] * axis
    if np.linalg.norm(across) < 1e-9:
        across = np.array([0.0, 1.0, 0.0]) - axis[1] * axis
    across /= np.linalg.norm(across)
    d.force(tip, list(-axial * axis + lateral * across))
    return d, tip


DRAWINGS = [
    ("vertical", (0.0, 0.0, 4.0), 0.0, None),
    ("vertical", (0.0, 0.0, 4.0), 0.001, None),
    ("vertical", (0.0, 0.0, 4.0), 0.3, None),
    ("vertical", (0.0, 0.0, 4.0), math.pi / 2, None),
    ("horizontal", (4.0, 0.0, 0.0), 0.3, None),
    ("slanted", (3.0, 0.0, 4.0), 0.001, None),
    ("slanted", (3.0, 0.0, 4.0), math.pi / 2, None),
    ("skew, Iy = Iz", (1.0, 2.0, 3.0), 0.0, dict(SEC, Iz=SEC["Iy"])),
    ("skew", (1.0, 2.0, 3.0), 0.3, None),
]


@pytest.mark.parametrize("units", UNITS, ids=[u[0] for u in UNITS])
@pytest.mark.parametrize("reversed_", [False, True], ids=["drawn-up", "drawn-down"])
@pytest.mark.parametrize("pieces", [1, 4], ids=["coarse", "fine"])
@pytest.mark.parametrize("name, end, beta, sec", DRAWINGS, ids=[f"{d[0]}-roll{d[2]:.3g}" for d in DRAWINGS])
def test_a_drawn_bar_reaches_the_own_fixed_point(name, end, beta, sec, pieces, reversed_, units):
    d, tip = cantilever(units, end, beta, pieces, reversed_, sec=sec)
    so = d.model.solve_second_order()
    assert so.iterations >= 2
    u = d.compare(so.results(), 1e-9)
    # The P-delta is there: the tip moves further across than the linear solve moves it.
    linear = d.model.solve()
    across = [abs(u[6 * tip + k]) for k in range(3)]
    k = int(np.argmax(across))
    name_k = ("dx", "dy", "dz")[k]
    assert abs(so.results().node_disp(tip + 1, name_k)) > 1.005 * abs(linear.node_disp(tip + 1, name_k))


@pytest.mark.parametrize("units", UNITS, ids=[u[0] for u in UNITS])
@pytest.mark.parametrize("reversed_", [False, True], ids=["drawn-up", "drawn-down"])
@pytest.mark.parametrize("beta", [0.0, 0.001, 0.3, math.pi / 2])
def test_the_rolled_cantilever_bends_as_the_exact_beam_column(beta, reversed_, units):
    # Each principal plane bends as the exact beam-column: delta = H (tan kL - kL) / (P k).
    d, tip = cantilever(units, (0.0, 0.0, 4.0), beta, 8, reversed_)
    r = d.model.solve_second_order().results()
    # The principal axes of the bar as drawn (a bar drawn downwards has its own axes).
    first = d.frame.bars[0]
    _, rot = numpy_frame.bar_frame(d.frame.nodes[first["n"][0]], d.frame.nodes[first["n"][1]], beta)
    push = rot @ np.array([H * d.fs, 0.0, 0.0])
    length, load = 4.0 * d.ls, P * d.fs
    local = np.zeros(3)
    for axis, inertia in ((1, d.sec["Iz"]), (2, d.sec["Iy"])):
        k = math.sqrt(load / (d.e * inertia))
        local[axis] = push[axis] * (math.tan(k * length) - k * length) / (load * k)
    exact = rot.T @ local
    got = np.array([r.node_disp(tip + 1, n) for n in ("dx", "dy")])
    assert got == pytest.approx(exact[:2], rel=1e-7, abs=1e-7 * np.max(np.abs(exact)))


@pytest.mark.parametrize("units", UNITS, ids=[u[0] for u in UNITS])
@pytest.mark.parametrize("pieces", [1, 4], ids=["coarse", "fine"])
@pytest.mark.parametrize("beta", [0.001, 0.3, math.pi / 2])
def test_a_rolled_column_is_refused_just_beyond_its_critical_load_only(beta, pieces, units):
    # Greenhill's cantilever on the weak axis: 29.4 times 100 kN (the cubic bar overestimates
    # it by 0.75 % when one bar is the whole column).
    critical = math.pi**2 * E * SEC["Iz"] / (4 * 4.0**2)
    assert critical / P == pytest.approx(29.4, rel=2e-3)
    below, _ = cantilever(units, (0.0, 0.0, 4.0), beta, pieces, False, axial=0.97 * critical)
    assert below.model.solve_second_order().iterations >= 2
    above, _ = cantilever(units, (0.0, 0.0, 4.0), beta, pieces, False, axial=1.03 * critical)
    with pytest.raises(ValueError) as e:
        above.model.solve_second_order()
    assert "second-order: tangent K_e − KG(N) went indefinite" in str(e.value)


def column_grid(units, beta, reversed_, n=8, pieces=1):
    """n x n columns 4 m high on 5 m centres, clamped at their feet, rolled by beta, tied at
    their heads by beams both ways; 100 kN down on every head and a small push across."""
    d = Drawing(units)
    heads = {}
    for i in range(n):
        for j in range(n):
            foot, head = d.node((5.0 * i, 5.0 * j, 0.0)), d.node((5.0 * i, 5.0 * j, 4.0))
            d.member(foot, head, pieces, beta, reversed_)
            d.clamp(foot)
            heads[i, j] = head
            d.force(head, [H, 0.5 * H, -P])
    for i in range(n):
        for j in range(n):
            if i + 1 < n:
                d.member(heads[i, j], heads[i + 1, j], 1, 0.0, reversed_)
            if j + 1 < n:
                d.member(heads[i, j], heads[i, j + 1], 1, 0.0, reversed_)
    return d


@pytest.mark.parametrize("units", UNITS, ids=[u[0] for u in UNITS])
@pytest.mark.parametrize("reversed_", [False, True], ids=["drawn-up", "drawn-down"])
@pytest.mark.parametrize("beta", [0.0, 0.3])
def test_a_grid_of_rolled_columns_reaches_the_own_fixed_point(beta, reversed_, units):
    d = column_grid(units, beta, reversed_)
    d.compare(d.model.solve_second_order().results(), 1e-9)


@pytest.mark.parametrize("units", UNITS, ids=[u[0] for u in UNITS])
@pytest.mark.parametrize("pieces", [1, 4], ids=["coarse", "fine"])
@pytest.mark.parametrize("name, end, beta, sec", DRAWINGS, ids=[f"{d[0]}-roll{d[2]:.3g}" for d in DRAWINGS])
def test_a_staged_second_order_increment_reaches_the_own_fixed_point(name, end, beta, sec, pieces, units):
    d, _ = cantilever(units, end, beta, pieces, False, sec=sec)
    tl = kestrane.Timeline()
    tl.set_regime("second_order")
    tl.activate(bars=list(range(1, d.bars + 1)), supports=[1])
    tl.charg(d.phase)
    tl.etat("loaded")
    r = d.model.solve_phasage(kestrane.Concrete("ec2", 30.0), 28.0, tl).results()
    d.compare(r, 1e-9)


@pytest.mark.parametrize("units", UNITS, ids=[u[0] for u in UNITS])
@pytest.mark.parametrize("reversed_", [False, True], ids=["drawn-up", "drawn-down"])
@pytest.mark.parametrize("pieces, low, high", [(1, 7.4e-3, 7.6e-3), (4, 3.0e-5, 3.5e-5)], ids=["coarse", "fine"])
@pytest.mark.parametrize("beta", [0.0, 0.001, 0.3, math.pi / 2])
def test_a_rolled_column_buckles_at_greenhills_load(beta, pieces, low, high, reversed_, units):
    # The cubic bar overestimates the load: by 0.75 % as one bar, by 3.3e-5 as four.
    d, _ = cantilever(units, (0.0, 0.0, 4.0), beta, pieces, reversed_)
    critical = math.pi**2 * E * SEC["Iz"] / (4 * 4.0**2)
    for found in (d.model.buckling_lambda_bisection(), d.model.buckling_loads()[0]):
        assert low < found * P / critical - 1 < high


@pytest.mark.parametrize("name, end, beta, sec", DRAWINGS, ids=[f"{d[0]}-roll{d[2]:.3g}" for d in DRAWINGS])
def test_the_corotational_solve_of_a_drawn_bar_meets_the_own_fixed_point(name, end, beta, sec):
    # Four co-rotational bars sit within 1.2e-3 of the cubic fixed point, where the linear solve
    # misses it by 1.2 to 5.8 %.
    d, tip = cantilever(UNITS[0], end, beta, 4, False, sec=sec)
    u = pdelta(d.frame, d.nodal)[6 * tip:6 * tip + 3]
    corot = d.model.solve_nonlinear()
    got = np.array([corot.node_disp(tip + 1, n) for n in ("dx", "dy", "dz")])
    linear = d.model.solve()
    flat = np.array([linear.node_disp(tip + 1, n) for n in ("dx", "dy", "dz")])
    scale = np.max(np.abs(u))
    assert np.max(np.abs(got - u)) < 1.5e-3 * scale
    assert np.max(np.abs(flat - u)) > 1e-2 * scale
