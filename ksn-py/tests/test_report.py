"""Calculation reports and presentation tables from Python: the plain-text and Markdown
renders of reports (byte for byte), the row arguments and verdict words, copies taken when
rows and sections are added, the citation guard, and the ResuTable view of a solved state."""

import pytest

import kestrane

MD_HEAD = "| Quantity | Value | Entity | Clause | Verdict |\n|---|---|---|---|---|\n"


def one_row_report(row):
    """Report T with one section H holding `row`."""
    section = kestrane.Section("H")
    section.add_row(row)
    report = kestrane.Report("T")
    report.add_section(section)
    return report


# (row, plain-text row line, Markdown row line); every row is reported under T / H.
ROW_CASES = [
    pytest.param(
        kestrane.ReportRow("q", 2.0, "m", "pier 1"),
        "  q = 2.0 m  [pier 1]\n",
        "| q | 2.0 m | pier 1 | - | - |\n",
        id="value-only",
    ),
    pytest.param(
        kestrane.ReportRow("q", 2.0),
        "  q = 2.0  []\n",
        "| q | 2.0 |  | - | - |\n",
        id="no-unit-no-entity",
    ),
    pytest.param(
        kestrane.ReportRow("q", 2.0, "m", "pier 1", verdict="pass", margin=0.25),
        "  q = 2.0 m  [pier 1]  -> OK (margin 0.25)\n",
        "| q | 2.0 m | pier 1 | - | OK (margin 0.25) |\n",
        id="pass-with-margin",
    ),
    pytest.param(
        kestrane.ReportRow("q", 2.0, "m", "pier 1", verdict="fail"),
        "  q = 2.0 m  [pier 1]  -> NOT OK (margin 0.0)\n",
        "| q | 2.0 m | pier 1 | - | NOT OK (margin 0.0) |\n",
        id="fail-without-margin",
    ),
    pytest.param(
        kestrane.ReportRow("q", 2.0, "m", "pier 1", citation="EN 1992-1-1 6.2.2 (1)", verdict="ok", margin=1.5),
        "  q = 2.0 m  [pier 1]  (EN 1992-1-1 6.2.2 (1))  -> OK (margin 1.5)\n",
        "| q | 2.0 m | pier 1 | EN 1992-1-1 6.2.2 (1) | OK (margin 1.5) |\n",
        id="citation-before-verdict",
    ),
    pytest.param(
        kestrane.ReportRow("q", 2.0, "m", "pier 1", citation=""),
        "  q = 2.0 m  [pier 1]  ()\n",
        "| q | 2.0 m | pier 1 |  | - |\n",
        id="empty-citation-is-a-citation",
    ),
    pytest.param(
        kestrane.ReportRow("q", 2.0, "m", "pier 1", margin=9.0),
        "  q = 2.0 m  [pier 1]\n",
        "| q | 2.0 m | pier 1 | - | - |\n",
        id="margin-without-verdict-dropped",
    ),
    pytest.param(
        kestrane.ReportRow("a|b", -0.0, "kN|m", "bar 3\nend"),
        "  a|b = 0.0 kN|m  [bar 3\nend]\n",
        "| a\\|b | 0.0 kN\\|m | bar 3 end | - | - |\n",
        id="markdown-cells-escaped-negative-zero",
    ),
    pytest.param(
        kestrane.ReportRow(
            "σ", 1 / 3, "MPa", "bar 7", citation=" BAEL A.4.5,3 ", verdict="NOT OK", margin=-1234567.1234567
        ),
        "  σ = 0.333333 MPa  [bar 7]  ( BAEL A.4.5,3 )  -> NOT OK (margin -1234567.123457)\n",
        "| σ | 0.333333 MPa | bar 7 |  BAEL A.4.5,3  | NOT OK (margin -1234567.123457) |\n",
        id="six-decimals-verbatim-citation",
    ),
    pytest.param(
        kestrane.ReportRow("n", 1e20, verdict="pass", margin=1e-7),
        "  n = 100000000000000000000.0  []  -> OK (margin 0.0)\n",
        "| n | 100000000000000000000.0 |  | - | OK (margin 0.0) |\n",
        id="large-and-tiny",
    ),
]


@pytest.mark.parametrize("row, plain, markdown", ROW_CASES)
def test_row_renders(row, plain, markdown):
    report = one_row_report(row)
    assert report.render() == "===== T =====\n\n## H\n" + plain
    assert report.render_markdown() == "# T\n\n## H\n\n" + MD_HEAD + markdown


