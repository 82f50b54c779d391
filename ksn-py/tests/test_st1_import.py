"""import_st1 and import_st1_file: legacy ST1 decks returned as runnable Python scripts, their
frame, their error texts, and deck texts that cannot break out of the script."""

import ast
import os
import pathlib
import subprocess
import sys

import pytest

import kestrane

_HEADER = (
    '"""Auto-generated from a legacy deck by ksn-st1::emit. Title: {}\n'
    'Run: PYTHONPATH=<dir-with-kestrane.so> python3 model.py"""\n'
    "import kestrane\n"
    "\n"
    "__ksn_solves__ = []  # (analysis_type, result_object) per analysis run\n"
    "\n"
)
_EMPTY_MODEL = "mats = {}\n\nsecs = {}\n\nnodes = {}\n\nbars = {}\n\n"
_NO_LOADS = "# No load cases in the deck \u2014 geometry/properties only; nothing to solve.\n"
_LISTER = (
    "# NOTE: LISTER (per-mode damping / spectrum listing) deferred -- inspect the kestrane "
    "ModalResult accessors (frequencies/periods/average_modal_damping) instead.\n"
)


def _docstring(script):
    return ast.get_docstring(ast.parse(script), clean=False)


def test_frame_with_title_and_notes():
    script = kestrane.import_st1("TITRE 'Pont'\nLISTER\n")
    assert script.startswith(
        _HEADER.format("Pont")
        + "# ===== legacy-deck -> kestrane converter NOTES (deferred / not auto-converted) =====\n"
        + _LISTER
        + "\n"
        + 'm = kestrane.Model(option="plane")\n'
        + "\n"
        + _EMPTY_MODEL
    )
    assert script.endswith(_NO_LOADS)


@pytest.mark.parametrize(
    "deck, title",
    [("", "(untitled)"), ("TITRE ''\n", ""), ("TITRE 'it''s'\n", "it's")],
)
def test_titles_without_notes(deck, title):
    script = kestrane.import_st1(deck)
    assert script == _HEADER.format(title) + 'm = kestrane.Model(option="plane")\n\n' + _EMPTY_MODEL + _NO_LOADS
    assert _docstring(script) == (
        "Auto-generated from a legacy deck by ksn-st1::emit. Title: " + title
        + "\nRun: PYTHONPATH=<dir-with-kestrane.so> python3 model.py"
    )


def test_option_statement_of_the_deck_replaces_plane():
    assert 'm = kestrane.Model(option="grill")' in kestrane.import_st1("OPTION GRILL\n")


def test_hostile_title_stays_a_docstring(tmp_path):
    title = 'x"""\n__import__("os").system("echo pwned")\n"""'
    script = kestrane.import_st1("TITRE '" + title + "'\n")
    tree = ast.parse(script)
    calls = [n for n in ast.walk(tree) if isinstance(n, ast.Call)]
    assert not any(isinstance(c.func, ast.Name) and c.func.id == "__import__" for c in calls)
    assert _docstring(script).startswith(
        "Auto-generated from a legacy deck by ksn-st1::emit. Title: " + title + "\nRun: "
    )
    path = tmp_path / "model.py"
    path.write_text(script, encoding="utf-8")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    run = subprocess.run([sys.executable, str(path)], capture_output=True, text=True, env=env)
    assert run.returncode == 0, run.stderr
    assert "pwned" not in run.stdout


@pytest.mark.parametrize("title", ["ends in \\", "holds \\N{BULLET}", "cr\rhere", "nul\x00here", "\u2028"])
def test_awkward_titles_compile_exactly(title):
    script = kestrane.import_st1("TITRE '" + title + "'\n")
    compile(script, "model.py", "exec")
    assert _docstring(script).split("\nRun: ")[0].endswith("Title: " + title)


def test_errors_name_the_deck_line():
    with pytest.raises(ValueError) as info:
        kestrane.import_st1("X = 1\nY = 2\nFoo 3\n")
    assert str(info.value) == "ST1 parse failed: parse error: line 3: unknown command `foo`"
    with pytest.raises(ValueError) as info:
        kestrane.import_st1("A" * 129)
    assert str(info.value) == "ST1 parse failed: line 1 is 129 chars (st1.par lmax = 128)"


_CONVERTER_ONLY = [
    ("ENV 1\nCHARG 1\nFIN\n", "env"),
    ("SPECTRE 1\nFIN\n", "spectre"),
    ("AMORTISSEMENT 1\nFIN\n", "amortissement"),
    ("PREC 1\nFIN\n", "prec"),
    ("CABLE 1\nFIN\n", "cable"),
    ("MATERIAU 1\nFIN\n", "materiau"),
    ("SORTIE 'a.lis'\n", "sortie"),
]


