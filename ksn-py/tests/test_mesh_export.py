"""Mesh exports from Python: VTU and XDMF of a solved bar model (read back with meshio) and
VTP fibre-point clouds with `PointScalar` fields (read back as XML)."""

import math
import os
import sys
import types
import xml.etree.ElementTree as ET

import pytest

import kestrane
from deck_frames import COMPS, FRAMES

meshio = pytest.importorskip("meshio")

_, _, BUILD, NODES, BARS, CASES = FRAMES[0]
COORDS = [(0.0, 0.0, 0.0), (0.0, 0.0, 5.0), (6.0, 0.0, 5.0), (6.0, 3.0, 5.0), (6.0, 3.0, 0.0)]
LINES = [[0, 1], [1, 2], [2, 3], [3, 4]]


@pytest.fixture()
def read_mesh(monkeypatch):
    """meshio.read; meshio's XDMF reader imports h5py even for inline XML data, so an empty
    stand-in is supplied when h5py is not installed."""
    try:
        import h5py  # noqa: F401
    except ImportError:
        monkeypatch.setitem(sys.modules, "h5py", types.ModuleType("h5py"))
    return meshio.read


@pytest.fixture()
def solved():
    model = BUILD()
    return model, model.solve()


def expected_fields(results, nodes, bars):
    points = {f"disp_case{c + 1}": [[results.node_disp(n, d, c) for d in ("dx", "dy", "dz")] for n in nodes]
              for c in range(CASES)}
    cells = {f"{comp}_case0": [results.bar_force_at(b, comp, 0.0, 0) for b in bars] for comp in COMPS}
    return points, cells


@pytest.mark.parametrize("writer, suffix", [("write_vtu", "vtu"), ("write_xdmf", "xdmf")])
def test_a_solved_model_opens_in_meshio_with_its_mesh_and_fields(solved, tmp_path, read_mesh, writer, suffix):
    model, results = solved
    path = tmp_path / f"frame.{suffix}"
    assert getattr(model, writer)(results, str(path)) is None
    mesh = read_mesh(str(path))
    assert mesh.points.tolist() == [list(p) for p in COORDS]
    assert [block.type for block in mesh.cells] == ["line"]
    assert mesh.cells[0].data.tolist() == LINES
    points, cells = expected_fields(results, NODES, BARS)
    assert sorted(mesh.point_data) == sorted(points)
    assert sorted(mesh.cell_data) == sorted(cells)
    for name, values in points.items():
        assert mesh.point_data[name].tolist() == values, name
    for name, values in cells.items():
        assert mesh.cell_data[name][0].tolist() == values, name
    assert any(v != 0.0 for v in cells["My_case0"])


@pytest.mark.parametrize("writer, suffix", [("write_vtu", "vtu"), ("write_xdmf", "xdmf")])
def test_survey_coordinates_and_fields_read_back_bit_for_bit(tmp_path, read_mesh, writer, suffix):
    # Projected coordinates of a site: a 4-byte float keeps about seven digits, so
    # 6862417.83 would read back as 6862418.0.
    x0, y0 = 1_402_617.27, 6_862_417.83
    model = kestrane.Model()
    for k in range(4):
        model.add_node(x0 + 12.5 * k, y0 + 0.1 * k, 31.3 + 0.01 * k)
    model.add_section(sx=0.05, ix=1e-4, iy=2e-4, iz=3e-4)
    model.add_material(3.3e10)
    for k in range(1, 4):
        model.add_bar(k, k + 1, 1, 1)
    model.support(1, "dx dy dz rx ry rz")
    model.load_case("p").nodal_force(4, fz=-123456.789, fy=0.3)
    results = model.solve()
    path = tmp_path / f"site.{suffix}"
    getattr(model, writer)(results, str(path))
    mesh = read_mesh(str(path))
    assert mesh.points.dtype == "float64" and mesh.cells[0].data.dtype == "int64"
    assert mesh.points.tolist() == [[x0 + 12.5 * k, y0 + 0.1 * k, 31.3 + 0.01 * k] for k in range(4)]
    points = {"disp_case1": [[results.node_disp(n, d) for d in ("dx", "dy", "dz")] for n in (1, 2, 3, 4)]}
    cells = {f"{comp}_case0": [results.bar_force_at(b, comp, 0.0) for b in (1, 2, 3)] for comp in COMPS}
    assert {n: v.tolist() for n, v in mesh.point_data.items()} == points
    assert {n: v[0].tolist() for n, v in mesh.cell_data.items()} == cells


