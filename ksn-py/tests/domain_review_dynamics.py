"""Why each number of the dynamics, seismic, wind, fire and section calls that still declares a
domain keeps it: no engine rule speaks of the refused values, and taking them would hand back an
answer that reads as a real one. Keyed by (callable as its refusal names it, parameter)."""

REVIEWED = {
    ("select_modes_by_ratio", "target"):
        "nothing says what a NaN or negative target means: NaN is never reached and would keep every mode, "
        "a negative one would keep a single mode, both read as a met mass target",
    ("select_modes_each_direction", "target"):
        "as select_modes_by_ratio: a NaN target would keep every mode and a negative one the first, as if met",
    ("select_modes_by_frequency", "f_max"):
        "a NaN cut-off stops the count at the first mode, a count of 0 that reads as a cut-off below every mode",
    ("up_to_frequency", "f_max"):
        "nothing speaks of its NaN; it would keep no mode and be refused as a cut-off below the first mode, "
        "naming a frequency the caller never gave",
    ("mean_velocity", "z"):
        "a NaN height, and one of +inf (where no profile's speed is finite), would return None, the answer for a "
        "height below the profile's lowest one; -inf lies below it and keeps that answer",
    ("intensity", "z"):
        "a NaN height returns None, the answer for a height where the intensity has no value",
    ("velocity_pressure", "z"):
        "as mean_velocity: a NaN or +inf height would return None, the answer for a height below the profile",
    ("coeffs_at", "alpha"):
        "a NaN incidence reads the table's end coefficients, the answer for an incidence beyond the table",
    ("StochasticWindField", "direction"):
        "nothing speaks of the mean-wind direction's numbers: a non-finite component turns every separation "
        "across the wind, hence every coherence and the synthesised histories, into NaN with no word of why",
    ("cross_spectral_velocity", "direction"):
        "as StochasticWindField: a non-finite direction would fill the matrix's coherences with NaN",
    ("buffeting_force_psd", "direction"):
        "as StochasticWindField: a non-finite direction would fill the force cross-spectrum with NaN",
    ("max_rel_error_u", "floor"):
        "a NaN floor admits no target, so the check reports 0, a perfect match, for any histories",
    ("max_rel_error_w", "floor"):
        "a NaN floor admits no target, so the check reports 0, a perfect match, for any histories",
    ("stress", "eps"):
        "strains of any size have their meaning, NaN none: it reads as 0 on the concrete laws and as the "
        "compressive yield stress on the steel ones",
    ("tangent", "eps"):
        "strains of any size have their meaning, NaN none: it reads as 0, or as the elastic modulus",
    ("gas_temperature_c", "t_min"):
        "a NaN time counts as time 0 and reads 20 °C, the start of every fire",
    ("edge_bc", "t_min"):
        "a NaN time counts as time 0: the gas edge would be at the fire's start temperature",
    ("combine_directional_30pct", "per_direction"):
        "a NaN response makes every candidate NaN and each is skipped, leaving 0.0, a combination of no "
        "response",
    ("set_concrete_rectangle", "b"): (
        "a NaN or infinite width would surface at the queries as a malformed concrete fibre the caller never "
        "drew; refused here, naming the width (a negative one is still taken as given)"
    ),
    ("set_concrete_rectangle", "h"): "as b: a non-finite depth would be blamed on a fibre of the grid",
    ("wind_frame", "ex"): (
        "an infinite axis component gives the incidence its limit but the drag and lift directions NaN, a "
        "frame that is neither the limit nor visibly undefined; a NaN one is refused with it"
    ),
    ("wind_frame", "oy"): "as ex: an infinite local axis component mixes limits with NaN directions",
    ("wind_frame", "oz"): "as ex: an infinite local axis component mixes limits with NaN directions",
    ("periodogram", "dt"): (
        "a step that is not a finite number > 0 has no frequencies: the periodogram would be the empty list of "
        "no samples, an answer a caller cannot tell from a real one"
    ),
    ("strain_energy_damping", "contributions"): (
        "a strain energy is >= 0: a negative one weighs its ratio against the others, a composite damping "
        "(0.005 of 0.05 and 0.02) that reads as real; NaN and inf come back as NaN"
    ),
}
