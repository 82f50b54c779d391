"""Type objects and instances: names, docstrings, what the types refuse, slots, and the
reference an instance holds on its type."""

import gc
import sys
import weakref

import pytest

import kestrane
import ksn_py_probe as probe
from all_names import ALL_NAMES, CONSTANTS


def test_model_text_signature_and_doc():
    assert kestrane.Model.__text_signature__ == '(option="spatiale")'
    assert kestrane.Model.__doc__.startswith("A structural model")
    assert kestrane.Model.add_node.__text_signature__ == "($self, x, y, z)"
    assert kestrane.Model.add_node.__doc__.startswith("Add a node")
    assert kestrane.Model.load_case.__text_signature__ == "($self, name=None)"
    assert kestrane.LoadCase.__text_signature__ is None


def test_static_method_and_function_text_signatures_have_no_receiver():
    assert probe.Tally.copy_of.__text_signature__ == "(other)"
    assert probe.Tally.total.__text_signature__ == "($self)"
    assert probe.f_defaults.__text_signature__ == "(a, b=1.5, c=None)"
    assert probe.f_seven.__text_signature__ == "()"


@pytest.mark.parametrize(
    "cls, text",
    [
        (kestrane.LoadCase, "cannot create 'builtins.LoadCase' instances"),
        (probe.Token, "cannot create 'ksn_py_probe.Token' instances"),
    ],
)
def test_classes_without_constructor_refuse_calls(cls, text):
    with pytest.raises(TypeError) as e:
        cls()
    assert str(e.value) == text
    with pytest.raises(TypeError):
        cls.__new__(cls)


def test_explicit_new():
    m = kestrane.Model.__new__(kestrane.Model)
    assert type(m) is kestrane.Model
    assert m.add_node(0, 0, 0) == 1
    with pytest.raises(TypeError):
        kestrane.Model.__new__(int)


def test_no_subclassing():
    for cls in (kestrane.Model, kestrane.LoadCase, probe.Tally):
        with pytest.raises(TypeError):
            type("Derived", (cls,), {})


def test_instances_have_no_dict_no_weakrefs_and_read_only_getters():
    m = kestrane.Model()
    case = m.load_case()
    for obj in (m, case):
        assert not hasattr(obj, "__dict__")
        with pytest.raises(AttributeError):
            obj.anything = 1
        with pytest.raises(TypeError):
            weakref.ref(obj)
    with pytest.raises(AttributeError):
        case.id = 5
    # Attributes of the class object itself stay assignable.
    kestrane.Model.extra_note = "x"
    del kestrane.Model.extra_note


def test_identity_equality_and_hashing():
    a, b = kestrane.Model(), kestrane.Model()
    assert a != b and a == a
    assert hash(a) != hash(b) and hash(a) == hash(a)
    assert len({a, b, a}) == 2


def test_length_truth_repr_str_and_getter_docs():
    t = probe.Tally()
    assert len(t) == 0 and not t
    t.push(2.0)
    assert len(t) == 1 and t
    assert repr(t) == "Tally(1)" and str(t) == "a tally"
    m = kestrane.Model()
    assert m and repr(m).startswith("<builtins.Model object at")
    with pytest.raises(TypeError):
        len(m)
    assert probe.Token.id.__doc__ is None
    assert probe.Tally.values.__doc__ == "The values, as a new list."


def test_instances_made_by_bodies_have_the_module_classes():
    m = kestrane.Model()
    case = m.load_case("dead")
    assert type(case) is kestrane.LoadCase
    tokens = probe.f_tokens(3)
    assert [type(t) for t in tokens] == [probe.Token] * 3
    assert [t.id for t in tokens] == [0, 1, 2]
    assert len({id(t) for t in tokens}) == 3


def test_getters_return_new_objects():
    t = probe.Tally([1.0, 2.0])
    first, second = t.values, t.values
    assert first == second == [1.0, 2.0] and first is not second
    first.append(3.0)
    assert t.values == [1.0, 2.0]


def test_load_case_handle_keeps_its_model_alive():
    m = kestrane.Model()
    case = m.load_case()
    ref_model = m
    del m
    gc.collect()
    assert case.id == 1
    assert ref_model.load_case().id == 2