def test_vtu_string_is_the_written_document(solved, tmp_path):
    model, results = solved
    path = tmp_path / "frame.vtu"
    model.write_vtu(results, str(path))
    assert path.read_bytes() == model.vtu_string(results).encode("utf-8")


@pytest.mark.parametrize("place", [(1.0, 2.0, 3.0), (float("inf"), 0.0, 1.0)])
@pytest.mark.parametrize("writer", ["write_vtu", "write_xdmf"])
def test_a_node_or_bar_added_after_the_solve_makes_another_model(tmp_path, writer, place):
    results = BUILD().solve()
    model = BUILD()
    model.add_bar(2, model.add_node(*place), 1, 1)
    target = tmp_path / "frame.out"
    target.write_text("earlier export", encoding="utf-8")
    text = (f"model error: these results were computed on a model of {len(NODES)} nodes and {len(BARS)} bars, "
            f"not on this one of {len(NODES) + 1} nodes and {len(BARS) + 1} bars")
    for write in (lambda: getattr(model, writer)(results, str(target)), lambda: model.vtu_string(results)):
        with pytest.raises(ValueError) as e:
            write()
        assert str(e.value) == text
    assert target.read_text(encoding="utf-8") == "earlier export"
    assert os.listdir(tmp_path) == ["frame.out"]


def test_results_without_cases_give_the_bare_mesh(tmp_path, read_mesh):
    model = kestrane.Model()
    for xyz in COORDS[:2]:
        model.add_node(*xyz)
    model.add_section(sx=0.01, ix=1e-6, iy=1e-5, iz=1e-5)
    model.add_material(2.1e11)
    model.add_bar(1, 2, 1, 1)
    model.support(1, "dx dy dz rx ry rz")
    results = model.solve()
    for writer, suffix in (("write_vtu", "vtu"), ("write_xdmf", "xdmf")):
        path = tmp_path / f"bare.{suffix}"
        getattr(model, writer)(results, str(path))
        mesh = read_mesh(str(path))
        assert len(mesh.points) == 2 and mesh.cells[0].data.tolist() == [[0, 1]]
        assert not mesh.point_data and not mesh.cell_data


def test_field_names_carry_the_case_ids(solved, tmp_path, read_mesh):
    model, results = solved
    path = tmp_path / "combined.vtu"
    model.write_vtu(results.combine([(0, 1.35), (1, 1.5)]), str(path))
    mesh = read_mesh(str(path))
    assert list(mesh.point_data) == ["disp_case-1"]
    assert list(mesh.cell_data) == [f"{c}_case0" for c in COMPS]


@pytest.mark.parametrize("writer, suffix", [("write_vtu", "vtu"), ("write_xdmf", "xdmf")])
def test_an_envelope_keeps_both_states_under_distinct_names(solved, tmp_path, read_mesh, writer, suffix):
    # Both states of a min/max envelope carry the id -1; the second one's field takes a suffix
    # so that a viewer shows both.
    model, results = solved
    env = results.envelope([[(0, 1.0)], [(1, 1.0)]])
    path = tmp_path / f"envelope.{suffix}"
    getattr(model, writer)(env, str(path))
    mesh = read_mesh(str(path))
    assert sorted(mesh.point_data) == ["disp_case-1", "disp_case-1_2"]
    for name, state in (("disp_case-1", 0), ("disp_case-1_2", 1)):
        expected = [env.node_disp(n, d, state) for n in NODES for d in ("dx", "dy", "dz")]
        assert mesh.point_data[name].flatten().tolist() == pytest.approx(expected, rel=1e-6, abs=1e-9)
    assert mesh.point_data["disp_case-1"].tolist() != mesh.point_data["disp_case-1_2"].tolist()


def test_repeated_cloud_field_names_take_the_first_free_suffix():
    points = [(0.0, 0.0, 0.0)]
    scalars = [kestrane.PointScalar(name, [v]) for v, name in enumerate(["T", "T", "T_2", "T"])]
    _, _, _, _, fields = parse_vtp(kestrane.vtp_string(points, scalars))
    assert fields == {"T": [0.0], "T_3": [1.0], "T_2": [2.0], "T_4": [3.0]}


