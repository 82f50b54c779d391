"""Hostile inputs, each run in a child process under an address-space limit and a timeout: tiny
ST1 decks that would emit or keep gigabytes, YAML alias bombs, devices, FIFOs, sockets and
directories given to the file readers and writers, files the user may not write given to the
writers, and YAML shapes that defeated the flow thinning; and file names holding a NUL, given
to every callable that takes a file name."""

import inspect
import os
import pathlib
import pwd
import shutil
import socket
import stat
import tempfile

import pytest

import kestrane
from bounded_child import outcome_of, run_bounded

# ---------------------------------------------------------------------------------------------
# ST1 decks: every run is bounded in what it emits and keeps.

_BEAM = ("NOEUD 1 0 0\nNOEUD 2 4 0\nBARRE 1 1 2\nCONS 1 E 2.1E11 NU 0.3 RO 25000\nCARA 1 SX 0.01 IZ 1E-4\n"
         "APPUI 1 DX DY RZ\nCHARG 1\nPOIDS PROPRE\nFIN\n")
_NESTED = 1_330_000  # levels of `SI 1 <<`: a 14 MiB deck

ST1_DECKS = [
    # (name, deck, read from a file (lenient) or as text (strict), memory limit MiB, outcome)
    ("phasage rows", "PHASAGE 1\nPOUR I = 1 A 1E7 << RELACHER CABLE 3 >>\nFIN\n", "file", 512,
     "parse error: line 2: malformed relacher: script limit of 1000000 records reached"),
    ("sortie loop", "POUR I = 1 A 1E7 << SORTIE 'a' >>\n", "file", 512,
     "parse error: line 1: malformed sortie: script limit of 1000000 records reached"),
    ("resu loop", "NOEUD 1 0 0\nCHARG 1\nFIN\nRESU CHARG 1\nPOUR I = 1 A 1E7 << NOEUD 1 >>\nFIN\n", "file", 512,
     "parse error: line 5: malformed noeud: script limit of 1000000 records reached"),
    ("strict phasage loop", _BEAM + "FAIRE I = 1, 1E7 << PHASAGE >>\n", "text", 768,
     "parse error: line 10: malformed phasage: phase state limit of 268435456 bytes reached"),
    # Fewer nodes than the model limit, each written with long coordinates: the script is full first.
    ("node loop", "POUR I = 1 A 9.9E5 << NOEUD I -1234567.8901234567 -9876543.2109876543 >>\n", "file", 512,
     "script exceeds 67108864 bytes"),
    ("node records", "POUR I = 1 A 1E7 << NOEUD I 0 0 >>\n", "text", 512,
     "parse error: line 1: malformed noeud: model limit of 1000000 records reached"),
    ("bar records", "NOEUD 1 0 0\nNOEUD 2 3 0\nPOUR I = 1 A 1E7 << BARRE I 1 2 >>\n", "file", 512,
     "parse error: line 3: malformed barre: model limit of 134217728 bytes reached"),
    ("load records", "NOEUD 1 0 0\nCHARG 1\nPOUR I = 1 A 1E7 << NOEUD 1 FY 1 >>\nFIN\n", "file", 512,
     "parse error: line 3: malformed charg: model limit of 1000000 records reached"),
    ("load lists", "POUR I = 1 A 5E5 << NOEUD I 0 0 >>\nCHARG 1\nPOUR I = 1 A 1E7 << NOEUD 1 A 5E5 FY 1 >>\nFIN\n",
     "text", 512, "parse error: line 3: malformed charg: model limit of 1000000 records reached"),
    ("section records", "NOEUD 1 0 0\nNOEUD 2 3 0\nBARRE 1 1 2\nPOUR I = 1 A 1E7 << CARA 1 SX I IZ 1 >>\n", "file", 512,
     "parse error: line 4: malformed cara: model limit of 134217728 bytes reached"),
    ("material records", "POUR I = 1 A 1E7 << CONS I E I NU 0.3 >>\n", "text", 512,
     "parse error: line 1: malformed cons: model limit of 134217728 bytes reached"),
    ("array re-sized in a loop", "POUR I = 1 A 1E7 << DIM A(I) >>\n", "text", 512,
     "parse error: line 1: malformed control: run budget of 100000000 steps exhausted"),
    ("loads left out", "NOEUD 1 0 0\nCHARG 1\nPOUR I = 1 A 100 << NOEUD I*5E5 A I*5E5+499999 FY 1 >>\nFIN\n",
     "file", 512, "parse error: line 3: malformed charg: script limit of 67108864 bytes reached by the notes"),
    ("loads left out again", "NOEUD 1 0 0\nCHARG 1\nPOUR I = 1 A 1E7 << NOEUD 1 A 5E5 FY 1 >>\nFIN\n", "file", 512,
     "parse error: line 3: malformed charg: script limit of 1000000 records reached"),
    ("block records", "POUR I = 1 A 1E7 << PREC I\nFIN >>\n", "file", 512,
     "parse error: line 2: malformed fin: script limit of 1000000 records reached"),
    ("nested blocks", "SI 1 <<\n" * _NESTED + ">>\n" * _NESTED, "text", 384, "ok"),
]


