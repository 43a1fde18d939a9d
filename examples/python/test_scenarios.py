"""Scenarios as pytest tests, run against packetron-sim (or a real Packetron).

    PYTHONPATH=build/python ORC_SIM_PATH=build/simulator/packetron-sim \\
        python3 -m pytest examples/python/test_scenarios.py

Each test starts packetron-sim on a free port, in a runtime folder of its own, scripted to
answer Stop Sniffer with a warning; each scenario is one parametrised case that asserts on
its trace.
"""

import os
import socket
import subprocess
import time

import pytest

import orchelon

SIM = os.environ.get("ORC_SIM_PATH", "packetron-sim")


@pytest.fixture
def packetron(tmp_path, monkeypatch):
    run = tmp_path / "run"
    run.mkdir(mode=0o700)
    monkeypatch.setenv("ORCHELON_RUNTIME_DIR", str(run))
    monkeypatch.setenv("ORCHELON_REGISTRY_ROOT", str(tmp_path))
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    config = tmp_path / "sim.cfg"
    config.write_text("[rpc]\nresult.22 = 1|0|No capture in progress\n")
    sim = subprocess.Popen([SIM, "--port", str(port), "--config", str(config)])
    while not (run / "pipe.Packetronnamedpipe").exists():
        assert sim.poll() is None, "packetron-sim ended"
        time.sleep(0.05)
    yield port
    sim.terminate()
    sim.wait()


def lines(*commands):
    sc = orchelon.Scenario()
    for command, fields in commands:
        sc.generator.append(orchelon.Line(command, **fields))
    return sc


CASES = {
    "repeat": (lines(("repeat", {"count": 3}), ("stop_all_connections", {"indent": 1}), ("end_repeat", {})),
               0, "(Repeat - 03/03) STOP ALL CONNECTIONS: Command successful"),
    "wait": (lines(("wait", {"kind": "duration", "second": 1})), 0, "WAIT: Instruction executed"),
    "warning": (lines(("stop_sniffer", {})), 0, "STOP SNIFFER: No capture in progress"),
}


@pytest.mark.parametrize("name", CASES)
def test_scenario(packetron, name):
    sc, status, expected = CASES[name]
    result = orchelon.run(sc, port=packetron, attach=True, wait=10)
    texts = [e.text for e in result.trace if e.part == "generator"]
    assert result.exit_status == status, texts
    assert expected in texts
    assert result.generator.outcome == "finished"
