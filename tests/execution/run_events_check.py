"""Checks a stream of orchelon-cli run --json against docs/run-events.schema.json with the
jsonschema package, and the rules a schema cannot say: one scenario throughout, exactly one
run_ended and it comes last, a part_ended per part of a run that started. Prints what the
tests compare: one line per record kind that counts (trace entries of command lines, part
and run ends). Usage: run_events_check.py SCHEMA STREAM"""
import json
import sys

import jsonschema

schema = json.load(open(sys.argv[1], encoding="utf-8"))
validator = jsonschema.Draft202012Validator(schema)
raw = open(sys.argv[2], "rb").read()
text = raw.decode("utf-8")  # the stream is UTF-8 or it is broken
assert text.endswith("\n"), "the stream does not end on a line end"
records = [json.loads(line) for line in text.splitlines()]
assert records, "empty stream"
for r in records:
    errors = sorted(validator.iter_errors(r), key=lambda e: e.path)
    assert not errors, "%s: %s" % (r, "; ".join(e.message for e in errors))
assert len({r["scenario"] for r in records}) == 1, "records of several scenarios"
types = [r["type"] for r in records]
assert types.count("run_ended") == 1 and types[-1] == "run_ended", types
if "run_started" in types:
    ended = [r["part"] for r in records if r["type"] == "part_ended"]
    assert sorted(ended) == ["answering", "generator"], ended
    assert types.index("run_started") < min(i for i, t in enumerate(types) if t == "part_ended")
else:
    assert "trace" not in types and "part_ended" not in types, types
for r in records:
    if r["type"] == "trace" and r["line"] is not None:
        print("trace|%s|%d|%d" % (r["part"], r["line"], r["code"]))
    elif r["type"] == "part_ended":
        print("part_ended|%s|%s|%d|%d|%d" % (r["part"], r["outcome"], r["lines_run"], r["warnings"], r["errors"]))
    elif r["type"] == "run_ended":
        print("run_ended|%d|%s" % (r["status"], "|".join(
            "%s %s %d %d %d" % (p["part"], p["outcome"], p["lines_run"], p["warnings"], p["errors"])
            for p in r["parts"])))
