"""A cable-stayed bridge in the X-Z plane (a 200 m steel deck on end bearings, a 90 m concrete
pylon clamped at x = 75 m, twelve stays from its top) built in kestrane, and the same bridge
solved here as an own plane frame with Irvine's elastic catenaries, by Newton: the independent
reference of the reglage and saved-tangent tests."""

import math

import numpy as np

import kestrane

DX = 12.5
XS = [DX * i for i in range(17)]
PX, PH = 75.0, 90.0
ANCHORS = [0.0, 12.5, 25.0, 37.5, 50.0, 62.5, 100.0, 112.5, 125.0, 137.5, 150.0, 162.5]
E_STEEL, A_DECK, I_DECK = 210e9, 0.6, 2.0
E_CONCRETE, A_PYLON, I_PYLON = 35e9, 16.0, 40.0
EA, W = 2e9, 800.0
P = 1.5e6
FOOT = XS.index(PX) + 1
TOP = len(XS) + 1
END = len(XS)
DECK_FREE = [n for n in range(2, len(XS)) if n != FOOT]
PYLON_BAR = len(XS)


def stay_lengths(shorten=0.0, fraction=1.0):
    """Each stay's chord shortened by the stretch of `fraction` of a 1.5 MN vertical share, less
    `shorten`."""
    out = []
    for x in ANCHORS:
        chord = math.hypot(x - PX, PH)
        out.append(chord * (1.0 - fraction * P * chord / PH / EA) - shorten)
    return out


def bridge(length=1.0, force=1.0, lengths=None, ea=EA, stays=True, fraction=1.0):
    """The kestrane model in units of `length` m and `force` N (1e-3, 1e-3 for kN and mm:
    length 1e3, force 1e-3), its node loads in the one load case, without its stays unless
    `stays`; returns (model, cable ids). `fraction` scales the deck loads and the stays' weight
    (and the stretch their default lengths allow for)."""
    lengths = stay_lengths(fraction=fraction) if lengths is None else lengths
    stress = force / length ** 2
    m = kestrane.Model()
    for x in XS:
        m.add_node(x * length, 0.0, 0.0)
    m.add_node(PX * length, 0.0, PH * length)
    deck = m.add_section(sx=A_DECK * length ** 2, ix=2 * I_DECK * length ** 4, iy=I_DECK * length ** 4,
                         iz=10 * I_DECK * length ** 4)
    pylon = m.add_section(sx=A_PYLON * length ** 2, ix=2 * I_PYLON * length ** 4, iy=I_PYLON * length ** 4,
                          iz=I_PYLON * length ** 4)
    steel, concrete = m.add_material(E_STEEL * stress), m.add_material(E_CONCRETE * stress)
    for i in range(len(XS) - 1):
        m.add_bar(i + 1, i + 2, deck, steel)
    m.add_bar(FOOT, TOP, pylon, concrete)
    m.support(1, "dx dy dz rx rz")
    m.support(END, "dy dz rx rz")
    m.support(FOOT, "dx dy dz rx ry rz")
    for n in DECK_FREE + [TOP]:
        m.support(n, "dy rx rz")
    cables = [m.add_cable_element(TOP, XS.index(x) + 1, l0 * length, ea * force, fraction * W * force / length)
              for x, l0 in zip(ANCHORS, lengths) if stays]
    case = m.load_case("dead")
    for n in DECK_FREE:
        case.nodal_force(n, fz=-fraction * P * force)
    return m, cables


# ---- the own plane frame: DOFs (ux, uz, theta) per node, theta counter-clockwise in X-Z ----

NODES = [(x, 0.0) for x in XS] + [(PX, PH)]
BARS = [(i, i + 1, E_STEEL, A_DECK, I_DECK) for i in range(len(XS) - 1)] + [
    (FOOT - 1, TOP - 1, E_CONCRETE, A_PYLON, I_PYLON)]