@pytest.mark.parametrize("name, deck, mode, memory_mib, expected", ST1_DECKS, ids=[d[0] for d in ST1_DECKS])
def test_st1_decks_are_refused_or_converted_within_their_bounds(tmp_path, name, deck, mode, memory_mib, expected):
    path = tmp_path / "deck.st1"
    path.write_text(deck)
    if mode == "file":
        call = f"kestrane.import_st1_file({str(path)!r})"
        prefix = f"ST1 parse failed for {path}: "
    else:
        call = f"kestrane.import_st1(open({str(path)!r}).read())"
        prefix = "ST1 parse failed: "
    printed = run_bounded(outcome_of(call), memory_mib, 300)
    assert printed == (expected if expected == "ok" else prefix + expected)


# ---------------------------------------------------------------------------------------------
# YAML decks: an alias bomb after a long plain list, which raises the repetition limit, is
# refused from its count before anything is repeated.

def _alias_bomb_deck(plain_items):
    from deck_frames import FRAMES

    lines = ["combinations:", "  - plain: [" + ", ".join(["1"] * plain_items) + "]",
             "  - l0: &l0 [" + ", ".join(["lol"] * 9) + "]"]
    for level in range(1, 10):
        lines.append(f"  - l{level}: &l{level} [" + ", ".join([f"*l{level - 1}"] * 9) + "]")
    return FRAMES[1][1] + "\n".join(lines) + "\n"


@pytest.mark.parametrize("plain_items", [100_000, 400_000], ids=["300 kB", "1.2 MB"])
def test_alias_bombs_are_refused_before_they_are_expanded(tmp_path, plain_items):
    path = tmp_path / "bomb.yaml"
    path.write_text(_alias_bomb_deck(plain_items))
    printed = run_bounded(outcome_of(f"kestrane.solve_yaml({str(path)!r})"), 1024, 60)
    assert printed == "load failed: YAML parse error: repetition limit exceeded"


# One line nested 200,000 deep, a word and a bracket libyaml's parser refuses, then a fault its
# scanner meets first: refused as nested past the limit, within a bound that a reading in time
# quadratic in the line (a minute here) would pass.
@pytest.mark.parametrize("fault", ['"\\q"', '"\x01"'], ids=["bad escape", "control character"])
def test_a_deep_line_with_a_fault_past_a_refused_bracket_is_refused_at_once(tmp_path, fault):
    path = tmp_path / "deep.yaml"
    path.write_text("option: plane\nunits: " + "[" * 200_000 + "K[" + fault + "\n")
    printed = run_bounded(outcome_of(f"kestrane.solve_yaml({str(path)!r})"), 512, 20)
    assert printed == "load failed: YAML parse error: recursion limit exceeded at line 2 column 135"


