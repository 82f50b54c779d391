"""ENV blocks read by import_st1_file: the ENV / COMB section of the script, the envelopes it
computes, and ENV names that cannot break out of the script."""

from st1_scripts import convert_file, import_calls, run_script

_PORTIQUE = (
    "TITRE 'Portique'\nNOEUD 1 0 0\nNOEUD 2 4 0\nBARRE 1 1 2\nCONS 1 E 2.1E11 NU 0.3\n"
    "CARA 1 SX 0.01 IZ 1E-4\nAPPUI 1 DX DY RZ\nCHARG 1 'G'\nNOEUD 2 FY -10\nFIN\n"
)


def test_factored_combination_section_and_its_values(tmp_path):
    script = convert_file(
        tmp_path,
        _PORTIQUE + "LISTER\nCHARG 2 'Q'\nNOEUD 2 FY -5\nFIN\nENV 3 COMB 'ELU'\nCHARG 1 1.35 1\nCHARG 2 1.5\nFIN\n",
    )
    expected = [
        "# NOTE: LISTER",
        "env_results = {}\n",
        "# ENV COMB 3 ('ELU') -- factored combination: per-component min/max over 2 corners\n",
        "env_results[3] = res.envelope([[(1, 1.5), (0, 1.35)], [(1, 1.5), (0, 1)]])\n",
        "print(\"ENV COMB 3 ('ELU') defined (min,max over 2 corners)\")\n",
    ]
    positions = [script.index(line) for line in expected]
    assert positions == sorted(positions)
    printed, scope = run_script(script)
    assert "ENV COMB 3 ('ELU') defined (min,max over 2 corners)" in printed
    res, env = scope["res"], scope["env_results"][3]
    corners = [res.combine([(1, 1.5), (0, 1.35)]), res.combine([(1, 1.5), (0, 1)])]
    dys = [c.node_disp(2, "dy", 0) for c in corners]
    assert env.node_disp(2, "dy", 0) == min(dys)
    assert env.node_disp(2, "dy", 1) == max(dys)


def test_env_names_stay_text(tmp_path):
    hostile = 'x") ; __import__("os").system("echo pwned") ; print("'
    script = convert_file(
        tmp_path,
        _PORTIQUE + "ENV 3 COMB '" + hostile + "'\nCHARG 1 1.35 1\nFIN\nENV 4 'two\nlines'\nCHARG 1\nFIN\n",
    )
    assert import_calls(script) == []
    printed, _ = run_script(script)
    assert "pwned" not in printed.replace(hostile, "")
    assert "ENV COMB 3 ('" + hostile + "') defined (min,max over 2 corners)" in printed
    assert "ENV 4 ('two\nlines') defined (min,max over 1 sources)" in printed
