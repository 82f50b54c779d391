"""`model_schema_json`: a stable, valid draft 2020-12 JSON Schema that accepts the decks the
loader accepts and refuses the ones its reader refuses for their shape."""

import json
import re

import pytest

import kestrane
from deck_frames import FRAMES, GIRDER, write_deck

jsonschema = pytest.importorskip("jsonschema")
yaml = pytest.importorskip("yaml")


class DeckLoader(yaml.SafeLoader):
    """PyYAML follows YAML 1.1, where 3.4e10 or 1.0e-5 (no dot, or no exponent sign) are
    strings; decks are read with the YAML 1.2 core schema, where they are numbers."""


DeckLoader.add_implicit_resolver(
    "tag:yaml.org,2002:float",
    re.compile(r"^[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?$"),
    list("-+0123456789."),
)


def load_deck(text):
    return yaml.load(text, Loader=DeckLoader)


@pytest.fixture(scope="module")
def validator():
    schema = json.loads(kestrane.model_schema_json())
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


def test_the_schema_text_is_stable_and_ends_with_one_line_feed():
    text = kestrane.model_schema_json()
    assert text == kestrane.model_schema_json()
    assert text.endswith("}\n") and not text.endswith("\n\n")
    assert text.startswith('{\n  "$schema": "https://json-schema.org/draft/2020-12/schema",\n')
    assert json.loads(text)["$schema"] == "https://json-schema.org/draft/2020-12/schema"


DECKS = [("girder example", GIRDER.read_text(encoding="utf-8"))] + [(f[0], f[1].replace("PLANE", "plane")) for f in FRAMES]


@pytest.mark.parametrize("name, text", DECKS, ids=[d[0] for d in DECKS])
def test_the_decks_the_loader_solves_validate(validator, tmp_path, name, text):
    validator.validate(load_deck(text))
    kestrane.solve_yaml(write_deck(tmp_path, text))


BASE = FRAMES[1][1].replace("PLANE", "plane")

# Decks whose shape the reader refuses; the schema refuses each of them too.
MISSHAPEN = [
    BASE + "bogus: 1\n",
    BASE.replace("{id: 1, E: 3.4e10}", "{id: 1}"),
    BASE.replace("{id: 1, E: 3.4e10}", "{id: 1, E: stiff}"),
    BASE.replace("{id: 1, x: 0.0, y: 0.0, z: 0.0}", "{id: 1, x: 0.0, y: 0.0}"),
    BASE.replace("{id: 1, x: 0.0, y: 0.0, z: 0.0}", "{id: 1, x: 0.0, y: 0.0, z: 0.0, w: 1.0}"),
    BASE.replace("kind: constant", "kind: tapered"),
    BASE + "study:\n  - {bar: 1, rel: [abc]}\n",
    BASE.replace("jump: [0.0, 0.0, 0.0, 0.001]", "jump: [0.0, 0.001]"),
]


@pytest.mark.parametrize("text", MISSHAPEN)
def test_misshapen_decks_fail_both_the_reader_and_the_schema(validator, tmp_path, text):
    with pytest.raises(ValueError) as raised:
        kestrane.solve_yaml(write_deck(tmp_path, text))
    assert str(raised.value).startswith(("load failed: YAML parse error: ", "load failed: model error: "))
    assert not validator.is_valid(load_deck(text))


# What a deck cannot hold: the schema's text for it, and the reader's refusal of it.
NOT_HELD = [
    (("properties", "combinations"), BASE + "combinations:\n  - {name: ULS, terms: [[1, 1.35]]}\n",
     "load failed: model error: `combinations` is present in the YAML deck…"),
    (("properties", "envelopes"), BASE + "envelopes:\n  - {name: all, cases: [1, 2]}\n",
     "load failed: model error: `envelopes` is present in the YAML deck…"),
    (("$defs", "SupportDto"), BASE.replace("{node: 1, fixed: [dx, dy]}", "{node: 1, fixed: [dx, dy], unilateral: [dy]}"),
     "load failed: YAML parse error: supports[0]: unknown field `unilateral`…"),
]


@pytest.mark.parametrize("where, text, refusal", NOT_HELD, ids=[n[0][1] for n in NOT_HELD])
def test_the_schema_says_what_the_reader_refuses(tmp_path, where, text, refusal):
    description = json.loads(kestrane.model_schema_json())[where[0]][where[1]]["description"]
    assert "refused" in description and "Python API" in description and "arbitrary" not in description
    with pytest.raises(ValueError) as raised:
        kestrane.solve_yaml(write_deck(tmp_path, text))
    assert str(raised.value).startswith(refusal[:-1]), str(raised.value)
    for function in (kestrane.solve_yaml, kestrane.solve_yaml_study):
        assert "compression-only bearings" in function.__doc__ and "Python API" in function.__doc__
