"""Strict decks solve while they are read: self weight counted once, as the script counts it."""

import re

import pytest

import kestrane
from st1_scripts import run_script

_SELF_WEIGHT = (
    "NOEUD 1 0 0\nNOEUD 2 4 0\nBARRE 1 1 2\nCONS 1 E 2.1E11 NU 0.3 RO 25000\nCARA 1 SX 0.01 IZ 1E-4\n"
    "APPUI 1 DX DY RZ\nCHARG 1\nPOIDS PROPRE\nFIN\n"
)


def test_self_weight_of_a_specific_weight_matches_the_script():
    q, span, ei = 25000 * 0.01, 4.0, 2.1e11 * 1e-4
    tip = -q * span**4 / (8 * ei)
    printed, _ = run_script(kestrane.import_st1(_SELF_WEIGHT))
    script_tip = float(re.search(r"node 2 dy=(\S+)", printed).group(1))
    assert script_tip == pytest.approx(tip, rel=1e-12)
    strict = kestrane.import_st1(_SELF_WEIGHT + "EXEC CHARG\nGET DEPLA NOEUD 2\nECRIRE 'dy' $dy\n")
    assert strict.startswith('"""')
    printed, scope = run_script(strict)
    assert scope["res"].node_disp(2, "dy", 0) == pytest.approx(tip, rel=1e-12)
