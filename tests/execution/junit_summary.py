"""Reads a JUnit report with Python's own XML parser and prints what the tests compare:
one line per suite and per case, counts checked against the cases themselves."""
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "testsuites", root.tag
total = failed = 0
for suite in root.findall("testsuite"):
    cases = suite.findall("testcase")
    failures = [c for c in cases if c.find("failure") is not None]
    assert int(suite.get("tests")) == len(cases), suite.get("name")
    assert int(suite.get("failures")) == len(failures), suite.get("name")
    assert len(suite.get("timestamp")) == 19, suite.get("timestamp")
    float(suite.get("time"))
    total += len(cases)
    failed += len(failures)
    print("suite|%s|%d|%d" % (suite.get("name"), len(cases), len(failures)))
    for c in cases:
        assert float(c.get("time")) >= 0
        failure = c.find("failure")
        out = c.find("system-out").text or ""
        print("case|%s|%s|%s|%s" % (c.get("name"), c.get("classname"),
                                    "" if failure is None else failure.get("message"), out[25:]))
    notices = suite.find("system-out")
    if notices is not None:
        for line in (notices.text or "").splitlines():
            print("notice|%s" % line[25:])
assert int(root.get("tests")) == total and int(root.get("failures")) == failed
