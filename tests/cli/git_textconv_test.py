#!/usr/bin/python3
"""A .scn file in git: with the attribute and the textconv setting that docs/ci.md shows,
`git diff` and `git log -p` show the change of a command line as `orchelon-cli text` prints
it rather than "Binary files differ"."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

ARGS = None

SCENARIO = """generator:
  - command: set_and_start_connections
    connections: [1]
    remote_address: "10.0.0.2"
    port: %d
    protocol: "UDP"
  - command: stop_all_connections
"""


class GitTextconvTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.repo = os.path.join(self.tmp.name, "repo")
        os.mkdir(self.repo)
        # Nothing of the user's or the machine's git or Orchelon settings.
        self.env = dict(os.environ, HOME=self.tmp.name, GIT_CONFIG_NOSYSTEM="1",
                        ORCHELON_REGISTRY_ROOT=os.path.join(self.tmp.name, "reg"),
                        GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.org",
                        GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.org")

    def tearDown(self):
        self.tmp.cleanup()

    def run_in_repo(self, *argv):
        out = subprocess.run(list(argv), cwd=self.repo, env=self.env, capture_output=True, text=True, check=False)
        self.assertEqual(out.returncode, 0, " ".join(argv) + ": " + out.stderr)
        return out.stdout

    def write_scenario(self, port):
        source = os.path.join(self.tmp.name, "night.yaml")
        with open(source, "w", encoding="utf-8") as f:
            f.write(SCENARIO % port)
        self.run_in_repo(ARGS.cli, "convert", source, "night.scn")

    def test_diff_and_log_show_the_changed_command_line(self):
        with open(ARGS.docs, encoding="utf-8") as f:
            docs = f.read()
        self.assertIn("*.scn diff=orchelon", docs)
        self.assertIn("git config diff.orchelon.textconv", docs)

        self.run_in_repo("git", "init", "-q")
        with open(os.path.join(self.repo, ".gitattributes"), "w", encoding="utf-8") as f:
            f.write("*.scn diff=orchelon\n")
        self.run_in_repo("git", "config", "diff.orchelon.textconv", ARGS.cli + " text")
        self.write_scenario(5001)
        self.run_in_repo("git", "add", ".")
        self.run_in_repo("git", "commit", "-q", "-m", "first")
        self.write_scenario(5002)

        diff = self.run_in_repo("git", "diff")
        self.assertNotIn("Binary files", diff)
        removed = [line for line in diff.splitlines() if line.startswith("-") and "PORT" in line]
        added = [line for line in diff.splitlines() if line.startswith("+") and "PORT" in line]
        self.assertEqual(len(removed), 1, diff)
        self.assertEqual(len(added), 1, diff)
        self.assertIn("SET AND START CONNECTION(S) #01 GOING TO 10.0.0.2 PORT 5001", removed[0])
        self.assertIn("SET AND START CONNECTION(S) #01 GOING TO 10.0.0.2 PORT 5002", added[0])
        self.assertNotIn("STOP ALL CONNECTIONS", "".join(removed + added), "unchanged lines stay context")

        self.run_in_repo("git", "commit", "-q", "-a", "-m", "second")
        log = self.run_in_repo("git", "log", "-p", "-1")
        self.assertIn("+SET AND START CONNECTION(S) #01 GOING TO 10.0.0.2 PORT 5002", log)

        # Without the setting, the same repository shows what the attribute alone cannot.
        self.run_in_repo("git", "config", "--unset", "diff.orchelon.textconv")
        self.assertIn("Binary files", self.run_in_repo("git", "log", "-p", "-1"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--docs", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
