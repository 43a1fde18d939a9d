"""Runs from Python against packetron-sim, compared with orchelon-cli run on the same scenario."""

import json
import signal
import subprocess
import sys
import textwrap
import threading

import pytest

import orchelon
from conftest import cli, unused_port

WARN_AND_FAIL = "[rpc]\nresult.18 = 1|0|Connections still closing\nresult.42 = 2|0|No receiver\n"


def scenario():
    sc = orchelon.Scenario()
    g, a = sc.generator, sc.answering
    g.append(orchelon.Line("repeat", count=2))
    g.append(orchelon.Line("stop_all_connections", indent=1))
    g.append(orchelon.Line("end_repeat"))
    g.append(orchelon.Line("wait", kind="duration", second=1))
    g.append(orchelon.Line("stop_sniffer"))
    for command in ("start_receiver", "stop_receiver", "stop_sniffer"):
        a.append(orchelon.Line(command, part="answering"))
    return sc


def trace_of_cli(records):
    return [(r["part"], r["line"], r["text"], r["warning"], r["error"]) for r in records if r["type"] == "trace"]


def test_a_run_with_a_warning_and_a_failure_traces_as_the_cli(sim, station):
    port = sim(WARN_AND_FAIL)
    sc = scenario()
    orchelon.save(sc, station / "run.scn")
    said = cli("run", station / "run.scn", "--attach", "--json", "--port", port)
    records = [json.loads(l) for l in said.stdout.decode().splitlines()]

    seen = []
    trace = station / "trace.txt"
    result = orchelon.run(sc, port=port, attach=True, trace=trace, on_event=seen.append)
    file = trace.read_bytes().decode("latin-1")
    assert file.startswith("-- IP Generator Part Execution Results\r\n")
    assert "\tSTOP RECEIVER: No receiver\r\n" in file
    assert result.exit_status == said.returncode == 1
    mine = [(e.part, e.line, e.text, e.warning, e.error) for e in result.trace]
    for part in ("generator", "answering"):
        assert [t for t in mine if t[0] == part] == [t for t in trace_of_cli(records) if t[0] == part]
    assert ("generator", 2, "(Repeat - 02/02) STOP ALL CONNECTIONS: Connections still closing", True, False) in mine
    assert ("answering", 2, "STOP RECEIVER: No receiver", False, True) in mine
    # Events came as they happened, in order, and are the result's.
    assert [e.kind for e in seen] == [e.kind for e in result.events]
    assert seen[0].kind == "run_started" and seen[-1].kind == "run_ended"
    ended = {e.part: e.failed for e in seen if e.kind == "part_ended"}
    assert ended == {"generator": False, "answering": True}
    g, a = result.generator, result.answering
    assert (g.outcome, g.warnings, g.errors) == ("finished", 2, 0)
    assert (a.outcome, a.errors) == ("failed", 1)
    # Lines run as the CLI's summary counts them.
    summary = {r["part"]: r for r in records if r["type"] == "part_ended"}
    assert g.lines_run == summary["generator"]["lines_run"]
    assert a.lines_run == summary["answering"]["lines_run"]


def test_statuses_of_runs_that_do_not_get_under_way(station):
    empty = station / "empty.scn"
    orchelon.save(orchelon.Scenario(), empty)
    one = station / "one.scn"
    sc = orchelon.Scenario()
    sc.generator.append(orchelon.Line("stop_sniffer"))
    orchelon.save(sc, one)
    port = unused_port()
    for path in (empty, one):
        result = orchelon.run(path, port=port, attach=True, wait=0)
        assert result.exit_status == cli("run", path, "--attach", "--port", port, "--wait", "0").returncode
    assert orchelon.run(empty, port=port, attach=True).exit_status == 5
    # A trace file that cannot be written: told, and the status the tool gives.
    missing = station / "missing" / "t.txt"
    result = orchelon.run(one, port=port, attach=True, trace=missing)
    said = cli("run", one, "--attach", "--port", port, "--trace", missing)
    assert result.exit_status == said.returncode == 2
    assert said.stderr.decode() == f"orchelon-cli: {result.events[0].text}\n"


def test_the_gil_is_free_while_the_run_waits_and_on_event_can_stop_it(sim):
    port = sim()
    sc = orchelon.Scenario()
    sc.generator.append(orchelon.Line("wait", kind="duration", second=1))
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(1)
            done.wait(0.01)

    t = threading.Thread(target=count)
    t.start()
    try:
        assert orchelon.run(sc, port=port, attach=True).exit_status == 0
        during = len(ticks)
    finally:
        done.set()
        t.join()
    assert during > 1

    long = orchelon.Scenario()
    long.generator.append(orchelon.Line("wait", kind="duration", minute=1))

    def refuse(event):
        if event.kind == "run_started":
            raise ValueError("enough")

    with pytest.raises(ValueError, match="enough"):
        orchelon.run(long, port=port, attach=True, on_event=refuse)
    # The session is free again: a next run gets under way.
    assert orchelon.run(sc, port=port, attach=True).exit_status == 0


CTRL_C = textwrap.dedent(
    """
    import sys
    import orchelon
    sc = orchelon.Scenario()
    sc.generator.append(orchelon.Line("wait", kind="duration", minute=1))
    sc.answering.append(orchelon.Line("wait", kind="duration", minute=1, part="answering"))
    def shown(event):
        if event.kind == "run_started":
            print("started", flush=True)
    try:
        orchelon.run(sc, port=int(sys.argv[1]), attach=True, on_event=shown)
    except orchelon.RunInterrupted as stopped:
        r = stopped.result
        kinds = [e.kind for e in r.events]
        print("interrupted", r.exit_status, r.generator.outcome, r.answering.outcome,
              "stopped" in kinds, "run_ended" in kinds, isinstance(stopped, KeyboardInterrupt), flush=True)
    """
)


def test_ctrl_c_stops_the_run_as_the_cli_first_ctrl_c(sim):
    port = sim()
    p = subprocess.Popen([sys.executable, "-c", CTRL_C, str(port)], stdout=subprocess.PIPE, text=True)
    assert p.stdout.readline() == "started\n"
    p.send_signal(signal.SIGINT)
    out, _ = p.communicate(timeout=120)
    assert p.returncode == 0
    assert out == "interrupted 1 stopped stopped True True True\n"