@pytest.mark.parametrize(
    "value, text",
    [(float("inf"), "+inf"), (float("-inf"), "-inf"), (2, "2.0"), (1.5, "1.5"), (0.1, "0.1")],
)
def test_value_texts(value, text):
    report = one_row_report(kestrane.ReportRow("q", value))
    assert report.render().endswith(f"  q = {text}  []\n")
    assert report.render_markdown().endswith(f"| q | {text} |  | - | - |\n")


# A NaN value prints "NaN"; a NaN margin prints with its verdict and is dropped without one.
@pytest.mark.parametrize("row, text, markdown", [
    (lambda: kestrane.ReportRow("M", float("nan"), unit="N"), "  M = NaN N  []\n", "| M | NaN N |  | - | - |\n"),
    (lambda: kestrane.ReportRow("M", 1.0, "N", "bar 1", None, "pass", float("nan")),
     "  M = 1.0 N  [bar 1]  -> OK (margin NaN)\n", "| M | 1.0 N | bar 1 | - | OK (margin NaN) |\n"),
    (lambda: kestrane.ReportRow("M", 1.0, margin=float("nan")), "  M = 1.0  []\n", "| M | 1.0 |  | - | - |\n"),
])
def test_a_nan_value_or_margin_is_printed(row, text, markdown):
    report = one_row_report(row())
    assert report.render().endswith(text)
    assert report.render_markdown().endswith(markdown)


def test_an_infinite_margin_is_printed_with_its_sign():
    report = one_row_report(kestrane.ReportRow("mu", 4.0, "", "pier", None, "fail", float("-inf")))
    assert report.render().endswith("  mu = 4.0  [pier]  -> NOT OK (margin -inf)\n")


def test_report_with_several_sections_byte_exact():
    loads = kestrane.Section("Loads")
    loads.add_row(kestrane.ReportRow("G", 120.0, "kN", "pier 2"))
    loads.add_row(kestrane.ReportRow("Q", 35.5, "kN", "pier 2", citation="EC1-2 4.3.2"))
    checks = kestrane.Section("Checks")
    checks.add_row(kestrane.ReportRow("sigma_c", 12.75, "MPa", "bar 4", "EC2 7.2 (2)", "ok", 0.15))
    checks.add_row(kestrane.ReportRow("w_k", 0.45, "mm", "bar 4", None, "KO", -0.05))
    report = kestrane.Report("Note de calcul: viaduc")
    report.add_section(loads)
    report.add_section(kestrane.Section("Empty"))
    report.add_section(checks)

    plain = (
        "===== Note de calcul: viaduc =====\n"
        "\n## Loads\n"
        "  G = 120.0 kN  [pier 2]\n"
        "  Q = 35.5 kN  [pier 2]  (EC1-2 4.3.2)\n"
        "\n## Empty\n"
        "\n## Checks\n"
        "  sigma_c = 12.75 MPa  [bar 4]  (EC2 7.2 (2))  -> OK (margin 0.15)\n"
        "  w_k = 0.45 mm  [bar 4]  -> NOT OK (margin -0.05)\n"
    )
    markdown = (
        "# Note de calcul: viaduc\n"
        "\n## Loads\n\n"
        "| Quantity | Value | Entity | Clause | Verdict |\n"
        "|---|---|---|---|---|\n"
        "| G | 120.0 kN | pier 2 | - | - |\n"
        "| Q | 35.5 kN | pier 2 | EC1-2 4.3.2 | - |\n"
        "\n## Empty\n\n"
        "| Quantity | Value | Entity | Clause | Verdict |\n"
        "|---|---|---|---|---|\n"
        "\n## Checks\n\n"
        "| Quantity | Value | Entity | Clause | Verdict |\n"
        "|---|---|---|---|---|\n"
        "| sigma_c | 12.75 MPa | bar 4 | EC2 7.2 (2) | OK (margin 0.15) |\n"
        "| w_k | 0.45 mm | bar 4 | - | NOT OK (margin -0.05) |\n"
    )
    assert report.render() == plain
    assert str(report) == plain
    assert report.render_markdown() == markdown
    # Rendering reads only: a second render is the same text.
    assert report.render() == plain and report.render_markdown() == markdown