# ---------------------------------------------------------------------------------------------
# Readers: regular files only, opened without blocking.

def _special_paths(tmp_path):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    directory = tmp_path / "dir"
    directory.mkdir()
    return {"device": "/dev/zero", "fifo": str(fifo), "directory": str(directory)}


READERS = [
    ("read_results", "kestrane.read_results({p!r})", "read error: not a regular file"),
    ("read_snapshot", "kestrane.read_snapshot({p!r})", "read_snapshot failed for {p}: read error: not a regular file"),
    ("solve_yaml", "kestrane.solve_yaml({p!r})", "load failed: read error: not a regular file"),
    ("solve_yaml_study", "kestrane.solve_yaml_study({p!r})", "load failed: read error: not a regular file"),
]


@pytest.mark.parametrize("name, call, expected", READERS, ids=[r[0] for r in READERS])
def test_readers_refuse_devices_fifos_and_directories_at_once(tmp_path, name, call, expected):
    for kind, path in _special_paths(tmp_path).items():
        printed = run_bounded(outcome_of(call.format(p=path)), 256, 60)
        assert printed == expected.format(p=path), kind


# ---------------------------------------------------------------------------------------------
# Writers: what is not a regular file is never replaced; a replaced file keeps its mode; a
# symbolic link is followed to the file it names.

_WRITER_SETUP = """\
import inspect
import os
import kestrane
from deck_frames import FRAMES
from test_snapshot import saved_run
model = FRAMES[0][2]()
results = model.solve()
stored = kestrane.results_from_json(model.results_to_json(results))
run = saved_run()
WRITERS = {
    "StoredResults.write": lambda p: stored.write(p),
    "write_snapshot": lambda p: run.write_snapshot("S", p),
    "write_vtu": lambda p: model.write_vtu(results, p),
    "write_xdmf": lambda p: model.write_xdmf(results, p),
    "write_vtp": lambda p: kestrane.write_vtp(p, [(0.0, 0.0, 0.0)], []),
}
"""

WRITERS = ["StoredResults.write", "write_snapshot", "write_vtu", "write_xdmf", "write_vtp"]


def _write_outcomes(writer, paths):
    """The outcome of `writer` on each path, one line each, from a bounded child."""
    code = _WRITER_SETUP + (
        f"for p in {paths!r}:\n"
        "    try:\n"
        f"        WRITERS[{writer!r}](p)\n"
        "        print('ok')\n"
        "    except ValueError as e:\n"
        "        print(str(e))\n"
    )
    return run_bounded(code, 512, 120).splitlines()


@pytest.mark.parametrize("writer", WRITERS)
def test_writers_refuse_what_is_not_a_regular_file(tmp_path, writer):
    specials = _special_paths(tmp_path)
    del specials["device"]  # never aimed at a system device, even through a test
    sock = socket.socket(socket.AF_UNIX)
    sock.bind(str(tmp_path / "sock"))
    specials["socket"] = str(tmp_path / "sock")
    os.symlink(specials["fifo"], tmp_path / "to_pipe")
    specials["link to a fifo"] = str(tmp_path / "to_pipe")
    try:
        outcomes = _write_outcomes(writer, list(specials.values()))
    finally:
        sock.close()
    refusal = "read error: not a regular file, not replaced"
    for (kind, path), printed in zip(specials.items(), outcomes, strict=True):
        assert printed.endswith(refusal), (kind, printed)
    assert stat.S_ISFIFO(os.stat(specials["fifo"]).st_mode)
    assert stat.S_ISSOCK(os.stat(specials["socket"]).st_mode)
    assert os.path.islink(specials["link to a fifo"])
    assert os.listdir(specials["directory"]) == []
    assert sorted(os.listdir(tmp_path)) == ["dir", "pipe", "sock", "to_pipe"]


