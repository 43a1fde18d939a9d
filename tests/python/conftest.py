"""Fixtures of the Python package's tests: a private runtime folder and settings for every
test, the real orchelon-cli, and packetron-sim on a free port."""

import os
import socket
import subprocess
import time

import pytest

CLI = os.environ.get("ORC_CLI_PATH", "orchelon-cli")
SIM = os.environ.get("ORC_SIM_PATH", "packetron-sim")
SOURCE = os.environ.get("ORC_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


@pytest.fixture(autouse=True)
def station(tmp_path, monkeypatch):
    """Runtime folder, registry (UTC times) and logs of the test's own."""
    run = tmp_path / "run"
    run.mkdir(mode=0o700)
    reg = tmp_path / "reg"
    reg.mkdir()
    (reg / "HKEY_CURRENT_USER.reg").write_text(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron\\Settings]\n"
        '"OrchelonDebugLevel"=dword:00000000\n"UseLocalTime"=dword:00000000\n'
    )
    monkeypatch.setenv("ORCHELON_RUNTIME_DIR", str(run))
    monkeypatch.setenv("ORCHELON_REGISTRY_ROOT", str(reg))
    monkeypatch.setenv("ORCHELON_DEBUG_OUTPUT", str(tmp_path / "debug.txt"))
    monkeypatch.setenv("ORCHELON_EVENT_LOG", str(tmp_path / "no-event-log"))
    monkeypatch.chdir(tmp_path)
    return tmp_path


def cli(*args, check=None):
    """orchelon-cli ARGS: its exit status, stdout and stderr (bytes)."""
    p = subprocess.run([CLI, *map(str, args)], capture_output=True, timeout=120)
    if check is not None:
        assert p.returncode == check, p.stderr.decode(errors="replace")
    return p


def unused_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture
def sim(station):
    """Starts packetron-sim with a config text; its port."""
    started = []

    def start(config="[rpc]\n"):
        port = unused_port()
        cfg = station / f"sim{port}.cfg"
        cfg.write_text(config)
        p = subprocess.Popen([SIM, "--port", str(port), "--config", str(cfg), "--log", str(station / "sim.jsonl")])
        started.append(p)
        presence = station / "run" / "pipe.Packetronnamedpipe"
        for _ in range(400):
            if presence.exists():
                break
            time.sleep(0.05)
        assert presence.exists(), "packetron-sim did not start"
        return port

    yield start
    for p in started:
        p.terminate()
        p.wait(timeout=30)
