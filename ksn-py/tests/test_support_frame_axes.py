"""Which axes each result reads a node's components in, at a node whose support frame is turned
(`rot_alpha`): a guide at 30° in plan that blocks its own y, z and x rotation. In global axes
the guided node's motion turned into the frame has those three components zero and its reaction
the other three; in the frame the result's own components are zero there."""

import math

import pytest

import kestrane
import test_wind_spectral

ALPHA = math.radians(30.0)
C, S = math.cos(ALPHA), math.sin(ALPHA)
L, Z = 4.0, 10.0
DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")
# The frame's blocked components, and those a reaction has none of.
BLOCKED, FREE = (1, 2, 3), (0, 4, 5)
GUIDE = 3


def guided_beam(loaded=True, alpha=ALPHA, blocked="dy dz rx"):
    """Two 4 m bars along X at z = 10, clamped at node 1, node 3 on the turned guide; node 3
    pushed back along X and node 2 pulled down and sideways."""
    m = kestrane.Model()
    m.add_material(2.1e11, nu=0.3, rho=7850.0)
    m.add_section(sx=0.01, ix=2e-5, iy=1e-5, iz=3e-5)
    for i in range(3):
        m.add_node(L * i, 0.0, Z)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(GUIDE, blocked, rot_alpha=alpha)
    if loaded:
        lc = m.load_case()
        lc.nodal_force(GUIDE, fx=-1e3)
        lc.nodal_force(2, fz=-1e3, fy=300.0)
    return m


def to_frame(v):
    """Sᵀ v for the six values of the guided node."""
    def turn(x, y):
        return C * x + S * y, -S * x + C * y

    (ux, uy), (rx, ry) = turn(v[0], v[1]), turn(v[3], v[4])
    return [ux, uy, v[2], rx, ry, v[5]]


def axes(v, zero):
    """"global" or "frame": where the components `zero` of the node's six values vanish."""
    scale = max(abs(x) for x in v)
    assert scale > 0.0
    in_frame = max(abs(v[i]) for i in zero) <= 1e-9 * scale
    in_global = max(abs(x) for i, x in enumerate(to_frame(v)) if i in zero) <= 1e-9 * scale
    assert in_frame != in_global, v
    return "frame" if in_frame else "global"


def at_guide(full):
    return list(full[6 * (GUIDE - 1): 6 * GUIDE])


def staged():
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, GUIDE])
    loads = kestrane.PhaseLoads()
    loads.nodal_force(GUIDE, fx=-1e3)
    loads.nodal_force(2, fz=-1e3, fy=300.0)
    tl.charg(loads)
    tl.etat("loaded")
    return guided_beam(False).solve_phasage(kestrane.Concrete("ec2", 40.0), 28.0, tl).results()


def node_envelope(m, family):
    env = kestrane.Envelope(1, "env", [("case", 1, 1.0, 1.0)], f"{family}:dz")
    return list(m.solve().eval_node_envelope(env).at(GUIDE)[1])


def stayed(m):
    """Cable statics of the beam with a stay from node 2 to an anchor above and aside."""
    anchor = m.add_node(0.0, 2.0, 20.0)
    m.support(anchor, "dx dy dz rx ry rz")
    m.add_cable_element(2, anchor, 10.9, 1e8)
    return m.solve_cable_static()


def reactions(results):
    return [results.reaction(GUIDE, d) for d in DOFS]


def wind_aero():
    section = kestrane.aero_section_table(2.0, [(0.0, 1.5, 0.0, 0.5, 0.0, 1.0, 0.0)])
    return kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.0), (0.0, 1.0, 0.0), default_aero=section)


def magnitudes(v):
    """An RMS or a peak per component, signed as the guide moves: along x' = (cos, sin) for the
    translations and about it for the rotations, (-sin, cos) of a rotation about y'."""
    return [v[0], v[1], v[2], -v[3], v[4], v[5]]


def spectral(m, read):
    r = m.spectral_buffeting(m.modal_analysis(), test_wind_spectral.field(), wind_aero(), 0.01)
    return [read(r, k) for k in range(6)]


def temporal(m, read):
    options = kestrane.TemporalWindOptions(2.0, 16, 0.1, 0.0, "average")
    r = m.temporal_wind(test_wind_spectral.field(), wind_aero(), 3, 0.05, 100, options)
    return [read(r, k) for k in range(6)]