@pytest.mark.parametrize("writer", WRITERS)
def test_writers_keep_the_mode_and_follow_links(tmp_path, writer):
    private = tmp_path / "private.out"
    private.write_text("old")
    private.chmod(0o600)
    shared = tmp_path / "shared.out"
    shared.write_text("old")
    shared.chmod(0o644)
    os.symlink("private.out", tmp_path / "link.out")
    outcomes = _write_outcomes(writer, [str(private), str(shared), str(tmp_path / "link.out")])
    assert outcomes == ["ok", "ok", "ok"]
    assert stat.S_IMODE(os.stat(private).st_mode) == 0o600
    assert stat.S_IMODE(os.stat(shared).st_mode) == 0o644
    assert os.path.islink(tmp_path / "link.out") and os.readlink(tmp_path / "link.out") == "private.out"
    assert private.read_bytes() == shared.read_bytes() != b"old"
    assert sorted(os.listdir(tmp_path)) == ["link.out", "private.out", "shared.out"]


# A file the user may not write is never replaced. The superuser writes whatever the mode bits
# say (as `open(p, "r+")` does for it): the child first writes as it is, then drops to an
# ordinary user who owns the directory and its files.
_DROP_TO = pwd.getpwnam("nobody")

_READ_ONLY_WRITES = """
def attempt(p):
    try:
        WRITERS[{writer!r}](p)
        return "ok"
    except ValueError as e:
        return str(e)
privileged = os.geteuid() == 0
print(attempt({superuser!r}) if privileged else "ok")
if privileged:
    os.setgid({gid})
    os.setuid({uid})
for p in {paths!r}:
    try:
        open(p, "r+").close()
        opens = "opens"
    except PermissionError:
        opens = "refused"
    print(opens, attempt(p))
"""


@pytest.mark.parametrize("writer", WRITERS)
def test_writers_refuse_a_file_the_user_may_not_write(writer):
    # A directory of its own under the shared temporary directory, which the dropped user reaches.
    directory = pathlib.Path(tempfile.mkdtemp(prefix="ksn_read_only_"))
    try:
        files = {name: directory / name for name in ("locked.out", "open.out", "superuser.out")}
        for name, mode in (("locked.out", 0o444), ("open.out", 0o644), ("superuser.out", 0o444)):
            files[name].write_text("old")
            files[name].chmod(mode)
        os.symlink("locked.out", directory / "link.out")
        if os.geteuid() == 0:
            for path in (directory, files["locked.out"], files["open.out"]):
                os.chown(path, _DROP_TO.pw_uid, _DROP_TO.pw_gid)
        paths = [str(files["locked.out"]), str(directory / "link.out"), str(files["open.out"])]
        code = _WRITER_SETUP + _READ_ONLY_WRITES.format(writer=writer, superuser=str(files["superuser.out"]),
                                                        gid=_DROP_TO.pw_gid, uid=_DROP_TO.pw_uid, paths=paths)
        superuser, locked, link, writable = run_bounded(code, 512, 120).splitlines()
        assert superuser == "ok"
        for printed, path in ((locked, paths[0]), (link, paths[1])):
            assert printed.startswith("refused "), printed
            assert printed.endswith(f"read error: Permission denied (os error 13): '{path}' is not replaced"), printed
        assert writable == "opens ok"
        assert files["locked.out"].read_text() == "old"
        assert stat.S_IMODE(os.stat(files["locked.out"]).st_mode) == 0o444
        assert files["open.out"].read_text() != "old"
        assert stat.S_IMODE(os.stat(files["open.out"]).st_mode) == 0o644
        if os.geteuid() == 0:
            assert files["superuser.out"].read_text() != "old"
            assert stat.S_IMODE(os.stat(files["superuser.out"]).st_mode) == 0o444
        assert sorted(os.listdir(directory)) == ["link.out", "locked.out", "open.out", "superuser.out"]
    finally:
        shutil.rmtree(directory)