@pytest.mark.parametrize("make", [kestrane.Model, probe.Tally, lambda: probe.f_token(1)])
def test_instances_give_back_their_reference_to_the_type(make):
    cls = type(make())
    gc.collect()
    before = sys.getrefcount(cls)
    objs = [make() for _ in range(1000)]
    assert sys.getrefcount(cls) >= before + 1000
    del objs
    gc.collect()
    assert sys.getrefcount(cls) == before


# (class, constructor, further slot, instance methods, static methods, getters), in
# registration order.
CLASS_TABLE = [
    ("Model", True, None, 87, 0, 0),
    ("LoadCase", False, None, 15, 0, 1),
    ("Results", False, None, 11, 0, 0),
    ("ResuTable", False, '__str__', 4, 0, 0),
    ("Report", True, '__str__', 3, 0, 0),
    ("Section", True, None, 1, 0, 0),
    ("ReportRow", True, None, 0, 0, 0),
    ("BpelElsLimits", True, None, 2, 0, 0),
    ("ShearLimitCheck", False, None, 1, 0, 4),
    ("DuctilityCheck", False, None, 1, 0, 6),
    ("ResidualCheck", False, None, 1, 0, 4),
    ("TangentState", False, None, 0, 0, 7),
    ("InfluenceLine", False, None, 23, 0, 2),
    ("InfluenceSurface", False, None, 3, 0, 0),
    ("Carriageway", False, None, 5, 0, 5),
    ("GoverningPlacement", False, None, 1, 0, 4),
    ("Lm3Placement", False, None, 1, 0, 5),
    ("EnLm1Placement", False, None, 1, 0, 6),
    ("Vehicle", True, None, 1, 0, 1),
    ("Convoy", True, None, 2, 2, 0),
    ("Remanence", False, None, 1, 3, 1),
    ("EnLm1Loads", False, None, 0, 0, 2),
    ("ModalResult", False, None, 20, 0, 0),
    ("Spectrum", False, None, 1, 4, 0),
    ("LtbResult", False, '__repr__', 0, 0, 4),
    ("Concrete", True, None, 9, 1, 0),
    ("Tendon", True, None, 6, 1, 0),
    ("PassageProfile", True, None, 5, 0, 0),
    ("BenchState", False, '__repr__', 2, 2, 0),
    ("BondLaw", False, None, 4, 3, 0),
    ("PretensionBond", True, None, 3, 0, 7),
    ("TendonLosses", True, None, 2, 0, 14),
    ("Stage", True, None, 16, 0, 0),
    ("PhaseLoads", True, None, 4, 0, 0),
    ("Timeline", True, None, 28, 0, 0),
    ("Phasage", False, None, 13, 0, 0),
    ("CablePhaseState", False, None, 2, 0, 5),
    ("FormFindingResults", False, None, 1, 0, 7),
    ("ReglageResults", False, None, 1, 0, 9),
    ("UelmResults", False, None, 1, 0, 8),
    ("CamberResults", False, None, 1, 0, 7),
    ("StudySection", False, None, 0, 0, 6),
    ("SupportYieldCap", True, '__repr__', 0, 0, 3),
    ("SectionAbscissa", False, '__repr__', 2, 3, 0),
    ("StudySpec", True, '__repr__', 1, 0, 3),
    ("ContrgVariation", False, '__repr__', 2, 3, 0),
    ("GeneralizedStress", True, '__repr__', 2, 0, 4),
    ("CableEndForces", False, None, 7, 0, 9),
    ("CableStaticResults", False, None, 3, 0, 1),
    ("NonlinearResults", False, None, 4, 0, 4),
    ("SecondOrderResults", False, None, 2, 0, 1),
    ("RuinLoad", False, None, 1, 0, 4),
    ("ArcTrace", False, '__len__', 4, 0, 3),
    ("MaterialNlResults", False, None, 4, 0, 2),
    ("AmbientLaw", False, None, 5, 0, 0),
    ("ThinWallSection", True, None, 4, 0, 0),
    ("ThinWallProperties", False, None, 1, 0, 12),
    ("PolygonSection", True, None, 3, 0, 0),
    ("PolygonProperties", False, None, 0, 0, 6),
    ("RcSection", True, None, 11, 0, 0),
    ("RebarLayout", True, '__repr__', 5, 0, 0),
    ("LayoutProperties", False, '__repr__', 0, 0, 4),
    ("SteelFireMaterial", False, None, 8, 0, 0),
    ("ExposureCurve", False, None, 3, 0, 0),
    ("FireMaterial", False, None, 8, 0, 0),
    ("FiberMesh", False, '__len__', 4, 0, 0),
    ("EdgeBc", False, None, 0, 0, 0),
    ("ThermalHistory", False, None, 3, 0, 4),
    ("RebarFiber", False, None, 0, 0, 0),
    ("FireBar", False, None, 0, 0, 0),
    ("NewtonOptions", False, None, 0, 0, 3),
    ("FireBarState", False, None, 6, 0, 17),
    ("FireResult", False, None, 4, 0, 2),
    ("BilinearLrb", False, None, 7, 0, 0),
    ("Hdr", False, None, 6, 0, 0),
    ("WindProfile", False, None, 2, 0, 0),
    ("Turbulence", False, None, 1, 0, 0),
    ("AeroSection", False, None, 1, 0, 1),
    ("WindField", True, None, 3, 0, 0),
    ("StoredResults", False, None, 5, 0, 1),
    ("PointScalar", True, '__repr__', 0, 0, 2),
    ("ScatteredInfluenceSurface", False, None, 7, 0, 3),
    ("BucklingMode", False, None, 0, 0, 3),
    ("CableTrace", True, None, 2, 0, 0),
    ("CableElementForces", False, None, 3, 0, 3),
    ("CompositeSection", False, None, 5, 0, 10),
    ("KelvinChain", False, None, 3, 2, 0),
    ("KelvinState", False, None, 3, 0, 0),
    ("HystereticFiberLaw", False, None, 3, 3, 0),
    ("HereditaryFiberState", False, None, 0, 0, 4),
    ("Combination", True, None, 0, 0, 1),
    ("Envelope", True, None, 0, 0, 1),
    ("NodeEnvelope", False, None, 2, 0, 0),
    ("EffortEnvelope", False, None, 2, 0, 0),
    ("FrequencyGrid", True, None, 1, 0, 0),
    ("WindPoint", True, None, 0, 0, 0),
    ("TurbulenceField", True, None, 2, 0, 0),
    ("BuffetingStation", True, None, 0, 0, 0),
    ("WindSpectralResult", False, None, 6, 0, 1),
    ("StochasticWindField", True, None, 2, 0, 0),
    ("WindHistories", False, None, 2, 0, 4),
    ("PsdCheck", False, None, 4, 0, 0),
    ("WindTimeResult", False, None, 4, 0, 2),
    ("TemporalWindOptions", True, None, 0, 0, 0),
    ("AeroDerivatives", False, None, 0, 2, 0),
    ("FlutterSweep", True, None, 0, 0, 0),
    ("FlutterResult", False, None, 0, 0, 6),]


