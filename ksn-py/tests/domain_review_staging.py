"""Review of every number domain that stays declared on an entry point of the nonlinear, cable,
staged-construction, prestress and concrete-law calls: (callable, parameter) as the refusal
names them, and why the value is refused at the call rather than left to the engine."""

REVIEWED = {
    ("add_stress", "coeffs"): (
        "no Part gives a meaning to a non-finite coefficient; it would turn the state's targets into NaN "
        "for good, and every later creep() of that state would read NaN with no way back"
    ),
    ("add_stress", "dsigma"): (
        "no Part gives a meaning to a non-finite stress increment; as a coefficient, it would poison the "
        "mutable state for every later advance() and creep()"
    ),
    ("alpha", "x"): (
        "PassageProfile.alpha walks the segments to the first one past x: a NaN abscissa reaches none and "
        "would read as the total deviation over the whole profile, an angle a caller cannot tell from a real "
        "one (an infinite abscissa keeps its meaning, the total)"
    ),
    ("friction_force", "mu"): (
        "the loss formula holds only for a coefficient >= 0: a negative one makes friction add force, a "
        "result above the jacking force that reads as a real one; NaN passes and comes back as NaN"
    ),
    ("friction_force", "k"): (
        "as mu: a negative wobble coefficient makes the force grow along the tendon; NaN comes back as NaN"
    ),
    ("arrhenius_equiv_age", "profile"): (
        "a NaN duration would count as none and the sum would read as a real equivalent age, so it is held "
        "not NaN; a temperature at or below absolute zero passes the factor's pole (1.85e70 days at -300) or "
        "reads as an infinitely hot cure at -inf, so it is held above -273; a NaN temperature gives a NaN age"
    ),
    ("equivalent_maturity", "theta_max"): (
        "a temperature at or below absolute zero does not exist, yet the power would give it a tiny maturity "
        "that reads as a real one; NaN comes back as NaN and +inf as the power's limit"
    ),
    ("elastic_shortening_loss", "ep"): (
        "a negative steel modulus turns the loss into a gain of the same size, a number that reads as real; "
        "NaN passes and comes back as NaN"
    ),
    ("thermal_prestress_loss", "ep"): (
        "as elastic_shortening_loss: a negative steel modulus flips the loss's sign where only dtheta may "
        "(a cooling); NaN comes back as NaN"
    ),
    ("deferred_loss", "ep"): (
        "as elastic_shortening_loss: a negative steel modulus flips the shrinkage and creep terms into gains; "
        "NaN comes back as NaN"
    ),
    ("deferred_loss", "phi_creep"): (
        "a creep coefficient is >= 0 (creep only adds strain): a negative one turns the creep loss into a gain "
        "that reads as real; NaN comes back as NaN"
    ),
    ("CableTrace", "points"): (
        "a vertex coordinate that is not finite turns the segments beside it into directions mixing NaN with "
        "finite components, deviation loads a caller cannot tell from real ones"
    ),
}
