"""Why each numeric domain of the model, static-solve, results, report, export and traffic entry
points stays: a number whose meaning no written rule gives for a bad value, where taking it would
hand the caller a misleading answer. Read by test_declared_domains_reviewed.py."""

REVIEWED = {
    ("Combination", "terms"): (
        "no rule gives a NaN or infinite factor a meaning; every combined value would read NaN or inf as "
        "if the combination had been evaluated (kept: combination factors are refused)"
    ),
    ("Envelope", "terms"): (
        "no rule gives a NaN or infinite cfmin/cfmax a meaning; a NaN factor never wins an extreme, so the "
        "envelope would silently drop its term, and an infinite one makes every extreme infinite"
    ),
    ("combine", "terms"): (
        "no rule gives a NaN or infinite coefficient a meaning; every value of the combined record would "
        "read NaN or inf as a result (kept: combination factors are refused)"
    ),
    ("envelope", "combos"): (
        "each combination of Results.envelope is Results.combine's: a NaN or infinite coefficient would make "
        "its extremes NaN or inf as if it had been enveloped (kept: combination factors are refused)"
    ),
    ("generalized_stress_at", "coeffs"): (
        "kept: non-finite weights of a generalized stress are refused; the weighted sum would read NaN or "
        "inf as the stress at the section"
    ),
    ("generalized_stress_at", "constant"): (
        "kept with the weights: a NaN or infinite constant makes the generalized stress NaN or inf as if it "
        "had been evaluated"
    ),
    ("add_tendon_loads", "length"): (
        "kept: a length that drops the tendon's load is refused; a NaN length passes the host-length test "
        "and makes the balancing load NaN, stored into the case as a load"
    ),
    ("add_cable_trace_loads", "length"): (
        "kept with add_tendon_loads: a NaN or infinite host length places the deviation loads nowhere, "
        "stored into the case as loads"
    ),
    ("courbon_coefficient", "beam_x"): (
        "the rule answers a spread that is not > 0 (NaN included) with the plain share 1/n; a NaN or "
        "infinite offset makes the spread NaN, so the answer 1/n could not be told from a real one"
    ),
    ("bc_convoy", "front_axle_distance"): (
        "the rule reads a NaN distance as the default 10.5 m, a convoy a caller cannot tell from the one "
        "asked for; an infinite distance keeps its meaning"
    ),
    ("coef_majoration_dynamique", "span_l"): (
        "a span is >= 0: a negative one takes the first term past its 0.4 (a pole at -5 m) or the factor below "
        "1, an amplification that reads as real; NaN and +inf keep theirs (NaN, the formula's limit)"
    ),
    ("coef_majoration_dynamique", "dead_g"): (
        "a dead weight is >= 0: a negative one takes the live-load term past its 0.6 or below 0, a factor "
        "that reads as real; NaN and +inf keep theirs (NaN, the formula's limit)"
    ),
    ("al_magnitude", "loaded_length"): (
        "a loaded length is a sum of zone lengths, >= 0: below 0 the law gives an upward load (-4.27 t/m2 at "
        "-20 m) and meets its pole at -12 m; NaN comes back as NaN, +inf as the law's limit 0.23"
    ),
    **{("lm2", name): (
        "the axle goes to the best position for the sign of each extreme as a downward load: a negative load or "
        "factor relieves the extremes it enters; NaN and inf come back in them"
    ) for name in ("qak", "beta_q")},
    ("lm4", "qfk"): (
        "the crowd load goes on the zones of its sign as a downward load: a negative one relieves the extremes "
        "it enters; NaN and inf come back in them"
    ),
    ("coef_majoration_dynamique", "live_s"): (
        "the rule leaves the last term out for a NaN S as for S <= 0, an ordinary-looking amplification; "
        "a negative or infinite S keeps its meaning"
    ),
    ("at", "x"): (
        "ScatteredInfluenceSurface.at reads a NaN point as outside the hull, 0.0 as a real ordinate gives; "
        "an infinite coordinate keeps its meaning (outside, 0.0)"
    ),
    ("at", "y"): "as x: a NaN coordinate would read 0.0, an ordinary-looking ordinate",
    ("at_within_deck", "x"): "a NaN point reads None, as a point off the deck does",
    ("at_within_deck", "y"): "a NaN point reads None, as a point off the deck does",
    ("at_within_deck", "max_edge"): (
        "a NaN max_edge answers None everywhere, as if no point were on the deck; an infinite one keeps its "
        "meaning (every triangle admitted)"
    ),
    ("udl_outside", "lo"): (
        "the rule reads a NaN bound as no limit on its side, so the whole line is loaded and the other side "
        "again, above the load on the whole favourable zone; an infinite bound keeps its meaning"
    ),
    ("udl_outside", "hi"): "as lo: a NaN bound counts the whole line and the other side again",
    ("place_pattern", "wheels"): (
        "a wheel whose dx or dy is not finite stands on the deck at no reference position, so the scan reads "
        "the pattern without it, an extreme a caller cannot tell from the whole pattern's"
    ),
    ("convoy", "wheels"): "as place_pattern: a wheel at a non-finite dx or dy drops out of both senses' scans",
    ("lm1_lane_loads_from_alphas", "alphas"): (
        "a negative factor turns the lane's tandem or line load upward, relieving every placement the loads "
        "enter; NaN and infinite factors come back as NaN or infinite loads"
    ),
    ("lm1_lane_loads_from_alphas", "lane_widths"): (
        "a negative width turns the lane's line load upward (27 kN/m becomes -27 kN/m); NaN and infinite "
        "widths come back as NaN or infinite loads"
    ),
    ("lm1_lane_loads_from_alphas", "udl_density_correction"): (
        "a negative width factor turns every lane's line load upward; NaN and infinity come back in the loads"
    ),
    ("moving_convoy_force", "path"): (
        "no rule speaks of a non-finite station; a NaN s passes the ascending test and puts the station "
        "nowhere, so its loads silently vanish from the history"
    ),
    ("moving_convoy_force", "speed"): (
        "no rule speaks of a non-finite speed; it puts every axle off the path, a zero history a caller "
        "cannot tell from a convoy beside the deck (0 and negative speeds keep their meaning)"
    ),
    ("moving_convoy_force", "r0"): "as speed: a non-finite start puts every axle off the path, a zero history",
    ("moving_convoy_force", "dt"): (
        "as speed: a non-finite step puts the convoy off the path from the second row on, a zero history"
    ),
    ("hslm_resonance_sweep", "path"): (
        "no rule speaks of a non-finite station; a NaN s passes the ascending test and puts the station "
        "nowhere, so the peaks would miss its loads"
    ),
    ("hslm_resonance_sweep", "rayleigh"): (
        "the damping pair is the time integration's (C = a M + b K), whose rule gives no meaning to a "
        "non-finite factor; an infinite one would make the effective matrix of every crossing singular"
    ),
    ("hslm_resonance_sweep", "r0"): (
        "no rule speaks of a non-finite start; it keeps the train off the path, so every peak would read 0"
    ),
    **{("lm1", name): (
        "the UDL goes on the zones of its sign and the tandem at its best position as downward loads: a "
        "negative load or factor relieves the extremes it enters; NaN and inf come back in them"
    ) for name in ("qk", "alpha_q", "qk_axle", "alpha_q_axle")},
}