def members_of(cls):
    own = {n: v for n, v in vars(cls).items() if not n.startswith("__")}
    methods = [n for n, v in own.items() if type(v).__name__ == "method_descriptor"]
    statics = [n for n, v in own.items() if isinstance(v, staticmethod)]
    getters = [n for n, v in own.items() if type(v).__name__ == "getset_descriptor"]
    assert len(methods) + len(statics) + len(getters) == len(own)
    return len(methods), len(statics), len(getters)


def test_classes_match_the_class_table():
    assert len(CLASS_TABLE) == 107
    assert [row[0] for row in CLASS_TABLE] == [n for n in ALL_NAMES if n[0].isupper() and n not in CONSTANTS]
    complete = len(kestrane.__all__) == len(ALL_NAMES)
    for name, ctor, slot, n_methods, n_statics, n_getters in CLASS_TABLE:
        cls = getattr(kestrane, name, None)
        if cls is None:
            continue
        assert (cls.__text_signature__ is not None) is ctor, name
        slots = [s for s in ("__repr__", "__str__", "__len__") if s in vars(cls)]
        assert slots == ([] if slot is None else [slot]), name
        counts = members_of(cls)
        if complete:
            assert counts == (n_methods, n_statics, n_getters), name
        else:
            # A class may still lack members that later work adds, never have extra ones.
            assert all(got <= want for got, want in zip(counts, (n_methods, n_statics, n_getters))), name
        if not ctor:
            with pytest.raises(TypeError) as e:
                cls()
            assert str(e.value) == f"cannot create 'builtins.{name}' instances"
