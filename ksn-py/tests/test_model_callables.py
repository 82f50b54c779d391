"""The callables of `Model`, `LoadCase` and `SupportYieldCap` walked against one table: text
signature, the first line of the docstring where it is fixed, and the use each takes of the
model it works on."""

import pytest

import kestrane

EXCL, SHARED, HANDLE = "exclusive", "shared", "through the handle"

# (name, text signature, first docstring line or None, model use, sample arguments)
MODEL_METHODS = [
    ("add_node", "add_node($self, x, y, z)", None, EXCL, (0, 0, 0)),
    ("add_material", "add_material($self, E, nu=0.2, rho=None, g_dyn=9.81, alpha_temp=None, name=None)", None,
     EXCL, (1.0,)),
    ("add_section", "add_section($self, sx=0.0, sy=None, sz=None, ix=0.0, iy=0.0, iz=0.0, ipol=None, vy=None, "
     "wy=None, vz=None, wz=None, name=None)", None, EXCL, ()),
    ("add_section_var_lin", "add_section_var_lin($self, origin, extremity, axis, name=None)", None, EXCL,
     ({}, {}, "y")),
    ("add_section_var_para", "add_section_var_para($self, origin, mid, extremity, name=None)", None, EXCL,
     ({}, {}, {})),
    ("add_warping_section", "add_warping_section($self, section, iw, beta_x=0.0)", None, EXCL, (1, 1.0)),
    ("add_bar", "add_bar($self, n1, n2, section, material, beta=0.0, ry_or=False, rz_or=False, ry_ex=False, "
     "rz_ex=False, ecc_or=None, ecc_ex=None)", None, EXCL, (1, 2, 1, 1)),
    ("add_fiber_bar", "add_fiber_bar($self, bar, fibers, laws, points=5)", None, EXCL, (1, [], [])),
    ("model_fingerprint", "model_fingerprint($self)", None, SHARED, ()),
    ("support", "support($self, node, dofs, rot_alpha=None)", None, EXCL, (1, "dx")),
    ("elastic_support", "elastic_support($self, node, kx=None, ky=None, kz=None, krx=None, kry=None, krz=None, "
     "rot_alpha=None)", None, EXCL, (1,)),
    ("elastic_full_support", "elastic_full_support($self, node, k, rot_alpha=None)", None, EXCL, (1, [0.0] * 21)),
    ("unilateral_support", "unilateral_support($self, node, dofs, sign=1.0)", None, EXCL, (1, "dz")),
    ("soil_spring", 'soil_spring($self, node, dof="dz", f_lo=0.0, f_hi=...)', None, EXCL, (1,)),
    ("bar_soil", "bar_soil($self, bar, kfx=0.0, kfy=0.0, kfz=0.0, kmx=0.0)", None, EXCL, (1,)),
    ("bar_soil_zones", "bar_soil_zones($self, bar, zones)", None, EXCL, (1, [])),
    ("bar_soil_plastic", 'bar_soil_plastic($self, bar, axis="fz", p_lim=0.0, pos=True, neg=True)', None, EXCL,
     (1,)),
    ("load_case", "load_case($self, name=None)", "Create a load case and return a handle to add loads to it.",
     HANDLE, ()),
    ("solve", "solve($self)", "Run the linear-static analysis (factor once, solve all cases).", SHARED, ()),
    ("solve_uplift", "solve_uplift($self)",
     "Static analysis with **DECOL unilateral supports** resolved by active-set iteration (Phase 4 uplift).",
     SHARED, ()),
    ("solve_uplift_capped", "solve_uplift_capped($self, cap=None)", None, SHARED, ()),
    ("solve_uplift_plastic", "solve_uplift_plastic($self, caps)", None, SHARED, ([],)),
    ("solve_uplift_plastic_capped", "solve_uplift_plastic_capped($self, caps, cap=None)", None, SHARED, ([],)),
    ("solve_plastic_soil", "solve_plastic_soil($self)",
     "Static analysis with **nonlinear Winkler soil** (no-tension / capped springs registered via", SHARED, ()),
    ("solve_plastic_soil_capped", "solve_plastic_soil_capped($self, cap=None)", None, SHARED, ()),
    ("solve_plastic_soil_bars", "solve_plastic_soil_bars($self)", None, SHARED, ()),
    ("solve_plastic_soil_bars_capped", "solve_plastic_soil_bars_capped($self, cap=None)", None, SHARED, ()),
]

