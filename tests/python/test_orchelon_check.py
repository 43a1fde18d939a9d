"""Lines the editor refuses, and the findings of orchelon-cli check, from Python."""

import json

import pytest

import orchelon
from conftest import cli

PORT_TEXT = "Use an integer between 1 and 65535 to specify the port number."

REFUSED = [
    # command, fields, part, the editor's page's message or the YAML form's
    ("set_and_start_connections", {"connections": [1], "port": 70000}, "generator", PORT_TEXT),
    ("set_connections", {"connections": [1], "port": 70000}, "answering", PORT_TEXT),
    ("set_and_start_connections", {"connections": [1], "port": 80, "dscp": 64}, "generator",
     "Define a DSCP value included between 0x00 and 0x3F."),
    ("set_and_start_connections", {"connections": [1], "port": 80, "packet_size_bytes": 70000}, "generator",
     "Use an integer between 1 and 65535 to specify the packet size."),
    ("set_and_start_connections", {"connections": [], "port": 80}, "generator",
     "You must select at least one connection"),
    ("no_such_command", {}, "generator", "unknown command 'no_such_command'"),
    ("wait", {"kind": "duration", "second": "soon"}, "generator", "second must be a whole number, not 'soon'"),
    ("start_receiver", {}, "generator",
     "command 'start_receiver' belongs to the IP Answering Part, not to the IP Generator Part"),
    ("stop_sniffer", {"bogus": 1}, "generator", "unknown field 'bogus' for command 'stop_sniffer' (it has no parameters)"),
]


@pytest.mark.parametrize("command,fields,part,message", REFUSED)
def test_refused_lines(command, fields, part, message):
    with pytest.raises(orchelon.LineError) as caught:
        orchelon.Line(command, fields, part=part)
    assert str(caught.value) == message
    assert isinstance(caught.value, ValueError)
    assert all(m in str(caught.value) for m in caught.value.messages)


def test_findings_are_those_of_the_check_command(station):
    path = station / "faults.yaml"
    path.write_text(
        "orchelon_scenario: 1\n"
        "generator:\n"
        "  - command: end_repeat\n"
        "  - command: set_and_start_connections\n"
        "    connections: [1]\n"
        "    port: 70000\n"
        "  - command: wait\n"
        "    kind: date_time\n"
        "    year: 2001\n    month: 1\n    day: 1\n"
        "  - command: repeat\n"
        "    count: 2\n"
        "answering:\n"
        "  - command: start_receiver\n"
    )
    found = orchelon.check(path)
    said = cli("check", "--format", "json", path, check=1).stdout.decode().splitlines()
    expected = [json.loads(l) for l in said]
    assert [(f.line, f.severity, f.text) for f in found] == [
        (e["part_line"], e["severity"], e["message"]) for e in expected
    ]
    assert [f.part for f in found] == ["generator"] * len(found)
    assert {f.severity for f in found} == {"error", "warning"}
    # The same from a scenario held in Python, and nothing for a clean one.
    assert [f.text for f in orchelon.check(orchelon.load(path))] == [f.text for f in found]
    clean = orchelon.Scenario()
    clean.generator.append(orchelon.Line("stop_sniffer"))
    assert orchelon.check(clean) == []
