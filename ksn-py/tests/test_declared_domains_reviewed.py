"""Every numeric domain a callable declares on a parameter (refused before its body runs) is
reviewed in a domain_review_*.py module with the reason it stays, so that a domain cannot quietly
outrun what the engine itself says of the value; and each reviewed parameter of the model, results
and traffic entry points refuses one value, naming itself."""

import importlib.util
import math
import pathlib
import re

import pytest

import kestrane
import ksn_py_probe as probe
from test_faulty_model_numbers import plane_beam
from test_influence_surface import grillage, node_grid
from traffic_beam import midspan_moment

HERE = pathlib.Path(__file__).resolve().parent
NAN, INF = math.nan, math.inf


def reviews():
    """The union of every review module's REVIEWED table, with the module each entry came from."""
    union = {}
    for path in sorted(HERE.glob("domain_review_*.py")):
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        for key, why in module.REVIEWED.items():
            union.setdefault(key, []).append((path.name, why))
    return union


def declared():
    return {(callable_, parameter) for callable_, parameter, _ in probe.kestrane_declared_domains()}


def test_the_listing_names_the_refused_parameters():
    listing = probe.kestrane_declared_domains()
    assert ("courbon_coefficient", "beam_x", "a finite number") in listing
    assert ("bc_convoy", "front_axle_distance", "a number") in listing
    # A plain number declares nothing: the engine says what it may hold.
    assert not [row for row in listing if row[0] in ("udl_extreme", "add_material", "il_at")]
    assert all(isinstance(field, str) and field for row in listing for field in row)


def test_every_declared_domain_is_reviewed():
    unreviewed = sorted(declared() - set(reviews()))
    assert not unreviewed, f"domains declared without a review of why they stay: {unreviewed}"


def test_every_review_gives_a_reason():
    for key, entries in reviews().items():
        assert isinstance(key, tuple) and len(key) == 2 and all(isinstance(k, str) for k in key), key
        for name, why in entries:
            assert isinstance(why, str) and len(why.split()) >= 5, (name, key)


def solved():
    m = plane_beam()
    m.load_case("dead").nodal_force(3, fy=-1000.0)
    return m, m.solve()


def scattered():
    return grillage().scattered_influence_surface(
        "displacement", [n for row in node_grid() for n in row], node=8, comp=2)


PATH = [(i + 1, float(i)) for i in range(5)]