def test_report_without_sections_is_its_title_line():
    report = kestrane.Report("T")
    assert report.render() == "===== T =====\n"
    assert str(report) == "===== T =====\n"
    assert report.render_markdown() == "# T\n"


def test_adding_copies_rows_and_sections():
    row = kestrane.ReportRow("q", 1.0)
    section = kestrane.Section("H")
    section.add_row(row)
    section.add_row(row)
    report = kestrane.Report("T")
    report.add_section(section)
    report.add_section(section)
    before = report.render()
    assert before == "===== T =====\n" + "\n## H\n  q = 1.0  []\n  q = 1.0  []\n" * 2
    # The section grows after being added; the report keeps the copies it took.
    section.add_row(kestrane.ReportRow("late", 2.0))
    assert report.render() == before
    later = kestrane.Report("T")
    later.add_section(section)
    assert later.render() == "===== T =====\n\n## H\n  q = 1.0  []\n  q = 1.0  []\n  late = 2.0  []\n"


@pytest.mark.parametrize(
    "word, shown",
    [
        ("ok", "OK"),
        ("Ok", "OK"),
        ("pass", "OK"),
        ("PASS", "OK"),
        ("ko", "NOT OK"),
        ("fail", "NOT OK"),
        ("FAIL", "NOT OK"),
        ("not ok", "NOT OK"),
        ("Not OK", "NOT OK"),
        ("notok", "NOT OK"),
        ("NotOk", "NOT OK"),
    ],
)
def test_verdict_words(word, shown):
    report = one_row_report(kestrane.ReportRow("q", 1.0, verdict=word, margin=0.5))
    assert report.render().endswith(f"  q = 1.0  []  -> {shown} (margin 0.5)\n")


@pytest.mark.parametrize(
    "word, quoted",
    [
        ("Maybe", "maybe"),
        (" ok", " ok"),
        ("ok ", "ok "),
        ("NOT  OK", "not  ok"),
        ("not-ok", "not-ok"),
        ("", ""),
        ("PASSED", "passed"),
        ("ÉCHEC", "Échec"),
        ("ＯＫ", "ＯＫ"),
    ],
)
def test_unknown_verdict_words_are_refused(word, quoted):
    with pytest.raises(ValueError) as e:
        kestrane.ReportRow("q", 1.0, verdict=word)
    assert str(e.value) == f"verdict must be 'pass'/'ok' or 'fail' (got '{quoted}')"


def refusal(call):
    with pytest.raises(TypeError) as e:
        call()
    return str(e.value), getattr(e.value, "__notes__", [])


@pytest.mark.parametrize(
    "call, text, name",
    [
        (lambda: kestrane.ReportRow(1, 2.0), "'int' object is not an instance of 'str'", "quantity"),
        (lambda: kestrane.ReportRow("q", "2.0"), "must be real number, not str", "value"),
        (lambda: kestrane.ReportRow("q", 2.0, None), "'None' is not an instance of 'str'", "unit"),
        (lambda: kestrane.ReportRow("q", 2.0, entity=b"pier"), "'bytes' object is not an instance of 'str'", "entity"),
        (lambda: kestrane.ReportRow("q", 2.0, citation=6.2), "'float' object is not an instance of 'str'", "citation"),
        (lambda: kestrane.ReportRow("q", 2.0, verdict=True), "'bool' object is not an instance of 'str'", "verdict"),
        (lambda: kestrane.ReportRow("q", 2.0, margin="0.5"), "must be real number, not str", "margin"),
        # Every argument is converted before the verdict word is looked at.
        (
            lambda: kestrane.ReportRow("q", 2.0, verdict="maybe", margin=None),
            "must be real number, not NoneType",
            "margin",
        ),
        (lambda: kestrane.Section(None), "'None' is not an instance of 'str'", "heading"),
        (lambda: kestrane.Report(["T"]), "'list' object is not an instance of 'str'", "title"),
        (
            lambda: kestrane.Section("H").add_row(kestrane.Section("H")),
            "'Section' object is not an instance of 'ReportRow'",
            "row",
        ),
        (
            lambda: kestrane.Report("T").add_section(kestrane.ReportRow("q", 1.0)),
            "'ReportRow' object is not an instance of 'Section'",
            "section",
        ),
        (
            lambda: kestrane.Report("T").add_section(kestrane.Report("T")),
            "'Report' object is not an instance of 'Section'",
            "section",
        ),
        (lambda: kestrane.require_citation(None), "'None' is not an instance of 'str'", "code"),
        (lambda: kestrane.require_citation("c", 1), "'int' object is not an instance of 'str'", "held"),
    ],
)
def test_argument_refusals_name_the_parameter(call, text, name):
    assert refusal(call) == (text, [f"while processing '{name}'"])


