"""The machinery of the non-finite sweep over the public API: a row gives one callable a small valid
call; every float of its arguments (inside lists, tuples and dicts too) is put in turn at NaN, +inf
and -inf, and the outcome is sorted into a refusal naming the argument, a NaN or infinity visible in
every output the number moved, or an ordinary-looking answer (a finite value moved, nothing moved, a
changed shape), which stands only as a listed meaning with its reason. The rows live in the
nonfinite_rows_*.py tables."""

import math
import re

import kestrane

NAN, INF = math.nan, math.inf
VALUES = (NAN, INF, -INF)


def value_key(value):
    return "nan" if math.isnan(value) else ("inf" if value > 0 else "-inf")


def indices(slot):
    """The indices and keys of a slot, outermost first: "points[2][0]" gives ["2", "0"]."""
    return [key.strip("'") for key in re.findall(r"\[([^\]]*)\]", slot)]


class Refused:
    """A ValueError naming the argument: its name as a word of the text, or one of `names` where the
    engine's text names the argument by the words of its rule (a row's reviewed choice); "{0}", "{1}" in
    a name stand for the slot's indices, so the text must name the element too."""

    def __init__(self, *names):
        self.names = names

    def wanted(self, param, slot):
        return [name.format(*indices(slot)) for name in self.names] or [param]

    def describe(self, param, slot):
        return "refused naming " + " or ".join(repr(name) for name in self.wanted(param, slot))

    def matches(self, outcome, param, slot):
        if outcome.kind != "refused":
            return False
        return any(re.search(r"(?<![A-Za-z0-9_])" + re.escape(name) + r"(?![A-Za-z0-9_])", outcome.detail)
                   for name in self.wanted(param, slot))


class Visible:
    """Returned, every output the number moved holding NaN or an infinity."""

    def describe(self, param, slot):
        return "NaN or inf visible in every output it moved"

    def matches(self, outcome, param, slot):
        return outcome.kind == "visible"


class Meaning:
    """Returned an ordinary-looking answer that is right: a limit, an edge meaning every finite value
    beyond shares, or a number the answer does not read; `reason` says which."""

    def __init__(self, reason):
        assert len(reason.split()) >= 4, reason
        self.reason = reason

    def describe(self, param, slot):
        return "the listed meaning (" + self.reason + ")"

    def matches(self, outcome, param, slot):
        return outcome.kind == "ordinary"


REFUSED = Refused()
VISIBLE = Visible()


class Row:
    """One callable's valid call. `name` is "function", "Class" (the constructor) or "Class.method";
    `kwargs` the call's arguments by keyword; `setup()` makes the receiver of a method (fresh for each
    call; a static method's receiver is its class); `then(receiver, result)` gives what the caller reads
    next (a builder is judged by the analysis run after it); `expect` maps an argument's name, one slot
    ("vals[1]") or a family of slots ("points[*][0]") to an outcome or to {"nan"|"inf"|"-inf": outcome};
    unlisted slots expect a refusal naming their argument."""

    def __init__(self, name, kwargs, setup=None, then=None, expect=None):
        self.name = name
        self.kwargs = kwargs
        self.setup = setup
        self.then = then
        self.expect = expect or {}
        self._base = None

    @property
    def params(self):
        return list(self.kwargs)

    def callable_of(self, receiver):
        owner, _, method = self.name.partition(".")
        if not method:
            return getattr(kestrane, owner)
        return getattr(receiver if receiver is not None else getattr(kestrane, owner), method)

    def run(self, kwargs):
        receiver = self.setup() if self.setup else None
        result = self.callable_of(receiver)(**kwargs)
        return self.then(receiver, result) if self.then else result

    def base(self):
        if self._base is None:
            self._base = flatten(self.run(self.kwargs))
        return self._base

    def expected(self, slot, param, value):
        """The outcome listed for `slot` at `value`: the slot's own, then its family's ("points[*][0]"),
        then its argument's; a level listing other values only passes the value on."""
        families = [want for key, want in self.expect.items()
                    if "*" in key and re.fullmatch(re.escape(key).replace(r"\*", r"[^\]]*"), slot)]
        for spec in [self.expect.get(slot)] + families + [self.expect.get(param)]:
            if isinstance(spec, dict):
                spec = spec.get(value_key(value))
            if spec is not None:
                return spec
        return REFUSED