def test_write_failures_are_read_errors(solved, tmp_path):
    model, results = solved
    for target in (str(tmp_path / "missing" / "a.vtu"), str(tmp_path), str(tmp_path / "a.vtu") + "\0x"):
        for write in (model.write_vtu, model.write_xdmf):
            with pytest.raises(ValueError) as raised:
                write(results, target)
            assert str(raised.value).startswith("read error: ")
        with pytest.raises(ValueError) as raised:
            kestrane.write_vtp(target, [(0.0, 0.0, 0.0)], [])
        assert str(raised.value).startswith("read error: ")
    assert os.listdir(tmp_path) == []


def parse_vtp(text):
    piece = ET.fromstring(text).find("PolyData/Piece")
    numbers = lambda node: [float(v) for v in (node.text or "").split()]  # noqa: E731
    points = numbers(piece.find("Points/DataArray"))
    verts = {a.get("Name"): [int(v) for v in (a.text or "").split()] for a in piece.findall("Verts/DataArray")}
    fields = {a.get("Name"): numbers(a) for a in piece.findall("PointData/DataArray")}
    return int(piece.get("NumberOfPoints")), int(piece.get("NumberOfVerts")), points, verts, fields


def test_a_fibre_cloud_is_written_with_its_fields(tmp_path):
    points = [(0.1, -0.2, 0.0), (0.3, 0.4, 0.0), (-0.5, 0.25, 0.0)]
    scalars = [kestrane.PointScalar("sigma <MPa>", [-12.5, 3.0, 1e-7]), kestrane.PointScalar("T", [20, 450.5, 900])]
    path = tmp_path / "fibres.vtp"
    assert kestrane.write_vtp(str(path), points, scalars) is None
    text = path.read_text(encoding="utf-8")
    assert text == kestrane.vtp_string(points, scalars)
    n_points, n_verts, coords, verts, fields = parse_vtp(text)
    assert (n_points, n_verts) == (3, 3)
    assert coords == [c for p in points for c in p]
    assert verts == {"connectivity": [0, 1, 2], "offsets": [1, 2, 3]}
    assert fields == {"sigma <MPa>": [-12.5, 3.0, 1e-7], "T": [20.0, 450.5, 900.0]}


def test_clouds_without_fields_or_points(tmp_path):
    path = tmp_path / "bare.vtp"
    kestrane.write_vtp(str(path), [(1.0, 2.0, 3.0)], [])
    assert parse_vtp(path.read_text(encoding="utf-8"))[:3] == (1, 1, [1.0, 2.0, 3.0])
    kestrane.write_vtp(str(path), [], [])
    assert parse_vtp(path.read_text(encoding="utf-8"))[:3] == (0, 0, [])


NAN, INF = float("nan"), float("inf")

# (points, fields as (name, values), message of write_vtp)
REFUSED_CLOUDS = [
    ([(0.0, 0.0, 0.0), (1.0, 0.0, 0.0)], [("t", [1.0, 2.0, 3.0])],
     "model error: scalar field 't' has 3 values but there are 2 points"),
    ([(0.0, 0.0, 0.0), (1.0, 0.0, 0.0)], [("ok", [1.0, 2.0]), ("hot", [1.0, -INF])],
     "model error: scalar field 'hot' has a non-finite value"),
    ([(0.0, 0.0, 0.0), (1.0, INF, 0.5)], [("t", [1.0])],
     "model error: point 1 has a non-finite coordinate [1.0, inf, 0.5]"),
    ([(-INF, 0.0, 0.0)], [], "model error: point 0 has a non-finite coordinate [-inf, 0.0, 0.0]"),
]


@pytest.mark.parametrize("points, fields, message", REFUSED_CLOUDS)
def test_write_vtp_refuses_a_cloud_it_cannot_write(tmp_path, points, fields, message):
    scalars = [kestrane.PointScalar(name, values) for name, values in fields]
    target = tmp_path / "cloud.vtp"
    with pytest.raises(ValueError) as raised:
        kestrane.write_vtp(str(target), points, scalars)
    assert str(raised.value) == message
    assert os.listdir(tmp_path) == []
    # The string shows a non-finite value as it is; a field of another length opens nowhere.
    short = [(name, values) for name, values in fields if len(values) != len(points)]
    if short:
        with pytest.raises(ValueError) as raised:
            kestrane.vtp_string(points, scalars)
        name, values = short[0]
        assert str(raised.value) == f"model error: scalar field '{name}' has {len(values)} values but there are " \
                                    f"{len(points)} points"
    else:
        assert "inf" in kestrane.vtp_string(points, scalars)