# ---------------------------------------------------------------------------------------------
# File names: a NUL would cut the name short at the platform and so name another file, one
# that exists here. Every callable taking a file name refuses it before touching any file.

# Parameters named `path` that are not file names: the route of a moving load.
_ROUTE_PATHS = {"Model.hslm_resonance_sweep", "Model.moving_convoy_force"}


def _file_fixtures(tmp_path):
    """The objects the calls need and a readable file of each kind, keyed by its role."""
    from deck_frames import FRAMES
    from test_snapshot import saved_run

    model = FRAMES[0][2]()
    results = model.solve()
    stored = kestrane.results_from_json(model.results_to_json(results))
    run = saved_run()
    files = {"results": tmp_path / "results.json", "snapshot": tmp_path / "snapshot.json",
             "yaml": tmp_path / "deck.yaml", "st1": tmp_path / "deck.st1", "dir": tmp_path}
    stored.write(str(files["results"]))
    run.write_snapshot("S", str(files["snapshot"]))
    files["yaml"].write_text(FRAMES[1][1])
    files["st1"].write_text(_BEAM)
    objects = {"model": model, "results": results, "stored": stored, "run": run}
    return objects, {role: str(p) for role, p in files.items()}


# (callable, the file it would reach cut short, the call on objects `o` and name `p`)
FILE_CALLS = [
    ("read_results", "results", lambda o, p: kestrane.read_results(p)),
    ("read_snapshot", "snapshot", lambda o, p: kestrane.read_snapshot(p)),
    ("solve_yaml", "yaml", lambda o, p: kestrane.solve_yaml(p)),
    ("solve_yaml_study", "yaml", lambda o, p: kestrane.solve_yaml_study(p)),
    ("import_st1_file", "st1", lambda o, p: kestrane.import_st1_file(p)),
    ("import_st1", "dir", lambda o, p: kestrane.import_st1("LIRE 'deck.st1'\n", base_dir=p)),
    ("StoredResults.write", "results", lambda o, p: o["stored"].write(p)),
    ("Phasage.write_snapshot", "snapshot", lambda o, p: o["run"].write_snapshot("S", p)),
    ("Model.write_vtu", "results", lambda o, p: o["model"].write_vtu(o["results"], p)),
    ("Model.write_xdmf", "results", lambda o, p: o["model"].write_xdmf(o["results"], p)),
    ("write_vtp", "results", lambda o, p: kestrane.write_vtp(p, [(0.0, 0.0, 0.0)], [])),
]


def _callables_taking_a_file_name():
    found = set()
    for name in dir(kestrane):
        owner = getattr(kestrane, name)
        members = [(name, owner)]
        if isinstance(owner, type):
            members += [(f"{name}.{m}", getattr(owner, m)) for m in dir(owner) if not m.startswith("_")]
        for qualified, member in members:
            try:
                parameters = inspect.signature(member).parameters
            except (TypeError, ValueError):
                continue
            if {"path", "base_dir"} & parameters.keys():
                found.add(qualified)
    return found - _ROUTE_PATHS


def test_every_callable_taking_a_file_name_is_walked():
    assert _callables_taking_a_file_name() == {name for name, _, _ in FILE_CALLS}


def test_file_names_holding_a_nul_are_refused_before_any_file_is_touched(tmp_path):
    objects, files = _file_fixtures(tmp_path)
    before = {p: p.read_bytes() for p in tmp_path.iterdir() if p.is_file()}
    for name, role, call in FILE_CALLS:
        call(objects, files[role])  # the name without its tail is a good file for this call
        written = {p: p.read_bytes() for p in tmp_path.iterdir() if p.is_file()}
        with pytest.raises(ValueError) as refused:
            call(objects, files[role] + "\0.bak")
        assert str(refused.value).endswith("file name contained an unexpected NUL byte"), name
        assert "\0" not in str(refused.value), name
        after = {p: p.read_bytes() for p in tmp_path.iterdir() if p.is_file()}
        assert after == written, name
    assert set(before) <= set(after)