LOAD_CASE_METHODS = [
    ("nodal_force", "nodal_force($self, node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0)",
     "Add a nodal force/moment (global frame) to this case.", (1,)),
    ("bar_uniform", "bar_uniform($self, bar, wx=0.0, wy=0.0, wz=0.0, local=False, projected=False)",
     "Add a uniformly-distributed load (force per unit length) on a bar. `local` ⇒ local bar frame;", (1,)),
    ("bar_linear", "bar_linear($self, bar, wx1=0.0, wy1=0.0, wz1=0.0, wx2=0.0, wy2=0.0, wz2=0.0, local=False, "
     "projected=False, x1=0.0, x2=1.0)",
     "Add a linearly-varying distributed load on a bar, value `(wx1,wy1,wz1)` at `x1` → `(wx2,wy2,wz2)` at",
     (1,)),
    ("bar_parabolic", "bar_parabolic($self, bar, wx0=0.0, wy0=0.0, wz0=0.0, wxm=0.0, wym=0.0, wzm=0.0, wx1=0.0, "
     "wy1=0.0, wz1=0.0, local=False, projected=False)",
     "Add a parabolically-varying distributed load on a bar: origin `(wx0,wy0,wz0)` at ξ=0, midspan", (1,)),
    ("bar_concentrated", "bar_concentrated($self, bar, at, fx=0.0, fy=0.0, fz=0.0, local=False, projected=False)",
     "Add a concentrated force on a bar at relative position `at∈[0,1]` (global frame unless `local`/", (1, 0.5)),
    ("thermal", "thermal($self, bar, dt=0.0, gy=0.0, gz=0.0)",
     "Add a thermal load on a bar: uniform `dt` and through-section gradients `gy=dT/dy`, `gz=dT/dz`.", (1,)),
    ("self_weight", "self_weight($self, gx=0.0, gy=0.0, gz=...)",
     "Add self-weight over all bars with gravity vector `(gx, gy, gz)` (default `(0,0,-9.81)`).", ()),
    ("support_disp", "support_disp($self, node, dx=None, dy=None, dz=None, rx=None, ry=None, rz=None)",
     "Add an imposed support displacement (settlement) at a node; `None`/omit ⇒ DOF not prescribed.", (1,)),
    ("imposed_strain", "imposed_strain($self, bar, eps_x=0.0, kappa_x=0.0, kappa_y=0.0, kappa_z=0.0)",
     "Add a uniform imposed strain (DEFOR UNI) on a bar: axial `eps_x`, twist `kappa_x`, curvatures", (1,)),
    ("imposed_strain_linear", "imposed_strain_linear($self, bar, x1, x2, e1, e2)",
     "Add a linearly-varying imposed strain (DEFOR LIN) on a bar over the relative segment `[x1,x2]`,",
     (1, 0.0, 1.0, [0.0] * 4, [0.0] * 4)),
    ("imposed_strain_parabolic", "imposed_strain_parabolic($self, bar, e0, emid, e1)",
     "Add a parabolically-varying imposed strain on a bar over the whole span: generalized strain",
     (1, [0.0] * 4, [0.0] * 4, [0.0] * 4)),
    ("dislocation", "dislocation($self, bar, at, jump)",
     "Add a concentrated dislocation (DEFOR CON) at relative abscissa `at` on a bar: relative jump",
     (1, 0.5, [0.0] * 4)),
    ("shear_dislocation", "shear_dislocation($self, bar, at, vy=0.0, vz=0.0)",
     "Add a transverse (shear) dislocation (DEFOR DY/DZ) on a bar: a relative transverse slip `vy`",
     (1, 0.5)),
    ("add_tendon_loads", "add_tendon_loads($self, tendon, length)",
     "Apply a parabolic **tendon**'s equivalent load-balancing loads to this case (`length` = the", None),
    ("add_cable_trace_loads", "add_cable_trace_loads($self, trace, length)",
     "Apply a curvilinear **cable trace**'s equivalent concentrated deviation loads to this case.", None),
]


class Reenter:
    """A number whose conversion first runs `action` and keeps what it raised."""

    def __init__(self, action):
        self.action = action
        self.error = None

    def __float__(self):
        try:
            self.action()
        except BaseException as e:  # noqa: B036 - the inner failure is what the test inspects
            self.error = e
        return 1.0


def signature_of(cls, name):
    return name + getattr(cls, name).__text_signature__


def first_doc_line(cls, name):
    return getattr(cls, name).__doc__.splitlines()[0]


@pytest.mark.parametrize("cls, rows", [(kestrane.Model, MODEL_METHODS), (kestrane.LoadCase, LOAD_CASE_METHODS)])
def test_signatures_and_docstrings(cls, rows):
    for row in rows:
        name, signature, doc = row[0], row[1], row[2]
        assert signature_of(cls, name) == signature
        if doc is not None:
            assert first_doc_line(cls, name) == doc, name