def test_a_nan_in_a_cloud_is_rendered_by_the_string_and_refused_by_the_file(tmp_path):
    scalar = kestrane.PointScalar("t", [1.0, NAN])
    assert math.isnan(scalar.values[1])
    text = kestrane.vtp_string([(0.0, NAN, 0.0), (1.0, 0.0, 0.0)], [scalar])
    assert "NaN" in text
    with pytest.raises(ValueError) as raised:
        kestrane.write_vtp(str(tmp_path / "c.vtp"), [(0.0, 0.0, 0.0), (NAN, 0.0, 0.0)], [])
    assert str(raised.value) == "model error: point 1 has a non-finite coordinate [NaN, 0.0, 0.0]"
    with pytest.raises(ValueError) as raised:
        kestrane.write_vtp(str(tmp_path / "c.vtp"), [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0)], [scalar])
    assert str(raised.value) == "model error: scalar field 't' has a non-finite value"
    assert os.listdir(tmp_path) == []


# Names a document cannot carry: a reader refuses the whole file ("invalid token"), so they are
# refused as a non-finite value is, naming the field with the character escaped.
UNWRITABLE_NAMES = [
    ("temp\x1bC", "'temp\\u{1b}C' is named with U+001B"),
    ("a\x00b", "'a\\0b' is named with U+0000"),
    ("\x01", "'\\u{1}' is named with U+0001"),
    ("x\x0by", "'x\\u{b}y' is named with U+000B"),
    ("T \ufffe", "'T \\u{fffe}' is named with U+FFFE"),
]


@pytest.mark.parametrize("name, shown", UNWRITABLE_NAMES)
def test_a_name_no_xml_document_can_hold_is_refused(tmp_path, name, shown):
    points = [(0.0, 0.0, 0.0), (0.1, 0.0, 0.0)]
    scalars = [kestrane.PointScalar("ok", [1.0, 2.0]), kestrane.PointScalar(name, [20.0, 21.0])]
    message = f"model error: scalar field {shown}, which an XML document cannot hold"
    with pytest.raises(ValueError) as raised:
        kestrane.vtp_string(points, scalars)
    assert str(raised.value) == message
    with pytest.raises(ValueError) as raised:
        kestrane.write_vtp(str(tmp_path / "cloud.vtp"), points, scalars)
    assert str(raised.value) == message
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("name", ['a"b<c>&d', "tab\there", "two\nlines", "cr\rlf\r\n", "σ_x °C ✓", " spaced  "])
def test_names_xml_allows_read_back_as_given(tmp_path, name):
    points = [(0.0, 0.0, 0.0)]
    scalars = [kestrane.PointScalar(name, [1.5])]
    path = tmp_path / "cloud.vtp"
    kestrane.write_vtp(str(path), points, scalars)
    text = kestrane.vtp_string(points, scalars)
    assert path.read_text(encoding="utf-8") == text
    # expat, as ParaView's reader: well-formed, and the name comes back unchanged.
    assert parse_vtp(text)[4] == {name: [1.5]}
    assert ET.fromstring(text).find("PolyData/Piece/PointData").get("Scalars") == name


@pytest.mark.parametrize("name, values, text", [
    ("temp", [1.0, 2.0], 'PointScalar(name="temp", n=2)'),
    ("", [], 'PointScalar(name="", n=0)'),
    ('a"b\\c', [INF], 'PointScalar(name="a\\"b\\\\c", n=1)'),
    ("l1\nl2\tx\r\0", [1.0] * 3, 'PointScalar(name="l1\\nl2\\tx\\r\\0", n=3)'),
    ("\x1b\x7f\u0085\u200b", [], 'PointScalar(name="\\u{1b}\\u{7f}\\u{85}\\u{200b}", n=0)'),
    ("σ_x °C ✓", [0.0], 'PointScalar(name="σ_x °C ✓", n=1)'),
])
def test_point_scalar_repr(name, values, text):
    assert repr(kestrane.PointScalar(name, values)) == text


def test_point_scalar_keeps_what_it_is_given():
    s = kestrane.PointScalar(values=(1, 2.5, INF), name="t")
    assert s.name == "t"
    assert s.values == [1.0, 2.5, INF]
    assert s.values is not s.values
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        kestrane.PointScalar("t", "123")
    with pytest.raises(AttributeError):
        s.name = "u"


def test_vtp_arguments_are_checked_by_kind():
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        kestrane.vtp_string("xyz", [])
    with pytest.raises(ValueError):
        kestrane.vtp_string([(1.0, 2.0)], [])
    with pytest.raises(TypeError):
        kestrane.vtp_string([(1.0, 2.0, 3.0)], [1.0])
