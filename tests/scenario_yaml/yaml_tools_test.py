#!/usr/bin/python3
"""The YAML form against tools of its own: its JSON Schema, checked by an independent
validator (Debian's python3-jsonschema): `orchelon-cli schema` equals the copy in docs/,
every example and every scenario the tool converts validates, and each file of a table of
wrong ones fails validation and is refused by the tool's own reader at the given line and
column. The written YAML names the schema for editors and passes yamllint's default rules,
long texts included, and still converts back to the same bytes. `check` speaks the forms
CI servers read: JSON lines, GitHub workflow commands, a GitLab Code Quality report."""

import argparse
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

import jsonschema
import yaml

ARGS = None


def run(*argv):
    return subprocess.run(list(argv), capture_output=True, text=True, check=False)


def as_json(text):
    # An editor sees keys as strings (raw offsets are numbers to a YAML loader).
    return json.loads(json.dumps(yaml.safe_load(text), default=str))


# name, text, line and column the reader names
WRONG_FILES = [
    ("unknown top key", "orchelon_scenario: 1\ngenerators: []\n", 2, 1),
    ("unknown field", "orchelon_scenario: 1\ngenerator:\n  - command: repeat\n    count: 2\n    times: 3\n", 5, 5),
    ("misspelt command", "orchelon_scenario: 1\ngenerator:\n  - command: repaet\n    count: 2\n", 3, 14),
    ("command of the other part", "orchelon_scenario: 1\ngenerator:\n  - command: start_receiver\n", 3, 14),
    ("value out of range", "orchelon_scenario: 1\ngenerator:\n  - command: set_and_start_connections\n"
     "    connections: [1]\n    dscp: 40000\n", 5, 11),
    ("connection out of range", "orchelon_scenario: 1\ngenerator:\n  - command: stop_connections\n"
     "    connections: [1, 17]\n", 4, 22),
    ("text longer than its field", "orchelon_scenario: 1\ngenerator:\n  - command: set_and_start_connections\n"
     "    protocol: \"TCPX\"\n", 4, 15),
    ("wrong type", "orchelon_scenario: 1\ngenerator:\n  - command: repeat\n    count: many\n", 4, 12),
    ("flag not a boolean", "orchelon_scenario: 1\ngenerator:\n  - command: set_sniffer_parameters\n"
     "    headers_only: 3\n", 4, 19),
    ("unknown choice", "orchelon_scenario: 1\ngenerator:\n  - command: wait\n    kind: forever\n", 4, 11),
    ("unknown statistic", "orchelon_scenario: 1\ngenerator:\n  - command: register_statistics\n"
     "    statistics: [tx_throughput, colour]\n", 4, 33),
    ("command and code", "orchelon_scenario: 1\ngenerator:\n  - command: repeat\n    code: 99\n", 3, 5),
    ("code of a command", "orchelon_scenario: 1\ngenerator:\n  - code: 5\n", 3, 11),
    ("trace option with auto_save off", "orchelon_scenario: 1\ntrace_saving:\n  auto_save: false\n"
     "  one_file: true\n", 4, 3),
    ("raw offset past the record", "orchelon_scenario: 1\ngenerator:\n  - command: repeat\n    count: 1\n"
     "    raw: {1040: \"00\"}\n", 5, 11),
    ("wrong version", "orchelon_scenario: 2\n", 1, 20),
]


class SchemaTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        out = run(ARGS.cli, "schema")
        assert out.returncode == 0, out.stderr
        cls.text = out.stdout
        cls.schema = json.loads(cls.text)
        jsonschema.Draft7Validator.check_schema(cls.schema)
        cls.validator = jsonschema.Draft7Validator(cls.schema)
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def errors(self, text):
        return list(self.validator.iter_errors(as_json(text)))

    def test_docs_copy_is_what_the_tool_prints(self):
        with open(ARGS.docs_copy, encoding="utf-8") as f:
            self.assertEqual(f.read(), self.text, "docs copy is stale: orchelon-cli schema > " + ARGS.docs_copy)

    def test_every_command_and_field_is_described(self):
        defs = self.schema["definitions"]
        for part in ("generator", "answering"):
            keys = defs[part + ".line"]["then"]["properties"]["command"]["enum"]
            self.assertGreater(len(keys), 20)
            for key in keys:
                props = defs[part + "." + key]["properties"]
                for name, prop in props.items():
                    if "$ref" not in prop:
                        self.assertTrue(prop.get("description"), part + "." + key + "." + name)
        start = defs["generator.set_and_start_connections"]["properties"]
        self.assertEqual(start["inter_packet_delay_ms"]["description"], "Inter-packet delay (-1: not given), in milliseconds")
        self.assertEqual(defs["answering.set_time_device_parameters"]["description"],
                         "Set Time Device Parameters, a command of the IP Answering Part")
        self.assertEqual((start["dscp"]["minimum"], start["dscp"]["maximum"]), (-32768, 32767))
        self.assertEqual(start["protocol"]["maxLength"], 3)

    def test_examples_and_converted_scenarios_validate(self):
        files = sorted(glob.glob(os.path.join(ARGS.examples, "*.yaml")))
        seeds = os.path.join(self.tmp.name, "seeds")
        os.mkdir(seeds)
        self.assertEqual(run(ARGS.seeds, seeds).returncode, 0)
        example = os.path.join(seeds, "example.scn")
        self.assertEqual(run(ARGS.example, example).returncode, 0)
        for scn in sorted(glob.glob(os.path.join(seeds, "*"))):
            if scn.endswith(".yaml"):
                files.append(scn)
                continue
            converted = scn + ".converted.yaml"
            out = run(ARGS.cli, "convert", scn, converted)
            if out.returncode == 0:
                files.append(converted)
        lint = run("yamllint", "--strict", "-f", "parsable", *[f for f in files if "converted" in f])
        self.assertEqual(lint.returncode, 0, lint.stdout)
        self.assertGreater(len(files), 10)
        for path in files:
            with open(path, encoding="utf-8") as f:
                errors = self.errors(f.read())
            self.assertEqual([], [e.message for e in errors], path)

    def convert(self, source, target):
        out = run(ARGS.cli, "convert", source, target)
        self.assertEqual(out.returncode, 0, out.stderr)

    def test_written_yaml_names_its_schema_and_passes_yamllint(self):
        # Texts that need folding: spaces where a line would break, escapes, Latin-1 letters.
        comment = ("  a b" * 60)[:200] + "\\x7F\\u00e9\\\"" + " " * 40
        source = os.path.join(self.tmp.name, "long.yaml")
        with open(source, "w", encoding="utf-8") as f:
            f.write("orchelon_scenario: 1\ngenerator:\n  - command: comments\n"
                    "    comment: \"%s\"\n  - command: register_statistics\n"
                    "    statistics: [tx_throughput, tx_pkts_throughput, tx_volume, tx_packets, rx_throughput]\n"
                    "answering:\n  - command: launch_external_application\n"
                    "    command_line: \"%s\"\n" % (comment, "x " * 120))
        scn = source + ".scn"
        self.convert(source, scn)
        written = os.path.join(self.tmp.name, "written.yaml")
        self.convert(scn, written)
        with open(written, encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith("---\n# yaml-language-server: $schema=/usr/share/orchelon/scenario.schema.json\n"))
        lint = run("yamllint", "--strict", "-f", "parsable", written, os.path.join(ARGS.examples, "demo.yaml"))
        self.assertEqual(lint.returncode, 0, lint.stdout + text)
        self.assertEqual([], [e.message for e in self.errors(text)])
        back = written + ".scn"
        self.convert(written, back)
        with open(scn, "rb") as a, open(back, "rb") as b:
            self.assertEqual(a.read(), b.read())
        loaded = yaml.safe_load(text)
        self.assertEqual(loaded["generator"][0]["comment"], ("  a b" * 60)[:200] + "\x7f\u00e9\"" + " " * 40)

    def test_check_reports_in_the_forms_ci_servers_read(self):
        path = os.path.join(self.tmp.name, "findings.yaml")
        with open(path, "w", encoding="utf-8") as f:
            f.write("generator:\n  - command: end_repeat\n  - command: set_kairo_parameters\n"
                    "    lpt_port: 7\n  - command: end_repeat\n")
        clean = os.path.join(self.tmp.name, "clean.yaml")
        with open(clean, "w", encoding="utf-8") as f:
            f.write("generator:\n  - command: stop_sniffer\n")
        expected = [(2, 5, "error"), (4, 5, "warning"), (4, 5, "error"), (5, 5, "error")]

        out = run(ARGS.cli, "check", "--format", "json", path, clean)
        self.assertEqual(out.returncode, 1, out.stderr)
        objects = [json.loads(line) for line in out.stdout.splitlines()]
        self.assertEqual([(o["line"], o["column"], o["severity"]) for o in objects], expected)
        self.assertEqual({o["file"] for o in objects}, {path})
        self.assertEqual(objects[1]["part"], "generator")
        self.assertEqual(objects[1]["part_line"], 2)

        out = run(ARGS.cli, "check", "--format=github", path)
        pattern = re.compile(r"^::(error|warning) file=([^,:]+),line=(\d+),col=(\d+)::generator line \d+: .+$")
        lines = [pattern.match(line) for line in out.stdout.splitlines()]
        self.assertTrue(all(lines), out.stdout)
        self.assertEqual([(int(m[3]), int(m[4]), m[1]) for m in lines], expected)

        out = run(ARGS.cli, "check", "--format", "gitlab", path, clean)
        report = json.loads(out.stdout)
        self.assertEqual([(e["location"]["lines"]["begin"], e["severity"]) for e in report],
                         [(2, "major"), (4, "minor"), (4, "major"), (5, "major")])
        for entry in report:
            self.assertEqual(set(entry), {"description", "check_name", "fingerprint", "severity", "location"})
            self.assertEqual(entry["location"]["path"], path)
        self.assertEqual(len({e["fingerprint"] for e in report}), len(report), "fingerprints must differ")
        self.assertEqual(json.loads(run(ARGS.cli, "check", "--format", "gitlab", clean).stdout), [])
        self.assertEqual(run(ARGS.cli, "check", "--format", "gitlab", clean).returncode, 0)

    def test_wrong_files_fail_validation_and_are_refused_where_they_are_wrong(self):
        for name, text, line, column in WRONG_FILES:
            with self.subTest(name):
                self.assertNotEqual([], self.errors(text), "the schema lets through: " + name)
                path = os.path.join(self.tmp.name, name.replace(" ", "_") + ".yaml")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                out = run(ARGS.cli, "convert", path, path + ".scn")
                self.assertEqual(out.returncode, 1, out.stderr)
                self.assertIn("%s:%d:%d: " % (path, line, column), out.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--cli", "--docs-copy", "--examples", "--seeds", "--example"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
