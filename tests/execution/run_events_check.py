"""Checks a stream of orchelon-cli run --json against docs/run-events.schema.json with the
jsonschema package, and the rules a schema cannot say: exactly one run_ended and it comes
last, each scenario's records together and ended by its scenario_ended (a scenario a stopped
campaign did not run: one message), a part_ended per part of a run that started. Prints what
the tests compare: one line per record kind that counts (trace entries of command lines,
part, scenario and run ends). Usage: run_events_check.py SCHEMA STREAM"""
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
types = [r["type"] for r in records]
assert types.count("run_ended") == 1 and types[-1] == "run_ended", types
# A campaign's scenarios follow one another: each one's records together, ended by its
# scenario_ended; the ones a stopped campaign did not run have a message only.
segments = []
for r in records[:-1]:
    if not segments or segments[-1][0]["scenario"] != r["scenario"] or segments[-1][-1]["type"] == "scenario_ended":
        segments.append([])
    segments[-1].append(r)
ended = [seg[0]["scenario"] for seg in segments if seg[-1]["type"] == "scenario_ended"]
assert [s["scenario"] for s in records[-1]["scenarios"]] == ended, (records[-1], ended)
for seg in segments:
    kinds = [r["type"] for r in seg]
    assert kinds.count("scenario_ended") <= 1, kinds
    if kinds[-1] != "scenario_ended":
        assert kinds == ["message"], kinds  # not run
        continue
    if "run_started" in kinds:
        parts = [r["part"] for r in seg if r["type"] == "part_ended"]
        assert sorted(parts) == ["answering", "generator"], parts
        assert kinds.index("run_started") < min(i for i, t in enumerate(kinds) if t == "part_ended")
    else:
        assert "trace" not in kinds and "part_ended" not in kinds, kinds
for r in records:
    if r["type"] == "scenario_ended":
        print("scenario_ended|%s|%d|%s" % (r["scenario"].rsplit("/", 1)[-1], r["status"], " ".join(
            "%s %s %d %d %d" % (p["part"], p["outcome"], p["lines_run"], p["warnings"], p["errors"])
            for p in r["parts"])))
for r in records:
    if r["type"] == "trace" and r["line"] is not None:
        print("trace|%s|%d|%d" % (r["part"], r["line"], r["code"]))
    elif r["type"] == "part_ended":
        print("part_ended|%s|%s|%d|%d|%d" % (r["part"], r["outcome"], r["lines_run"], r["warnings"], r["errors"]))
    elif r["type"] == "run_ended":
        print("run_ended|%d|%s" % (r["status"], "|".join(
            "%s %s %d %d %d" % (p["part"], p["outcome"], p["lines_run"], p["warnings"], p["errors"])
            for p in r["parts"])))