@pytest.mark.parametrize("statement, word", _CONVERTER_ONLY)
def test_a_converter_command_is_refused_naming_the_converter(tmp_path, statement, word):
    with pytest.raises(ValueError) as info:
        kestrane.import_st1("X = 1\n" + statement)
    assert str(info.value) == (
        f"ST1 parse failed: parse error: line 2: command `{word}` is not handled by the strict reader (import_st1); "
        "the file converter (import_st1_file) converts it")
    deck = tmp_path / "deck.st1"
    deck.write_text("X = 1\n" + statement)
    compile(kestrane.import_st1_file(str(deck)), "model.py", "exec")


def test_the_strict_reader_lists_what_it_takes():
    doc = kestrane.import_st1.__doc__
    assert "The strict reader takes TITRE, OPTION, NOEUD" in doc
    for _, word in _CONVERTER_ONLY:
        assert word.upper() in doc[doc.index("are converted by") - 200:]


def test_includes_resolve_from_base_dir(tmp_path, monkeypatch):
    (tmp_path / "inc.st1").write_text("TITRE 'included'\n", encoding="utf-8")
    assert "Title: included" in kestrane.import_st1("LIRE 'inc.st1'\n", base_dir=str(tmp_path))
    monkeypatch.chdir(tmp_path)
    assert "Title: included" in kestrane.import_st1("LIRE 'inc.st1'\n")
    assert "Title: included" in kestrane.import_st1("LIRE 'inc.st1'\n", None)
    with pytest.raises(ValueError, match="^ST1 parse failed: i/o error on ./none.st1: "):
        kestrane.import_st1("LIRE 'none.st1'\n")


def _write_deck(directory, name, data):
    (directory / "st1.par").write_text("lmax = 128\n", encoding="utf-8")
    path = directory / name
    path.write_bytes(data)
    return str(path)


def test_import_file_reads_crlf_bom_and_latin1_alike(tmp_path):
    plain = _write_deck(tmp_path, "plain.st1", b"TITRE 'Pont \xc3\xa9'\nLISTER\n")
    crlf = _write_deck(tmp_path, "crlf.st1", b"\xef\xbb\xbfTITRE 'Pont \xc3\xa9'\r\nLISTER\r\n")
    latin = _write_deck(tmp_path, "latin.st1", b"TITRE 'Pont \xe9'\nLISTER\n")
    script = kestrane.import_st1_file(plain)
    assert "Title: Pont \u00e9\n" in script
    assert kestrane.import_st1_file(crlf) == script
    assert kestrane.import_st1_file(latin) == script


def test_import_file_takes_its_settings(tmp_path):
    (tmp_path / "st1.par").write_text("option = spatiale\nlmax = 10\n", encoding="utf-8")
    path = tmp_path / "deck.st1"
    path.write_text("TITRE 'x'\n", encoding="utf-8")
    assert 'm = kestrane.Model(option="spatiale")' in kestrane.import_st1_file(str(path))
    path.write_text("TITRE 'longer'\n", encoding="utf-8")
    with pytest.raises(ValueError) as info:
        kestrane.import_st1_file(str(path))
    assert str(info.value) == (
        "ST1 parse failed for " + str(path) + ": line 1 is 14 chars (st1.par lmax = 10)"
    )


def test_import_file_errors(tmp_path):
    missing = str(tmp_path / "none.st1")
    with pytest.raises(ValueError) as info:
        kestrane.import_st1_file(missing)
    assert str(info.value).startswith(
        "ST1 parse failed for " + missing + ": i/o error on " + missing + ": "
    )
    bad = _write_deck(tmp_path, "bad.st1", b"\n\nFoo 3\n")
    with pytest.raises(ValueError) as info:
        kestrane.import_st1_file(bad)
    assert str(info.value) == (
        "ST1 parse failed for " + bad + ": parse error: line 3: unknown command `foo`"
    )
    with pytest.raises(ValueError, match="unexpected NUL byte"):
        kestrane.import_st1_file(str(tmp_path / "a\x00b.st1"))
    with pytest.raises(TypeError):
        kestrane.import_st1(3)


def test_ctrl_c_stops_a_long_deck():
    import signal

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, interrupt)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.02)
        with pytest.raises(KeyboardInterrupt):
            kestrane.import_st1("FAIRE I = 1, 10000 << FAIRE J = 1, 9000 << >> >>\n")
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