BLOCKED = {(0, 0), (0, 1), (END - 1, 1), (FOOT - 1, 0), (FOOT - 1, 1), (FOOT - 1, 2)}
NDOF = 3 * len(NODES)
FREE = [d for d in range(NDOF) if (d // 3, d % 3) not in BLOCKED]


def bar_stiffness(a, b, e, area, inertia):
    (xa, za), (xb, zb) = NODES[a], NODES[b]
    length = math.hypot(xb - xa, zb - za)
    c, s = (xb - xa) / length, (zb - za) / length
    ea, ei = e * area / length, e * inertia
    k = np.zeros((6, 6))
    k[np.ix_([0, 3], [0, 3])] = ea * np.array([[1, -1], [-1, 1]])
    l2, l3 = length ** 2, length ** 3
    bend = ei * np.array([[12 / l3, 6 / l2, -12 / l3, 6 / l2], [6 / l2, 4 / length, -6 / l2, 2 / length],
                          [-12 / l3, -6 / l2, 12 / l3, -6 / l2], [6 / l2, 2 / length, -6 / l2, 4 / length]])
    k[np.ix_([1, 2, 4, 5], [1, 2, 4, 5])] = bend
    t = np.zeros((6, 6))
    for o in (0, 3):
        t[o:o + 2, o:o + 2] = [[c, s], [-s, c]]
        t[o + 2, o + 2] = 1.0
    return t.T @ k @ t


def frame_stiffness():
    k = np.zeros((NDOF, NDOF))
    for a, b, e, area, inertia in BARS:
        dofs = [3 * a, 3 * a + 1, 3 * a + 2, 3 * b, 3 * b + 1, 3 * b + 2]
        k[np.ix_(dofs, dofs)] += bar_stiffness(a, b, e, area, inertia)
    return k


K_FRAME = frame_stiffness()


def catenary(dx, dz, l0, ea=EA, w=W):
    """Irvine's elastic catenary spanning the chord (dx > 0, dz) from its start: the start tension
    (h, v), v along the run, and the flexibility d(dx, dz)/d(h, v)."""
    length = math.hypot(dx, dz)
    t = max(ea * (length / l0 - 1.0), 1e-3 * w * l0)
    h, v = t * dx / length, t * dz / length - 0.5 * w * l0
    for _ in range(60):
        ve = v + w * l0
        t0, te = math.hypot(h, v), math.hypot(h, ve)
        cx = h * l0 / ea + h / w * (math.asinh(ve / h) - math.asinh(v / h))
        cz = (v * l0 + 0.5 * w * l0 * l0) / ea + (te - t0) / w
        flex = np.array([[l0 / ea + (math.asinh(ve / h) - math.asinh(v / h)) / w - (ve / te - v / t0) / w,
                          h / w * (1 / te - 1 / t0)],
                         [(h / te - h / t0) / w, l0 / ea + (ve / te - v / t0) / w]])
        r = np.array([cx - dx, cz - dz])
        if np.max(np.abs(r)) <= 1e-13 * length:
            return h, v, flex
        h, v = np.array([h, v]) - np.linalg.solve(flex, r)
    raise RuntimeError("own catenary did not converge")


def cable_forces(u, lengths, ea=EA):
    """Nodal forces of the stays on their anchors (full layout) and their tangent d f / d u, and
    the horizontal tension of each stay."""
    f = np.zeros(NDOF)
    kt = np.zeros((NDOF, NDOF))
    hs = []
    top = TOP - 1
    for x, l0 in zip(ANCHORS, lengths):
        b = XS.index(x)
        pa = np.array(NODES[top]) + u[[3 * top, 3 * top + 1]]
        pb = np.array(NODES[b]) + u[[3 * b, 3 * b + 1]]
        dx, dz = pb - pa
        sign = 1.0 if dx > 0 else -1.0
        h, v, flex = catenary(abs(dx), dz, l0, ea)
        hs.append(h)
        fa = np.array([sign * h, v])
        g = np.linalg.inv(flex)
        # d fa / d chord, the chord's x mirrored into the solved plane.
        ka = np.array([[g[0, 0], sign * g[0, 1]], [sign * g[1, 0], g[1, 1]]])
        ia, ib = [3 * top, 3 * top + 1], [3 * b, 3 * b + 1]
        f[ia] += fa
        f[ib] += -fa - np.array([0.0, W * l0])
        kt[np.ix_(ia, ia)] += -ka
        kt[np.ix_(ia, ib)] += ka
        kt[np.ix_(ib, ia)] += ka
        kt[np.ix_(ib, ib)] += -ka
    return f, kt, hs


def loads(extra=None):
    p = np.zeros(NDOF)
    for n in DECK_FREE:
        p[3 * (n - 1) + 1] = -P
    if extra:
        for node, fz in extra:
            p[3 * (node - 1) + 1] += fz
    return p


def solve(lengths, ea=EA, extra=None):
    """The own equilibrium by Newton: displacements (full layout) and the stays' forces."""
    u = np.zeros(NDOF)
    p = loads(extra)
    for _ in range(50):
        fc, kc, _ = cable_forces(u, lengths, ea)
        r = (p + fc - K_FRAME @ u)[FREE]
        if np.max(np.abs(r)) <= 1e-9 * P:
            return u
        jac = (K_FRAME - kc)[np.ix_(FREE, FREE)]
        u[FREE] += np.linalg.solve(jac, r)
    raise RuntimeError("own bridge Newton did not converge")


def tangent(u, lengths, ea=EA):
    """The own coupled tangent on the free DOFs at a solved state."""
    _, kc, _ = cable_forces(u, lengths, ea)
    return (K_FRAME - kc)[np.ix_(FREE, FREE)]


def observables(u, lengths):
    """uz of every free deck node, the end bearing's reaction and the pylon's moment at its foot."""
    fc, _, _ = cable_forces(u, lengths)
    reaction = (K_FRAME @ u - fc - loads())[3 * (END - 1) + 1]
    a, b = FOOT - 1, TOP - 1
    dofs = [3 * a, 3 * a + 1, 3 * a + 2, 3 * b, 3 * b + 1, 3 * b + 2]
    foot_moment = (bar_stiffness(a, b, E_CONCRETE, A_PYLON, I_PYLON) @ u[dofs])[2]
    return [u[3 * (n - 1) + 1] for n in DECK_FREE] + [reaction, foot_moment]


def observables_at(changes):
    lengths = np.array(stay_lengths()) + np.asarray(changes)
    return np.array(observables(solve(lengths), lengths))


def sensitivities(changes, step=1e-5):
    """d observables / d length change of every stay, by central differences of own solves."""
    cols = []
    for k in range(len(ANCHORS)):
        e = np.zeros(len(ANCHORS))
        e[k] = step
        cols.append((observables_at(np.asarray(changes) + e) - observables_at(np.asarray(changes) - e)) / (2 * step))
    return np.array(cols).T
