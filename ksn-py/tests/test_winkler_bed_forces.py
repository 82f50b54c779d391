"""Bar forces of a beam on a Winkler bed carry the bed's share: the moment under a point load, the
moment diagram through unloaded nodes and between them, and the reactions of nodes no support
holds, against the exact solution of the finite free beam on an elastic foundation."""

import math

import numpy as np
import pytest

import kestrane

E, IY = 2.1e11, 1e-3  # EI = 2.1e8 N m2
EI = E * IY
K_BED = 1e7  # N/m2
BETA = (K_BED / (4 * EI)) ** 0.25
LENGTH = 2 * math.pi / BETA  # one wavelength
P = 1000.0  # N, downward at mid-length


class FreeBeamOnBed:
    """The exact deflection w (upward) of a free-free beam on a Winkler bed under a downward
    point load P at mid-length: on each side of the load w = Re/Im of exp(+-(1 + i) beta x) times
    four constants, fixed by the free ends (w'' = w''' = 0), continuity of w, w', w'' under the
    load and the jump EI [w'''] = -P there."""

    ROOTS = [BETA * (1 + 1j), BETA * (-1 + 1j)]

    def __init__(self):
        a = LENGTH / 2
        rows, rhs = [], []
        for x, side in ((0.0, 0), (LENGTH, 1)):
            for n in (2, 3):
                rows.append(self._row(x, n, side))
                rhs.append(0.0)
        for n in (0, 1, 2):
            rows.append(self._row(a, n, 1) - self._row(a, n, 0))
            rhs.append(0.0)
        rows.append(self._row(a, 3, 1) - self._row(a, 3, 0))
        rhs.append(-P / EI)
        self.c = np.linalg.solve(np.array(rows), np.array(rhs))
        self.a = a

    def _basis(self, x, n):
        """n-th derivatives of the four real basis functions at x."""
        out = []
        for lam in self.ROOTS:
            z = lam**n * np.exp(lam * x)
            out += [z.real, z.imag]
        return np.array(out)

    def _row(self, x, n, side):
        row = np.zeros(8)
        row[4 * side : 4 * side + 4] = self._basis(x, n)
        return row

    def derivative(self, x, n):
        side = 0 if x < self.a else 1
        return float(self._basis(x, n) @ self.c[4 * side : 4 * side + 4])

    def sagging_moment(self, x):
        return EI * self.derivative(x, 2)


EXACT = FreeBeamOnBed()


def beam_on_bed(n_bars):
    m = kestrane.Model("spatiale")
    for i in range(n_bars + 1):
        m.add_node(LENGTH * i / n_bars, 0.0, 0.0)
    m.add_section(sx=0.01, ix=1e-3, iy=IY, iz=IY)
    m.add_material(E)
    for i in range(n_bars):
        m.add_bar(i + 1, i + 2, 1, 1)
        m.bar_soil(i + 1, kfz=K_BED)
    # Only what the bed does not hold: the vertical plane is carried by the bed alone.
    m.support(n_bars // 2 + 1, "dx dy rx rz")
    m.load_case().nodal_force(n_bars // 2 + 1, fz=-P)
    return m


def sagging(r, bar, xi):
    # A sagging moment is My < 0 on a horizontal bar of a spatial model.
    return -r.bar_force_at(bar, "My", xi)


def test_exact_solution_is_that_of_the_textbook():
    # Under the load the finite beam of one wavelength nearly reaches the infinite beam's P/4beta.
    assert EXACT.sagging_moment(EXACT.a) == pytest.approx(P / (4 * BETA), rel=2e-2)
    # Free ends: no moment, no shear.
    assert abs(EXACT.derivative(0.0, 2)) < 1e-12 * abs(EXACT.derivative(EXACT.a, 2))
    assert abs(EXACT.derivative(LENGTH, 3)) < 1e-12 * P / EI


@pytest.mark.parametrize("n_bars, rel", [(4, 5e-3), (8, 1e-3), (16, 1e-4)])
def test_moment_under_the_load_converges_to_the_exact_value(n_bars, rel):
    r = beam_on_bed(n_bars).solve()
    exact = EXACT.sagging_moment(EXACT.a)
    for bar, xi in ((n_bars // 2, 1.0), (n_bars // 2 + 1, 0.0)):
        assert sagging(r, bar, xi) == pytest.approx(exact, rel=rel)


def test_moment_diagram_runs_on_through_unloaded_nodes():
    n_bars = 8
    r = beam_on_bed(n_bars).solve()
    scale = P / (4 * BETA)
    for node in range(2, n_bars + 1):
        left, right = node - 1, node
        for comp in ("My", "Tz"):
            jump = r.bar_force_at(left, comp, 1.0) - r.bar_force_at(right, comp, 0.0)
            if comp == "Tz" and node == n_bars // 2 + 1:
                assert jump == pytest.approx(-P, rel=1e-9)  # the load's own step in the shear
            else:
                assert abs(jump) < 1e-9 * (scale if comp == "My" else P), (node, comp)
    # The free ends carry no moment.
    assert abs(sagging(r, 1, 0.0)) < 1e-9 * scale
    assert abs(sagging(r, n_bars, 1.0)) < 1e-9 * scale


def test_no_reaction_where_no_support_holds():
    n_bars = 8
    r = beam_on_bed(n_bars).solve()
    for node in range(1, n_bars + 2):
        for dof in ("dz", "ry"):
            assert abs(r.reaction(node, dof)) < 1e-9 * P, (node, dof)


def in_span_error(n_bars):
    r = beam_on_bed(n_bars).solve()
    worst = 0.0
    for bar in range(1, n_bars + 1):
        for xi in (0.125, 0.25, 0.5, 0.75, 0.875):
            x = LENGTH * (bar - 1 + xi) / n_bars
            worst = max(worst, abs(sagging(r, bar, xi) - EXACT.sagging_moment(x)))
    return worst / (P / (4 * BETA))


def test_moment_between_nodes_follows_the_exact_curve_whatever_the_mesh():
    # Each bar is solved with its bed on pieces of λh at most 0.3, so two bars of a wavelength
    # are as good as sixteen.
    errors = [in_span_error(n) for n in (2, 4, 8, 16)]
    assert max(errors) < 2e-5


def test_deflection_between_nodes_follows_the_exact_curve():
    n_bars = 8
    r = beam_on_bed(n_bars).solve()
    w_max = abs(EXACT.derivative(EXACT.a, 0))
    for bar in range(1, n_bars + 1):
        for xi in (0.25, 0.5):
            x = LENGTH * (bar - 1 + xi) / n_bars
            assert r.bar_disp_at(bar, "dz", xi) == pytest.approx(EXACT.derivative(x, 0), abs=2e-3 * w_max)


def test_a_combination_scales_the_bed_share_with_its_case():
    m = beam_on_bed(8)
    m.load_case().nodal_force(5, fz=-2 * P)
    r = m.solve()
    twice = r.combine([(0, 2.0)])
    for bar, xi in ((2, 0.3), (4, 0.9), (7, 0.5)):
        assert twice.bar_force_at(bar, "My", xi) == pytest.approx(r.bar_force_at(bar, "My", xi, 1), rel=1e-12)
