"""The packetron package against a real packetron-sim over the library's pipe."""

import os
import pathlib
import struct
import subprocess
import sys
import threading
import time

import pytest

import packetron
from packetron import Capture, Generator, PacketronError, Receiver, Sender, Tab
from packetron_sim import Sim

GEN, ANS = Tab.GENERATOR, Tab.ANSWERING


@pytest.fixture
def env(tmp_path, monkeypatch):
    monkeypatch.setenv("ORCHELON_RUNTIME_DIR", str(tmp_path / "run"))
    monkeypatch.setenv("ORCHELON_REGISTRY_ROOT", str(tmp_path / "registry"))
    monkeypatch.delenv("PACKETRON_REPLY_TIMEOUT_MS", raising=False)
    return tmp_path


@pytest.fixture
def sim(env):
    s = Sim(env)
    yield s
    assert s.stop() == 0


def test_every_call_reaches_packetron_and_records_come_back(sim, tmp_path):
    sender = Sender(ip_addr="10.1.2.3", port=6000, protocol=1,
                    generator=Generator(data_mode=1, char_kind=3, throughput_given=True, throughput=800,
                                        echo_filename="echo.bin", size_kind=2, size_alt1=100, size_alt2=200))
    receiver = Receiver(ip_addrs=["255.255.255.255", "192.168.0.9"], ip_add_index=1, port=7000,
                        mode=3, file_name="answers.bin")
    capture = Capture(clear=False, capture_list=["eth0", "eth1"], capture_file="cap.bin")
    with packetron.connect() as pk:
        assert pk.get_state() == 0
        pk.set_parameter(3, sender)
        pk.set_parameter(4, receiver)
        assert pk.get_parameter(3, GEN) == sender
        back = pk.get_parameter(4, ANS)
        assert (back.ip_addrs, back.ip_add_index, back.port, back.mode, back.file_name) == \
            (receiver.ip_addrs, 1, 7000, 3, "answers.bin")
        pk.start_connection(0, GEN)  # connection 0 is taken by these three
        pk.stop_connection(16, ANS)
        pk.set_connection_state(2, GEN, 2)
        pk.set_capture_parameter(capture)
        assert capture.capture_list == ["eth0", "eth1"]
        pk.start_capture()
        pk.stop_capture()
        pk.set_statistic_parameter("stats.csv", ANS)
        pk.start_statistic(GEN)
        pk.stop_statistic(ANS)
        pk.load_context("a.ctx")
        pk.save_context("b" * 259)  # the longest name its field holds
        cleared = Capture()
        cleared.capture_list = ["kept only until sent"]
        pk.set_capture_parameter(cleared)
        assert cleared.capture_list == []  # the library empties the record it is given
    assert sim.codes() == [2, 1, 7, 8, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 3, 4, 12, 2]
    req = dict(enumerate(sim.requests()))
    code, sent = req[2]
    assert struct.unpack_from("<iI", sent, 8) == (3, 0x0302010A)  # first octet in the lowest byte
    assert sent[12 + 16 + 665:].startswith(b"echo.bin\0")  # the generator's echo file name
    assert req[9][1][8] == 0 and req[9][1][9:13] == b"eth0"
    assert req[12][1][8:12] == struct.pack("<i", 3) and req[12][1][12:21] == b"stats.csv"
    assert req[15][1][8:14] == b"a.ctx\0"
    assert req[17][1][9:3009] == bytes(3000)
    assert req[17][1][3009:3021] == b"capture.cap\0"


REFUSED = [
    # (what, call, field)
    ("throughput under 8", lambda pk: pk.set_parameter(1, Sender(generator=Generator(throughput_given=True, throughput=7))),
     "generator.throughput"),
    ("random characters out of order",
     lambda pk: pk.set_parameter(1, Sender(generator=Generator(data_mode=1, char_kind=1, char_rand_low=9, char_rand_high=3))),
     "generator.char_rand_low, generator.char_rand_high"),
    ("external generator without its library", lambda pk: pk.set_parameter(2, Receiver(generator=Generator(source=1))),
     "generator.external_library"),
    ("name filling its whole field", lambda pk: pk.set_parameter(1, Sender(generator=Generator(echo_filename="e" * 260))),
     "generator.echo_filename"),
    ("multicast sender address", lambda pk: pk.set_parameter(1, Sender(ip_addr="224.0.0.1")), "ip_addr"),
    ("port 0", lambda pk: pk.set_parameter(1, Sender(port=0)), "port"),
    ("receiver's first address", lambda pk: pk.set_parameter(1, Receiver(ip_addrs=["10.0.0.1", "10.0.0.2"])), "ip_addrs[0]"),
    ("answering mode without its file", lambda pk: pk.set_parameter(1, Receiver(mode=1)), "file_name"),
    ("negative kind", lambda pk: pk.set_parameter(1, Sender(generator=Generator(delay_kind=-1))), "generator.delay_kind"),
    ("connection 0 for parameters", lambda pk: pk.set_parameter(0, Sender()), "cnx_id"),
    ("connection 17", lambda pk: pk.start_connection(17, GEN), "cnx_id"),
    ("side 4", lambda pk: pk.get_parameter(1, 4), "tab"),
    ("connection state 3", lambda pk: pk.set_connection_state(1, GEN, 3), "state"),
    ("capture list without an end", lambda pk: pk.set_capture_parameter(Capture(clear=False, capture_list=["x"] * 50)),
     "capture_list[49]"),
    ("empty capture list", lambda pk: pk.set_capture_parameter(Capture(clear=False)), "capture_list[0]"),
    ("statistics side 1", lambda pk: pk.start_statistic(1), "tab"),
    ("context name of 260 bytes", lambda pk: pk.load_context("c" * 260), "file_name"),
    ("empty statistics name", lambda pk: pk.set_statistic_parameter("", GEN), "file_name"),
]