# One refused value per reviewed parameter of this area: (call, callable, parameter, value text).
REFUSALS = [
    (lambda: kestrane.Combination(1, [("case", 1, NAN)]), "Combination", "terms[0] coef", "NaN"),
    (lambda: kestrane.Envelope(1, "comb", [("case", 1, 1.0, INF)]), "Envelope", "terms[0] cfmax", "inf"),
    (lambda: solved()[1].combine([(0, -INF)]), "combine", "terms[0] coefficient", "-inf"),
    (lambda: solved()[1].envelope([[(0, NAN)]]), "envelope", "combos[0][0] coefficient", "NaN"),
    (lambda: solved()[1].generalized_stress_at(1, [1.0, 0.0, 0.0, 0.0, NAN, 0.0]), "generalized_stress_at",
     "coeffs[4]", "NaN"),
    (lambda: solved()[1].generalized_stress_at(1, [1.0] * 6, INF), "generalized_stress_at", "constant", "inf"),
    (lambda: solved()[0].load_case("p").add_tendon_loads(kestrane.Tendon(1, 0.0, -0.1, 0.0, 1e5), NAN),
     "add_tendon_loads", "length", "NaN"),
    (lambda: solved()[0].load_case("p").add_cable_trace_loads(
        kestrane.CableTrace(1, [(0.0, 0.0, 0.0), (1.5, -0.1, 0.0), (3.0, 0.0, 0.0)], 1e5), INF),
     "add_cable_trace_loads", "length", "inf"),
    (lambda: kestrane.courbon_coefficient([0.0, NAN], 1.0, 0), "courbon_coefficient", "beam_x[1]", "NaN"),
    (lambda: kestrane.courbon_coefficient([-INF, 0.0], 1.0, 0), "courbon_coefficient", "beam_x[0]", "-inf"),
    (lambda: kestrane.bc_convoy(NAN), "bc_convoy", "front_axle_distance", "NaN"),
    (lambda: kestrane.coef_majoration_dynamique(0.0, 1.0, NAN), "coef_majoration_dynamique", "live_s", "NaN"),
    (lambda: kestrane.coef_majoration_dynamique(-30.0, 1000.0, 100.0), "coef_majoration_dynamique", "span_l", "-30"),
    (lambda: kestrane.coef_majoration_dynamique(30.0, -1000.0, 100.0), "coef_majoration_dynamique", "dead_g",
     "-1000"),
    (lambda: kestrane.al_magnitude(-20.0), "al_magnitude", "loaded_length", "-20"),
    (lambda: midspan_moment().lm2(400.0, -1.0), "lm2", "beta_q", "-1"),
    (lambda: midspan_moment().lm2(-400.0, 1.0), "lm2", "qak", "-400"),
    (lambda: midspan_moment().lm4(-5.0), "lm4", "qfk", "-5"),
    (lambda: scattered().at(1.0, NAN), "at", "y", "NaN"),
    (lambda: scattered().at_within_deck(NAN, 1.0, 5.0), "at_within_deck", "x", "NaN"),
    (lambda: scattered().at_within_deck(1.0, NAN, 5.0), "at_within_deck", "y", "NaN"),
    (lambda: midspan_moment().udl_outside(1.0, NAN, 4.0), "udl_outside", "lo", "NaN"),
    (lambda: midspan_moment().udl_outside(1.0, 2.0, NAN), "udl_outside", "hi", "NaN"),
    (lambda: scattered().place_pattern([(0.0, 0.0, 1.0), (NAN, 2.0, 1.0)]), "place_pattern", "wheels[1] dx", "NaN"),
    (lambda: scattered().convoy([(0.0, -INF, 1.0)]), "convoy", "wheels[0] dy", "-inf"),
    (lambda: kestrane.lm1_lane_loads_from_alphas((1.0, -0.5, 1.0, 1.2, 1.2, 0.8), [3.0], 1.0),
     "lm1_lane_loads_from_alphas", "alphas[1]", "-0.5"),
    (lambda: kestrane.lm1_lane_loads_from_alphas((1.0, 1.0, 1.0, 1.2, 1.2, 0.8), [3.0, -INF], 1.0),
     "lm1_lane_loads_from_alphas", "lane_widths[1]", "-inf"),
    (lambda: kestrane.lm1_lane_loads_from_alphas((1.0, 1.0, 1.0, 1.2, 1.2, 0.8), [3.0], -2.0),
     "lm1_lane_loads_from_alphas", "udl_density_correction", "-2"),
    (lambda: plane_beam().moving_convoy_force([(1, 0.0), (2, NAN)], [(0.0, 1.0)], [], 1.0, 1, 0.0, 0.1, 2),
     "moving_convoy_force", "path[1][1]", "NaN"),
    (lambda: plane_beam().moving_convoy_force(PATH, [(0.0, 1.0)], [], NAN, 1, 0.0, 0.1, 2),
     "moving_convoy_force", "speed", "NaN"),
    (lambda: plane_beam().moving_convoy_force(PATH, [(0.0, 1.0)], [], 1.0, 1, -INF, 0.1, 2),
     "moving_convoy_force", "r0", "-inf"),
    (lambda: plane_beam().moving_convoy_force(PATH, [(0.0, 1.0)], [], 1.0, 1, 0.0, INF, 2),
     "moving_convoy_force", "dt", "inf"),
    (lambda: plane_beam().hslm_resonance_sweep([(1, INF)], [(0.0, 1.0)], [], 1, 0, [10.0]),
     "hslm_resonance_sweep", "path[0][1]", "inf"),
    (lambda: plane_beam().hslm_resonance_sweep(PATH, [(0.0, 1.0)], [], 1, 0, [10.0], rayleigh=(NAN, 0.0)),
     "hslm_resonance_sweep", "rayleigh[0]", "NaN"),
    (lambda: plane_beam().hslm_resonance_sweep(PATH, [(0.0, 1.0)], [], 1, 0, [10.0], r0=NAN),
     "hslm_resonance_sweep", "r0", "NaN"),
]


@pytest.mark.parametrize("call, callable_, parameter, value", REFUSALS)
def test_a_reviewed_parameter_refuses_by_name(call, callable_, parameter, value):
    with pytest.raises(ValueError) as err:
        call()
    assert str(err.value).startswith(f"{callable_}: {parameter} must be ")
    assert str(err.value).endswith(f", got {value}")
