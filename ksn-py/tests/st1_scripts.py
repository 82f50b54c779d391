"""Running the scripts that import_st1 and import_st1_file return, for the ST1 tests."""

import ast
import contextlib
import io

import kestrane


def run_script(script):
    """Runs a generated script; its printed text and its globals."""
    out = io.StringIO()
    scope = {}
    with contextlib.redirect_stdout(out):
        exec(compile(script, "<st1>", "exec"), scope)
    return out.getvalue(), scope


def convert_file(tmp_path, deck, option="plane"):
    """The script import_st1_file returns for the deck text `deck` under `option`."""
    (tmp_path / "st1.par").write_text(f"option = {option}\n")
    path = tmp_path / "deck.st1"
    path.write_text(deck)
    return kestrane.import_st1_file(str(path))


def import_calls(script):
    """The calls of __import__ in a script."""
    return [
        node for node in ast.walk(ast.parse(script))
        if isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id == "__import__"
    ]