def modal_history(m):
    modes = m.modal_analysis()
    force = [[0.0] * 18 for _ in range(5)]
    for row in force[1:]:
        row[6 * (GUIDE - 1)] = 100.0
    return at_guide(modes.time_history_modal(0.01, force, [0.02] * modes.n_modes())[0][-1])


def direct_history(m):
    """The guided node's free DOFs of `time_history`, the frame's blocked ones put back as zeros."""
    u = m.time_history(0.01, m.harmonic_force(GUIDE, 0, 100.0, 10.0, 0.01, 5))[0][-1]
    # Node 2's six DOFs come first, then the guide's dx, ry, rz.
    return [u[6], 0.0, 0.0, 0.0, u[7], u[8]]


def fire(m):
    """The beam with its first bar a steel box of 0.2 m and 10 mm walls at 300 °C, its fibres
    the walls' strips."""
    steel = kestrane.steel_fire_structural(2.1e11, 355e6)
    strips = [(y, z, 0.02 * 0.01) for k in range(-4, 5) for y, z in ((0.095, 0.02 * k), (-0.095, 0.02 * k),
                                                                   (0.02 * k, 0.095), (0.02 * k, -0.095))]
    speck = kestrane.fiber_mesh([(-5e-4, -5e-4), (5e-4, -5e-4), (5e-4, 5e-4), (-5e-4, 5e-4)], [(0.0, 0.0)], 0.0)
    nothing = kestrane.fire_material("siliceous", 1.5, 2400.0, 1.0, 1.0)
    rebar = [kestrane.rebar_fiber(y, z, a, steel, 300.0) for y, z, a in strips]
    return kestrane.fire_solve(m, [kestrane.fire_bar(1, speck, nothing, [300.0], rebar)])


SPECTRUM = kestrane.Spectrum.table([(0.0, 1.0), (10.0, 1.0)])

# (result, reader of the guided node's six values, components zero in its own axes, axes read)
CASES = [
    ("Results.node_disp", lambda m: [m.solve().node_disp(GUIDE, d) for d in DOFS], BLOCKED, "global"),
    ("Results.reaction", lambda m: [m.solve().reaction(GUIDE, d) for d in DOFS], FREE, "global"),
    ("StoredResults.node_disp_at",
     lambda m: [kestrane.results_from_json(m.results_to_json(m.solve())).node_disp_at(0, GUIDE, d) for d in DOFS],
     BLOCKED, "global"),
    ("Results.envelope", lambda m: [m.solve().envelope([[(0, 1.0)]]).node_disp(GUIDE, d, 1) for d in DOFS],
     BLOCKED, "global"),
    ("NodeEnvelope depla", lambda m: node_envelope(m, "depla"), BLOCKED, "global"),
    ("NodeEnvelope reaction", lambda m: node_envelope(m, "reaction"), FREE, "global"),
    ("second order node_disp", lambda m: [m.solve_second_order().results().node_disp(GUIDE, d) for d in DOFS],
     BLOCKED, "global"),
    ("CableStaticResults.u_full", lambda m: at_guide(stayed(m).u_full()), BLOCKED, "global"),
    ("CableStaticResults reaction", lambda m: reactions(stayed(m).results()), FREE, "global"),
    ("staged node_disp", lambda m: [staged().node_disp(GUIDE, d) for d in DOFS], BLOCKED, "global"),
    ("staged reaction", lambda m: [staged().reaction(GUIDE, d) for d in DOFS], FREE, "global"),
    ("FireResult.node_disp", lambda m: [fire(m).node_disp(GUIDE, d) for d in DOFS], BLOCKED, "global"),
    ("FireResult.reaction", lambda m: [fire(m).reaction(GUIDE, d) for d in DOFS], FREE, "global"),
    ("influence_line displacement",
     lambda m: [m.influence_line("displacement", [2], load_comp=1, node=GUIDE, comp=k).il_at(L) for k in range(6)],
     BLOCKED, "global"),
    ("influence_line reaction",
     lambda m: [m.influence_line("reaction", [2], load_comp=1, node=GUIDE, comp=k).il_at(L) for k in range(6)],
     FREE, "global"),
    ("WindSpectralResult.mean_at", lambda m: spectral(m, lambda r, k: r.mean_at(GUIDE, k)), BLOCKED, "global"),
    ("WindSpectralResult.rms_at", lambda m: magnitudes(spectral(m, lambda r, k: r.rms_at(GUIDE, k))), BLOCKED,
     "global"),
    ("WindSpectralResult.peak_at", lambda m: magnitudes(spectral(m, lambda r, k: r.peak_at(GUIDE, k))), BLOCKED,
     "global"),
    ("WindTimeResult.mean_at", lambda m: temporal(m, lambda r, k: r.mean_at(GUIDE, k)), BLOCKED, "global"),
    ("WindTimeResult.rms_at", lambda m: magnitudes(temporal(m, lambda r, k: r.rms_at(GUIDE, k))), BLOCKED,
     "global"),
    ("ModalResult.mode_shape", lambda m: at_guide(m.modal_analysis().mode_shape(0)), BLOCKED, "frame"),
    ("ModalResult.response_spectrum",
     lambda m: at_guide(m.modal_analysis().response_spectrum(1, SPECTRUM)[2]), BLOCKED, "frame"),
    ("ModalResult.time_history_modal", modal_history, BLOCKED, "frame"),
    ("BucklingMode.shape", lambda m: at_guide(m.buckling_modes()[0].shape), BLOCKED, "frame"),
]


