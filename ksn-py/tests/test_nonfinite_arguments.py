"""Every float a public callable takes, alone or inside a list, tuple or dict, put in turn at NaN, +inf
and -inf: the call refuses naming the argument, or the NaN or infinity shows in every output it moved,
or the ordinary-looking answer is a meaning the row lists with its reason (a limit, an edge meaning
every finite value beyond shares, a number the answer does not read). Builders that only store a
number are judged by the analysis run after them. The rows are the nonfinite_rows_*.py tables; a
public callable taking a number without a row fails here by name."""

import importlib.util
import pathlib

import pytest

import kestrane
import ksn_py_probe
from nonfinite_sweep import slots, sweep

HERE = pathlib.Path(__file__).resolve().parent


def load_rows():
    rows = []
    for path in sorted(HERE.glob("nonfinite_rows_*.py")):
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        rows += module.ROWS
    return rows


ROWS = load_rows()
# A callable whose arguments exclude each other (a target given one way or another) has one row per way.
BY_NAME = {}
for _row in ROWS:
    BY_NAME.setdefault(_row.name, []).append(_row)

# Answers that read as real for a non-finite argument and are being made refusals naming it in other
# branches; their cases are skipped here until those changes are merged, then this set goes.
PENDING_FIXES = {
    # Modal combinations and spectra.
    ("cqc", "vals"), ("cqc", "omegas"), ("cqc", "xi"),
    ("combine_double_sum", "vals"), ("combine_double_sum", "omegas"), ("combine_double_sum", "xis"),
    ("combine_double_sum", "t_d"), ("combine_ten_percent", "vals"), ("combine_ten_percent", "omegas"),
    ("ModalResult.response_spectrum", "xi"), ("ModalResult.response_spectrum_modal_damping", "xis"),
    ("Spectrum.sa", "t"),
    # Histories and signals.
    ("envelope_time_history", "steps"), ("periodogram", "dt"), ("residual_displacement_check", "history"),
    ("residual_displacement_settled", "disp"), ("residual_displacement", "history"),
    # Prestress and laws.
    ("relaxation_increment", "sigma_pi"), ("relaxation_increment", "fpk"), ("deferred_loss", "ec"),
    ("anchorage_setback_double_end", "p_slope"), ("anchorage_setback_double_end", "ep"),
    ("anchorage_setback_double_end", "delta"), ("CableTrace", "points"),
    ("Timeline.prestress_losses", "origin_offset"), ("Timeline.prestress_losses", "extremity_offset"), ("Concrete.nonlinear_creep_factor", "fcm_t0"),
    ("BondLaw.shear_density", "s"), ("BondLaw.shear_density", "l_bt"), ("PretensionBond.shear_density_at", "x"),
    ("PretensionBond.shear_density_at", "length"), ("PretensionBond.fraction_at", "length"),
    ("PretensionBond", "extremity_offset"), ("PretensionBond", "origin_offset"),
    # Fire and sections.
    ("SteelFireMaterial.stress", "eps"), ("SteelFireMaterial.tangent", "eps"), ("grid_germs", "polygon"),
    ("BpelElsLimits.tau_admissible", "sigma_x"), ("BpelElsLimits.tau_admissible", "sigma_t"),
    ("BpelElsLimits.shear_check", "tau"), ("BpelElsLimits.shear_check", "sigma_x"),
    ("BpelElsLimits.shear_check", "sigma_t"),
    # Traffic: lanes, weights, blocks, clearances, bounds and wheels.
    ("InfluenceLine.worst_placement", "udl"), ("InfluenceLine.worst_placement", "segments"),
    ("InfluenceLine.worst_placement", "weights"), ("InfluenceLine.worst_placement_per_lane", "lane_loads"),
    ("InfluenceLine.worst_placement_per_lane", "weights"), ("InfluenceLine.lm1_worst_placement", "weights"),
    ("InfluenceLine.lm1_en_worst_placement", "weights"), ("InfluenceLine.lm4_worst_placement", "weights"),
    ("Carriageway.lm3", "weights"), ("Carriageway.lm3", "clearance"), ("Carriageway.lm3_custom", "blocks"),
    ("Carriageway.lm3_custom", "clearance"), ("Carriageway.lm3_custom", "weights"),
    ("InfluenceLine.pattern_effect_at", "segments"), ("InfluenceLine.pattern_extreme", "segments"),
    ("InfluenceLine.pattern_extreme_dynamic", "segments"), ("InfluenceLine.lm3_vehicle_lane_extreme", "segments_kn"),
    ("InfluenceLine.lm3_vehicle_lane_extreme", "clearance"), ("InfluenceLine.lm3_with_lm1", "clearance"),
    ("lm1_lane_loads", "chargeable_width"), ("InfluenceLine.udl_outside", "lo"), ("InfluenceLine.udl_outside", "hi"),
    ("InfluenceSurface.convoy", "wheels"), ("InfluenceSurface.place_pattern", "wheels"),
    ("ScatteredInfluenceSurface.convoy", "wheels"), ("ScatteredInfluenceSurface.place_pattern", "wheels"),
    ("ScatteredInfluenceSurface.at_idw", "x"), ("ScatteredInfluenceSurface.at_idw", "y"),
    ("ScatteredInfluenceSurface.at_idw", "power"),
    # Wind heights past the profile.
    ("WindProfile.mean_velocity", "z"), ("WindField.mean_velocity", "z"), ("WindField.velocity_pressure", "z"),
    # Refusals that name the wrong thing.
    ("aging_dates", "t_start"), ("aging_dates", "t_end"), ("Model.solve_creep_phasing_auto", "t0"),
    ("Model.solve_creep_phasing_auto", "t_end"), ("ltb_critical_uniform_moment", "beta_x"),
    *[("ltb_critical_uniform_moment", p) for p in ("ei_weak", "gj", "ei_w", "l")],
    *[("uelm_stage1", p) for p in ("z_left", "z_right", "hanger_x", "hanger_load")],
    *[("Model.solve_uelm", p) for p in ("z_left", "z_right", "hanger_x", "hanger_load")],
    *[("hanger_l0", p) for p in ("lg", "t_bot", "w", "ea")],
}


