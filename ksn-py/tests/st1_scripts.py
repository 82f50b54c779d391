"""Running the scripts that import_st1 and import_st1_file return, for the ST1 tests."""

import contextlib
import io


def run_script(script):
    """Runs a generated script; its printed text and its globals."""
    out = io.StringIO()
    scope = {}
    with contextlib.redirect_stdout(out):
        exec(compile(script, "<st1>", "exec"), scope)
    return out.getvalue(), scope