def test_arguments_by_keyword_and_numbers_as_floats():
    row = kestrane.ReportRow(margin=2, verdict="ok", citation="c", entity="e", unit="u", value=3, quantity="q")
    assert one_row_report(row).render().endswith("  q = 3.0 u  [e]  (c)  -> OK (margin 2.0)\n")
    section = kestrane.Section(heading="H")
    section.add_row(row=row)
    report = kestrane.Report(title="T")
    report.add_section(section=section)
    assert report.render() == one_row_report(row).render()
    assert kestrane.require_citation(code="c", held="x") == "x"
    assert refusal(lambda: kestrane.ReportRow("q")) == (
        "ReportRow.__new__() missing 1 required positional argument: 'value'",
        [],
    )


REFUSED_TO_CITE = (
    "REPORT: refusing to cite '{}' — no held clause text was supplied "
    "(v1 presents held citations only; it does not mint clause numbers)"
)


@pytest.mark.parametrize(
    "held",
    [None, "", "   ", " \n\t\r\x0b\x0c", "\u00a0\u3000\u2028\u2029\u202f\u205f\u1680\x85", "\u2000\u200a"],
)
def test_require_citation_refuses_missing_or_blank_text(held):
    with pytest.raises(ValueError) as e:
        kestrane.require_citation("EN 1992-1-1 §6.2.2", held)
    assert str(e.value) == REFUSED_TO_CITE.format("EN 1992-1-1 §6.2.2")


def test_require_citation_refuses_when_held_is_omitted():
    with pytest.raises(ValueError) as e:
        kestrane.require_citation("BAEL A.4.5")
    assert str(e.value) == REFUSED_TO_CITE.format("BAEL A.4.5")


@pytest.mark.parametrize("held", ["x", "  6.2.2 (1)\n", "\u200b", "\u00a0clause\u3000"])
def test_require_citation_returns_held_text_untrimmed(held):
    assert kestrane.require_citation("c", held) == held


def test_class_surface():
    def public(cls):
        return sorted(n for n in dir(cls) if not n.startswith("_"))

    assert public(kestrane.ReportRow) == []
    assert public(kestrane.Section) == ["add_row"]
    assert public(kestrane.Report) == ["add_section", "render", "render_markdown"]
    assert public(kestrane.ResuTable) == ["columns", "keyword", "render", "rows"]
    assert kestrane.ReportRow.__text_signature__ == (
        '(quantity, value, unit="", entity="", citation=None, verdict=None, margin=0.0)'
    )
    assert kestrane.Section.__text_signature__ == "(heading)"
    assert kestrane.Report.__text_signature__ == "(title)"
    assert kestrane.require_citation.__text_signature__ == "(code, held=None)"
    assert kestrane.Section.__doc__.endswith("a heading + an ordered list of rows.")
    # Rows and sections show nothing of their own: the default object representation.
    row, section = kestrane.ReportRow("q", 1.0), kestrane.Section("H")
    assert repr(row).startswith("<builtins.ReportRow object at 0x")
    assert str(section) == repr(section) and repr(section).startswith("<builtins.Section object at 0x")
    with pytest.raises(TypeError) as e:
        kestrane.ResuTable()
    assert str(e.value) == "cannot create 'builtins.ResuTable' instances"


def axial_bar():
    """Bar 1 from node 1 (fixed) to node 2 at x = 2, EA = 1e6, pulled by 1000 N along x."""
    m = kestrane.Model()
    m.add_node(0, 0, 0)
    m.add_node(2, 0, 0)
    m.add_section(sx=1e-2, ix=1e-4, iy=1e-4, iz=1e-4)
    m.add_material(1e8)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case("pull").nodal_force(2, fx=1000.0)
    return m.solve()


