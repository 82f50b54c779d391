"""A 20 m bar on heave and twist springs at both ends, the bar itself stiff and all but massless:
its two lowest modes are the even heave and twist, which the strips read as uniform. The flutter
tests of tabulated derivatives build their decks on it."""

import functools
import math

import kestrane

LENGTH, MASS = 20.0, 1.0e5


@functools.lru_cache(maxsize=None)
def spring_deck(f_h, f_t, inertia):
    """The bar carrying 100 t and `inertia` kg m^2 at each end, on springs tuned to an even heave
    of f_h Hz and twist of f_t Hz; those two modes are all that is kept. Returns (model, modes)."""
    m = kestrane.Model()
    a, c = m.add_node(0.0, 0.0, 10.0), m.add_node(LENGTH, 0.0, 10.0)
    m.add_bar(a, c, m.add_section(sx=1.0, ix=10.0, iy=10.0, iz=10.0), m.add_material(2.1e11, rho=1e-9))
    for n in (a, c):
        m.support(n, "dx dy ry rz")
        m.elastic_support(n, kz=MASS * (2 * math.pi * f_h) ** 2, krx=inertia * (2 * math.pi * f_t) ** 2)
    modes = m.modal_analysis([(n, [0.0, 0.0, MASS, inertia, 0.0, 0.0]) for n in (a, c)])
    kept = modes.up_to_frequency(5.0)
    assert kept.n_modes() == 2
    return m, kept