def slots(value, path):
    """The (path, float) places of a nested argument, a path being the argument's name then its
    indices and keys as Python writes them ("vals[1]", "origin['sx']")."""
    if isinstance(value, float):
        yield path
    elif isinstance(value, (list, tuple)):
        for i, item in enumerate(value):
            yield from slots(item, f"{path}[{i}]")
    elif isinstance(value, dict):
        for key, item in value.items():
            yield from slots(item, f"{path}[{key!r}]")


def poisoned(kwargs, slot, bad):
    """A copy of `kwargs` whose float at `slot` is `bad`."""
    def put(value, path):
        if path == slot:
            return bad
        if isinstance(value, (list, tuple)):
            items = [put(item, f"{path}[{i}]") for i, item in enumerate(value)]
            return items if isinstance(value, list) else tuple(items)
        if isinstance(value, dict):
            return {key: put(item, f"{path}[{key!r}]") for key, item in value.items()}
        return value
    return {name: put(value, name) for name, value in kwargs.items()}


def flatten(value, depth=0):
    """The leaves of a result, in order: numbers, texts, None, bools and type names, read through
    lists, tuples, dicts and the properties of the module's objects."""
    if isinstance(value, (list, tuple)):
        out = [("open", len(value))]
        for item in value:
            out += flatten(item, depth)
        return out
    if isinstance(value, dict):
        out = [("open", len(value))]
        for key in value:
            out += [("key", key)] + flatten(value[key], depth)
        return out
    if value is None or isinstance(value, (bool, int, float, str, bytes)):
        return [value]
    out = [("object", type(value).__name__)]
    if depth < 3:
        for name in sorted(vars(type(value))):
            if not name.startswith("_") and type(vars(type(value))[name]).__name__ == "getset_descriptor":
                out += flatten(getattr(value, name), depth + 1)
    return out


def same_leaf(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    return type(a) is type(b) and a == b


def non_finite(leaf):
    if isinstance(leaf, float):
        return not math.isfinite(leaf)
    if isinstance(leaf, str):
        return re.search(r"(?<![a-z])(nan|inf)(?![a-z])", leaf, re.IGNORECASE) is not None
    return False


class Outcome:
    """What a poisoned call did: "refused" (ValueError, its text), "error" (another exception),
    "visible" or "ordinary" (with what was ordinary about it)."""

    def __init__(self, kind, detail):
        self.kind = kind
        self.detail = detail

    def __str__(self):
        return f"{self.kind}: {self.detail}"


def classify(row, kwargs):
    try:
        got = flatten(row.run(kwargs))
    except ValueError as e:
        return Outcome("refused", str(e))
    except Exception as e:  # every other kind of failure is a fault the sweep reports by its type
        return Outcome("error", f"{type(e).__name__}: {e}")
    base = row.base()
    if len(got) != len(base) or any(isinstance(a, tuple) != isinstance(b, tuple) or
                                    (isinstance(a, tuple) and a != b) for a, b in zip(got, base)):
        return Outcome("ordinary", f"the answer changed shape: {short(got)}")
    moved = [(i, a) for i, (a, b) in enumerate(zip(got, base)) if not same_leaf(a, b)]
    if not moved:
        return Outcome("ordinary", f"no output moved: {short(got)}")
    finite = [a for _, a in moved if not non_finite(a)]
    if finite:
        return Outcome("ordinary", f"outputs moved to finite values {short(finite)} in {short(got)}")
    return Outcome("visible", short(got))


def short(leaves, limit=8):
    shown = [leaf for leaf in leaves if not isinstance(leaf, tuple)]
    text = ", ".join(repr(leaf) for leaf in shown[:limit])
    return "[" + text + (", ..." if len(shown) > limit else "") + "]"


def sweep(row, param):
    """The mismatches of every slot of `param` at every value, as lines naming the call."""
    lines = []
    for slot in slots(row.kwargs[param], param):
        for bad in VALUES:
            want = row.expected(slot, param, bad)
            outcome = classify(row, poisoned(row.kwargs, slot, bad))
            if not want.matches(outcome, param, slot):
                lines.append(f"{row.name}({slot}={bad!r}): expected {want.describe(param, slot)}, got {outcome}")
    return lines