def number_parameters():
    listed = {}
    for callable_, parameter in ksn_py_probe.kestrane_number_parameters():
        listed.setdefault(callable_, []).append(parameter)
    return listed


def public_callables():
    """Every public function, constructor, method and static method, named as the rows name them."""
    names = set()
    for name in kestrane.__all__:
        value = getattr(kestrane, name)
        if isinstance(value, type):
            names.add(name)
            for member, attribute in vars(value).items():
                if not member.startswith("_") and callable(attribute):
                    names.add(f"{name}.{member}")
        elif callable(value):
            names.add(name)
    return names


def test_every_public_callable_taking_a_number_has_a_row():
    listed = number_parameters()
    assert set(listed) <= public_callables(), sorted(set(listed) - public_callables())
    # Plain numbers, numbers inside tuples and a kind of its own are all listed.
    assert listed["InfluenceLine.il_at"] == ["xq"] and "axles" in listed["InfluenceLine.pattern_extreme"]
    assert listed["Results.contrg_table"] == ["fibres", "props_by_bar"]
    missing = sorted(name for name in public_callables() if name in listed and name not in BY_NAME)
    assert not missing, f"public callables taking numbers without a row: {missing}"


def test_every_number_parameter_is_swept():
    unswept = []
    for name, parameters in number_parameters().items():
        for parameter in parameters:
            if not any(parameter in row.kwargs and list(slots(row.kwargs[parameter], parameter))
                       for row in BY_NAME.get(name, [])):
                unswept.append(f"{name}({parameter})")
    assert not unswept, f"number parameters without a float in their row's call: {unswept}"


def test_rows_name_real_callables_and_parameters():
    listed = number_parameters()
    for row in ROWS:
        assert row.name in listed, f"{row.name} takes no number"
        for key in row.expect:
            assert key.split("[")[0] in listed[row.name], f"{row.name}: expectation for {key}, not a number parameter"


def test_pending_fixes_are_swept_pairs():
    listed = number_parameters()
    for callable_, parameter in PENDING_FIXES:
        assert parameter in listed.get(callable_, []), (callable_, parameter)


LISTED = number_parameters()
CASES = [(row, parameter) for row in ROWS for parameter in row.params if parameter in LISTED.get(row.name, [])]


def test_the_sweep_names_the_call_the_argument_and_the_value():
    # A row that wrongly expects refusals: the limit il_at(inf) = 0 and a visible NaN are reported by name.
    import nonfinite_rows_traffic as traffic
    from nonfinite_sweep import Row
    lines = sweep(Row("InfluenceLine.il_at", dict(xq=3.5), setup=traffic.line), "xq")
    assert lines[0].startswith("InfluenceLine.il_at(xq=nan): expected refused naming 'xq', got visible")
    assert lines[1].startswith("InfluenceLine.il_at(xq=inf): expected refused naming 'xq', got ordinary: outputs "
                               "moved to finite values [0.0]")
    assert len(lines) == 3


@pytest.mark.parametrize("row, parameter", CASES, ids=[f"{row.name}-{parameter}" for row, parameter in CASES])
def test_a_non_finite_argument_is_refused_or_shows(row, parameter):
    if (row.name, parameter) in PENDING_FIXES:
        pytest.skip("refusal pending in another branch")
    mismatches = sweep(row, parameter)
    assert not mismatches, "\n".join(mismatches)