@pytest.mark.parametrize("what,call,field", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused_argument_names_its_field(sim, what, call, field):
    with packetron.connect() as pk:
        with pytest.raises(PacketronError) as refused:
            call(pk)
        pk.start_capture()  # the refusal left the link usable
    e = refused.value
    assert (e.code, e.reason, e.field) == (6, "invalid argument", field)
    assert "invalid argument (error 6)" in str(e) and str(e).endswith(field)
    assert sim.codes() == [2, 13, 2]  # nothing refused was sent


@pytest.mark.parametrize("record,field,kind", [
    (Sender(port=2**31), "port", ValueError),
    (Sender(ip_addr="10.0.0.256"), "ip_addr", ValueError),
    (Sender(ip_addr=0x0100007F), "ip_addr", TypeError),
    (Sender(generator=Generator(source_file_name="s" * 261)), "generator.source_file_name", ValueError),
    (Sender(generator=Receiver()), "Generator", TypeError),
    (Receiver(ip_addrs=["255.255.255.255"]), "ip_addrs", ValueError),
    (Generator(), "Sender or packetron.Receiver", TypeError),
])
def test_values_no_record_can_hold_are_refused_before_the_library(sim, record, field, kind):
    with packetron.connect() as pk:
        with pytest.raises(kind, match=field):
            pk.set_parameter(1, record)
    assert sim.codes() == [2, 2]


def test_connection_failures(env, tmp_path):
    # Nothing serves the pipe in this runtime folder.
    (tmp_path / "run").mkdir(mode=0o700, exist_ok=True)
    with pytest.raises(PacketronError) as failed:
        packetron.connect()
    assert (failed.value.code, failed.value.reason, failed.value.field) == (8, "pipe or request semaphore not opened", None)
    assert "connect: pipe or request semaphore not opened (error 8)" == str(failed.value)
    # Packetron's own refusal of a request comes through as its status.
    s = Sim(tmp_path, "[pipe]\nstate = 0\nstatus.15 = 5\n")
    try:
        with packetron.connect() as pk:
            with pytest.raises(PacketronError, match=r"set_statistic_parameter: status 5 from Packetron \(error 5\)$") as refused:
                pk.set_statistic_parameter("s.csv", GEN)
            assert refused.value.field is None
    finally:
        assert s.stop() == 0


def test_with_block_gives_command_mode_back(sim):
    with pytest.raises(RuntimeError):
        with packetron.connect() as pk:
            assert not pk.closed
            raise RuntimeError("the test's own")
    assert pk.closed
    with pytest.raises(PacketronError, match="^start_capture: not connected") as closed:
        pk.start_capture()
    assert closed.value.code == 2
    pk.close()  # a second close does nothing
    # Command mode was given back: it can be taken again, also by set_state.
    again = packetron.Connection()
    again.set_state(1)
    assert not again.closed
    again.set_state(2)
    assert again.closed
    switches = [r[8] for code, r in sim.requests() if code == 2]
    assert switches == [1, 0, 1, 0]


def test_reply_timeout_from_the_environment(sim, monkeypatch):
    monkeypatch.setenv("PACKETRON_REPLY_TIMEOUT_MS", "200")
    pk = packetron.connect()
    sim.pause()
    with pytest.raises(PacketronError) as failed:
        pk.start_capture()
    assert failed.value.code == 9
    sim.resume()
    pk.close()  # the link went with the time-out: nothing left to give back
    with packetron.connect() as pk:
        pk.start_capture()


def test_waiting_call_leaves_other_threads_running(sim):
    # The call waits on a stopped Packetron; only another Python thread can wake it, which
    # it can do only while the call does not hold the GIL.
    with packetron.connect() as pk:
        sim.pause()
        waker = threading.Thread(target=lambda: (time.sleep(0.3), sim.resume()))
        waker.start()
        pk.stop_capture()
        waker.join()
    assert 14 in sim.codes()


def test_help_and_stubs_describe_the_api():
    doc = packetron.Connection.set_parameter.__doc__
    assert "Sender" in doc and "Receiver" in doc
    assert "PacketronError" in packetron.__doc__
    package = os.path.dirname(packetron.__file__)
    assert os.path.exists(os.path.join(package, "py.typed"))
    stub = open(os.path.join(package, "__init__.pyi")).read()
    for name in packetron.__all__:
        assert f"class {name}" in stub or f"def {name}" in stub, name
    for method in [m for m in dir(packetron.Connection) if not m.startswith("_")]:
        assert f" {method}(" in stub or f"def {method}" in stub, method


def test_library_example_runs(sim):
    example = pathlib.Path(__file__).parents[2] / "examples" / "python" / "library_example.py"
    done = subprocess.run([sys.executable, str(example)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "connection 1 started: 10.0.0.2",
        "refused as expected: set_parameter: invalid argument (error 6): field ip_addr"]
    assert sim.codes() == [2, 7, 9, 5, 2]


def test_readme_example_runs(sim):
    readme = (pathlib.Path(__file__).parents[2] / "README.md").read_text()
    section = readme[readme.index("### packetron"):]
    code = section[section.index("```python\n") + 10:section.index("```\n", section.index("```python"))]
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("Sender(ip_addr='10.0.0.2', port=5000")
    assert sim.codes() == [2, 7, 9, 5, 2]