@pytest.mark.parametrize("name, read, zero, expected", CASES, ids=[c[0] for c in CASES])
def test_each_result_reads_the_axes_its_docstring_names(name, read, zero, expected):
    assert axes(read(guided_beam()), zero) == expected


def test_time_histories_and_their_forces_run_along_the_support_frame():
    m = guided_beam()
    # A force along the frame's blocked y has no DOF to act on; along its x it drives the guide.
    with pytest.raises(ValueError) as e:
        m.harmonic_force(GUIDE, 1, 100.0, 10.0, 0.01, 2)
    assert "DOF (node 3, comp 1) is blocked" in str(e.value)
    assert axes(direct_history(m), BLOCKED) == "frame"


def test_wind_extremes_are_the_mean_and_the_fluctuation_in_one_set_of_axes():
    """The guide moves only along its frame's x: in global axes its dy is tan 30° of its dx, in
    the mean, the RMS and the extremes alike."""
    m = guided_beam()
    r = m.spectral_buffeting(m.modal_analysis(), test_wind_spectral.field(), wind_aero(), 0.01)
    tan = S / C
    assert r.mean_at(GUIDE, 1) == pytest.approx(tan * r.mean_at(GUIDE, 0), rel=1e-9)
    assert r.rms_at(GUIDE, 1) == pytest.approx(tan * abs(r.rms_at(GUIDE, 0)), rel=1e-9)
    lo, hi = r.extremes_at(GUIDE, 1)
    lo_x, hi_x = r.extremes_at(GUIDE, 0)
    assert (lo, hi) == pytest.approx(sorted((tan * lo_x, tan * hi_x)), rel=1e-9)


@pytest.mark.parametrize("run", [spectral, temporal], ids=["spectral", "temporal"])
def test_a_guide_turned_a_quarter_turn_answers_as_the_same_guide_in_global_axes(run):
    """A frame at 90° whose y, z and x rotation are blocked holds global X, Z and the rotation
    about Y: the wind on the bar ending there acts on the guide's free DOFs either way."""
    turned = guided_beam(alpha=math.pi / 2)
    plain = guided_beam(alpha=None, blocked="dx dz ry")
    for read in (lambda r, k: r.mean_at(GUIDE, k), lambda r, k: r.rms_at(GUIDE, k),
                 lambda r, k: r.mean_at(2, k), lambda r, k: r.rms_at(2, k)):
        a, b = run(turned, read), run(plain, read)
        assert a == pytest.approx(b, rel=1e-7, abs=1e-12 * max(map(abs, b)))


@pytest.mark.parametrize("run", [
    lambda m: m.solve_material_nl(),
    lambda m: m.solve_nonlinear(),
    lambda m: m.arc_length_trace(1e-4, max_steps=3),
    lambda m: m.ruin_load(lambda_max=10.0),
], ids=["material_nl", "nonlinear", "arc_length_trace", "ruin_load"])
def test_the_analyses_whose_results_say_global_only_refuse_a_turned_frame(run):
    with pytest.raises(ValueError) as e:
        run(guided_beam())
    assert "support at node 3: ROT support frame (rot_alpha)" in str(e.value)
