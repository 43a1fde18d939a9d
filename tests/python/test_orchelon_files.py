"""Loading, editing and saving scenarios from Python against orchelon-cli's own results."""

import os
import shutil

import pytest
import yaml

import orchelon
from conftest import SOURCE, cli

DEMO = os.path.join(SOURCE, "examples", "demo.yaml")


@pytest.fixture
def demo(station):
    """The demo scenario as orchelon-cli writes it in both forms."""
    scn = station / "demo.scn"
    cli("convert", DEMO, scn, check=0)
    yml = station / "cli.yaml"
    cli("convert", scn, yml, check=0)
    return scn, yml


def test_round_trips_give_the_tools_bytes(demo, station):
    scn, yml = demo
    for source in (scn, yml):
        sc = orchelon.load(source)
        orchelon.save(sc, station / "py.scn")
        orchelon.save(sc, station / "py.yaml")
        assert (station / "py.scn").read_bytes() == scn.read_bytes(), source
        assert (station / "py.yaml").read_bytes() == yml.read_bytes(), source
    # Edited in Python, converted back by the tool: the same file.
    sc = orchelon.load(scn)
    sc.generator.append(orchelon.Line("stop_sniffer", comment="added"))
    orchelon.save(sc, station / "edited.yaml")
    cli("convert", station / "edited.yaml", station / "edited.scn", check=0)
    orchelon.save(sc, station / "py-edited.scn")
    assert (station / "py-edited.scn").read_bytes() == (station / "edited.scn").read_bytes()


def test_lines_read_as_the_yaml_form_and_the_text_command_say(demo):
    scn, yml = demo
    sc = orchelon.load(scn)
    doc = yaml.safe_load(yml.read_text())
    text = cli("text", scn, check=0).stdout.decode("latin-1").split("\r\n")
    for part in (sc.generator, sc.answering):
        entries = doc[part.name]
        assert len(part) == len(entries)
        assert isinstance(part, orchelon.Part)
        for line, entry in zip(part, entries):
            assert line.command == entry["command"]
            assert line.part == part.name
            assert line.indent == entry.get("indent", 0)
            assert line.comment == entry.get("comment", "")
            assert line.fields == {k: v for k, v in entry.items() if k not in ("command", "indent", "comment")}
            assert "\t" * line.indent + line.text in text
    assert sc.generator[1].label.startswith("REPEAT")
    assert sc.generator[-1].command == "stop_sniffer"


def test_editing_a_part(station):
    sc = orchelon.Scenario()
    gen = sc.generator
    gen.append(orchelon.Line("wait", kind="duration", second=2))
    gen.insert(0, orchelon.Line("repeat", {"count": 3}))
    gen.append(orchelon.Line("end_repeat"))
    gen.insert(-1, orchelon.Line("stop_all_connections", indent=1))
    assert [l.command for l in gen] == ["repeat", "wait", "stop_all_connections", "end_repeat"]
    gen[1] = gen[1].replace(second=5, indent=1)
    del gen[0]
    assert [l.command for l in gen] == ["wait", "stop_all_connections", "end_repeat"]
    assert gen[0].fields["second"] == 5 and gen[0].indent == 1
    with pytest.raises(IndexError):
        gen[3]
    with pytest.raises(orchelon.LineError, match="IP Generator Part cannot go into the IP Answering Part"):
        sc.answering.append(gen[0])
    sc.answering.append(orchelon.Line("start_receiver", part="answering"))
    orchelon.save(sc, station / "edited.yaml")
    doc = yaml.safe_load((station / "edited.yaml").read_text())
    assert [e["command"] for e in doc["generator"]] == ["wait", "stop_all_connections", "end_repeat"]
    assert doc["answering"] == [{"command": "start_receiver"}]
    # A part taken from a scenario keeps it alive.
    part = orchelon.Scenario().generator
    part.append(orchelon.Line("stop_sniffer"))
    assert len(part) == 1


def test_files_that_are_no_scenario(station):
    bad_yaml = station / "bad.yaml"
    bad_yaml.write_text("orchelon_scenario: 1\ngenerator:\n  - command: no_such_command\n")
    not_scn = station / "bad.scn"
    not_scn.write_bytes(b"\0" * 64)
    for path in (bad_yaml, not_scn, station / "missing.scn"):
        with pytest.raises(orchelon.ScenarioError) as caught:
            orchelon.load(path)
        assert str(caught.value) in cli("text", path).stderr.decode(), path
        assert caught.value.path == str(path)
    with pytest.raises(orchelon.ScenarioError) as caught:
        orchelon.load(bad_yaml)
    assert (caught.value.line, caught.value.column) == (3, 14)
    with pytest.raises(orchelon.ScenarioError, match="use .scn, .yaml or .yml"):
        orchelon.save(orchelon.Scenario(), station / "x.txt")


def test_a_failed_save_says_what_the_tool_says(demo, station):
    scn, _ = demo
    sc = orchelon.load(scn)
    for target in (station / "missing" / "s.scn", station / "missing" / "s.yaml"):
        with pytest.raises(orchelon.ScenarioError) as caught:
            orchelon.save(sc, target)
        said = cli("convert", scn, target, check=2).stderr.decode()
        assert said == "orchelon-cli: " + str(caught.value) + "\n"
    assert not (station / "missing").exists()


def test_stubs_and_help_describe_the_package():
    import ast
    import pydoc

    stubs = ast.parse(open(os.path.join(os.path.dirname(orchelon.__file__), "__init__.pyi")).read())
    named = {n.name for n in stubs.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
    assert named == set(orchelon.__all__)
    for name in orchelon.__all__:
        cls = getattr(orchelon, name)
        if isinstance(cls, type) and not issubclass(cls, BaseException):
            public = {a for a in vars(cls) if not a.startswith("_")}
            stub = next(n for n in stubs.body if isinstance(n, ast.ClassDef) and n.name == name)
            declared = {n.name for n in stub.body if isinstance(n, ast.FunctionDef) and not n.name.startswith("_")}
            declared |= {n.target.id for n in stub.body if isinstance(n, ast.AnnAssign)}
            assert public == declared, name
    assert os.path.exists(os.path.join(os.path.dirname(orchelon.__file__), "py.typed"))
    text = pydoc.render_doc(orchelon, renderer=pydoc.plaintext)
    for words in ("orchelon-cli check", "orchelon-cli run", "YAML form", "RunInterrupted"):
        assert words in text
