"""Merges JUnit reports with junitparser (Debian's python3-junitparser), as a CI server's
report merger does, and prints per suite of the merged report:
name|hostname|tests|failures|station|port|scenario, then per report "root|time|sum of its
suites' times"."""
import sys

from junitparser import JUnitXml

reports = [JUnitXml.fromfile(path) for path in sys.argv[1:]]
merged = reports[0]
for r in reports[1:]:
    merged = merged + r
names = [s.name for s in merged]
assert len(names) == len(set(names)), "suites folded together: %s" % names
for suite in merged:
    props = {p.name: p.value for p in suite.properties()}
    print("|".join(str(x) for x in (suite.name, suite.hostname, suite.tests, suite.failures, props.get("station"),
                                    props.get("port"), props.get("scenario"))))
    assert props.get("version"), "no version property"
for r in reports:
    print("root|%.3f|%.3f" % (r.time, sum(s.time for s in r)))
