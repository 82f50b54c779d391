"""The single-DOF oscillator of the time-history tests: one bar along X holding mass M_OSC
(lumped) on stiffness K, so T = 0.4 s."""

import kestrane

K, M_OSC = 246740.11002723392, 1000.0


def oscillator(reverse=False):
    """The oscillator, drawn from X = 0 to 1 or, reversed, from 1 to 0."""
    m = kestrane.Model("plane")
    m.add_node(1.0 if reverse else 0.0, 0.0, 0.0)
    m.add_node(0.0 if reverse else 1.0, 0.0, 0.0)
    m.add_section(sx=1.0, ix=1e-3, iy=1e-3, iz=1e-3)
    m.add_material(K, rho=3000.0)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(2, "dy dz rx ry rz")
    return m