def test_load_case_class_and_getter_docs():
    assert kestrane.Model.load_case.__doc__ == "Create a load case and return a handle to add loads to it."
    assert kestrane.LoadCase.__doc__ == "A handle to a load case (`kestrane.LoadCase`), used to attach loads."
    assert kestrane.LoadCase.id.__doc__.startswith(
        'User id of this case (referenced by reglage `("case", id, ...)` unknowns,')
    # 15 load methods and one getter, nothing else of its own.
    own = {n for n in vars(kestrane.LoadCase) if not n.startswith("__")}
    assert own == {row[0] for row in LOAD_CASE_METHODS} | {"id"}


def test_support_yield_cap_signature_and_getters():
    C = kestrane.SupportYieldCap
    assert C.__text_signature__ == "(node, dof, f_y)"
    assert C.node.__doc__ is None
    assert C.dof.__doc__ == "The capped SPATIALE DOF index (0..5)."
    assert C.f_y.__doc__ == "Yield force `F_y > 0` (the reaction is confined to `[−F_y, +F_y]`)."
    assert C.__module__ == "kestrane"


def held_call(call):
    """Runs `call` while the model of the outer `add_node` is held exclusively; returns
    what it raised."""
    m = kestrane.Model()
    case = m.load_case()
    x = Reenter(lambda: call(m, case))
    m.add_node(x, 0, 0)
    return x.error


@pytest.mark.parametrize("row", MODEL_METHODS, ids=[r[0] for r in MODEL_METHODS])
def test_each_model_method_takes_its_receiver_as_the_table_says(row):
    name, _, _, use, args = row
    error = held_call(lambda m, case: getattr(m, name)(*args))
    if use == HANDLE:
        assert not isinstance(error, Exception)
        assert str(error) == "Already borrowed: PyBorrowMutError"
    else:
        assert type(error) is RuntimeError
        assert str(error) == ("Already borrowed" if use == EXCL else "Already mutably borrowed")


@pytest.mark.parametrize("row", LOAD_CASE_METHODS[:-2], ids=[r[0] for r in LOAD_CASE_METHODS[:-2]])
def test_each_load_method_takes_its_model_through_the_handle(row):
    name, args = row[0], row[3]
    error = held_call(lambda m, case: getattr(case, name)(*args))
    assert not isinstance(error, Exception)
    assert str(error) == "Already borrowed: PyBorrowMutError"


@pytest.mark.parametrize(
    "call, text",
    [
        # Exclusive receiver: the binding error comes before the receiver's use.
        (lambda m, case: m.add_node(1, 2, 3, 4), "Model.add_node() takes 3 positional arguments but 4 were given"),
        (lambda m, case: m.add_node(), "Model.add_node() missing 3 required positional arguments: 'x', 'y', and 'z'"),
        # Shared receiver.
        (lambda m, case: m.solve_uplift_capped(1, 2),
         "Model.solve_uplift_capped() takes from 0 to 1 positional arguments but 2 were given"),
        (lambda m, case: m.solve_uplift_plastic(cap=1), "Model.solve_uplift_plastic() got an unexpected keyword "
                                                          "argument 'cap'"),
        # The model taken through the handle, after the conversions.
        (lambda m, case: m.load_case(name=5), "'int' object is not an instance of 'str'"),
        (lambda m, case: case.nodal_force("a"), "'str' object cannot be interpreted as an integer"),
    ],
)
def test_binding_and_conversion_errors_come_before_the_model_is_taken(call, text):
    error = held_call(call)
    assert type(error) is TypeError
    assert str(error) == text


def test_a_receiver_in_use_is_refused_before_any_conversion():
    error = held_call(lambda m, case: m.add_node("x", 0, 0))
    assert type(error) is RuntimeError and str(error) == "Already borrowed"


def test_calls_on_a_model_held_shared_by_a_solve():
    m = kestrane.Model()
    seen = {}

    class Cap:
        """An iteration cap whose conversion calls back into the model being solved."""

        def __index__(self):
            seen["fingerprint"] = m.model_fingerprint()
            for name, call in (("add_node", lambda: m.add_node(0, 0, 0)), ("load_case", lambda: m.load_case())):
                try:
                    call()
                except BaseException as e:  # noqa: B036 - the inner failure is what the test inspects
                    seen[name] = e
            return 5

    # The empty model then fails to solve; the conversion ran with the model held shared.
    with pytest.raises(ValueError):
        m.solve_uplift_capped(Cap())
    assert seen["fingerprint"] == m.model_fingerprint()
    assert type(seen["add_node"]) is RuntimeError and str(seen["add_node"]) == "Already borrowed"
    assert str(seen["load_case"]) == "Already borrowed: PyBorrowMutError"
    # Nothing was added and every use was given back.
    assert m.add_node(0, 0, 0) == 1 and m.load_case().id == 1
