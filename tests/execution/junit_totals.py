"""Reads a JUnit report with junitparser (Debian's python3-junitparser), as CI tools read
it, and prints its totals as "tests failures", counted from its cases."""
import sys

from junitparser import Failure, JUnitXml

report = JUnitXml.fromfile(sys.argv[1])
tests = failures = 0
for suite in report:
    for case in suite:
        tests += 1
        if any(isinstance(r, Failure) for r in case.result):
            failures += 1
print(tests, failures)