def test_resu_table_fields_and_render():
    r = axial_bar()
    depla = r.table("depla")
    assert depla.keyword() == "DEPLA"
    assert depla.columns() == ["dx", "dy", "dz", "rx", "ry", "rz"]
    rows = depla.rows()
    assert [label for label, _ in rows] == ["node 1", "node 2"]
    assert rows[1][1][0] == pytest.approx(0.002)
    text = (
        "# RESU DEPLA (case 0)\n"
        "      entity              dx              dy              dz              rx              ry              rz\n"
        "      node 1             0.0             0.0             0.0             0.0             0.0             0.0\n"
        "      node 2           0.002             0.0             0.0             0.0             0.0             0.0\n"
    )
    assert depla.render() == text
    assert str(depla) == text
    # Each call hands out new lists; changing one leaves the table as it was.
    rows[0][1][0] = 99.0
    depla.columns().append("extra")
    assert depla.rows()[0][1][0] == 0.0 and len(depla.columns()) == 6
    press = r.table("PRESS", nodes=[1])
    assert press.keyword() == "PRESS"
    assert press.rows()[0][0] == "node 1"
    assert press.rows()[0][1][0] == pytest.approx(-1000.0)
    contr = r.table("contr", end="extremity")
    assert contr.keyword() == "CONTR"
    assert contr.columns() == ["N", "Ty", "Tz", "Mx", "My", "Mz"]
    assert contr.rows()[0][0] == "bar 1"
    assert contr.rows()[0][1][0] == pytest.approx(1000.0)


def markdown_cells(line):
    """The cells of a GitHub table row: split at every "|" not escaped by a backslash, the
    escape dropped, the outer pipes and the blanks around each cell removed."""
    cells, cell, escaped = [], "", False
    for ch in line.strip()[1:-1]:
        if ch == "|" and not escaped:
            cells.append(cell.strip())
            cell = ""
        elif ch == "\\" and not escaped:
            escaped = True
            continue
        else:
            cell += ch
        escaped = False
    return cells + [cell.strip()]


def test_markdown_rows_keep_five_cells_whatever_their_texts():
    ductility = kestrane.ductility_check([0.0, 0.05, 0.125], 0.05, 2.0)
    rows = ductility.report_rows("pier P3") + [
        kestrane.ReportRow("M|Ed", 1.5, "kN|m", "bar 12 | origin", citation="6.1 |\r\nnote"),
        kestrane.ReportRow("shear\rforce", 2.0, "kN", "bar 1\nbar 2", verdict="pass"),
    ]
    section = kestrane.Section("checks\nof pier P3")
    for row in rows:
        section.add_row(row)
    report = kestrane.Report("T|x\r\n")
    report.add_section(section)
    lines = report.render_markdown().split("\n")
    assert lines[:4] == ["# T|x ", "", "## checks of pier P3", ""]
    table = lines[4:-1]
    assert [markdown_cells(line) for line in table[2:]] == [
        ["mu (ductility demand)", "2.5", "pier P3, peak |delta| = 0.125 @ step 2", "-", "-"],
        ["mu_a (capacity)", "2.0", "pier P3", kestrane.jra_note(), "NOT OK (margin -0.25)"],
        ["M|Ed", "1.5 kN|m", "bar 12 | origin", "6.1 | note", "-"],
        ["shear force", "2.0 kN", "bar 1 bar 2", "-", "OK (margin 0.0)"],
    ]
    # The plain text keeps every text as held.
    assert "  M|Ed = 1.5 kN|m  [bar 12 | origin]  (6.1 |\r\nnote)\n" in report.render()


@pytest.mark.parametrize("family, end", [("contr", "origin"), ("contr", "extremity"), ("depla", "origin"),
                                         ("press", "origin")])
def test_table_columns_widen_so_values_stay_under_their_headers(family, end):
    # The three-span bridge in millimetres: moments of about 6e10 N·mm print in 19 bytes.
    from three_span_bridge import build
    table = build(unit=1000.0).solve().table(family, 0, end)
    header, *lines = table.render().split("\n")[1:-1]
    edges = [i + 1 for i, ch in enumerate(header) if ch != " " and (i + 1 == len(header) or header[i + 1] == " ")]
    assert len(edges) == 7
    for line in lines:
        assert len(line) == len(header)
        assert all(line[e - 1] != " " and (e == len(line) or line[e] == " ") for e in edges), line
    # Each column is as wide as its widest text and one space, or the standard 16 bytes.
    starts = [0] + edges[:-1]
    for k in range(1, 7):
        widest = max(len(line[starts[k]:edges[k]].strip()) for line in [header] + lines)
        assert edges[k] - starts[k] == max(16, widest + 1)
    if family == "contr":
        assert max(edges[k] - starts[k] for k in range(1, 7)) > 16
