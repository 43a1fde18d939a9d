"""Checks a JUnit report against the rules of the JUnit schema Jenkins' xunit plug-in
validates with (its junit-10 schema, which cannot be shipped here), by hand with Python's XML
parser, then reads it with junitparser (Debian's python3-junitparser) as a CI server would.
Prints per suite "suite|name|tests|failures|skipped|hostname|station|port|version|scenario"
and per warning property "warning|suite|case name", each checked against the suite's cases.
Usage: junit_xunit_check.py REPORT"""
import re
import sys
import xml.etree.ElementTree as ET

from junitparser import JUnitXml

# What the schema allows: attributes (required ones first) and child elements.
TIME = re.compile(r"^(([0-9]{0,3},)*[0-9]{3}|[0-9]{0,3})*(\.[0-9]*)?$")
RULES = {
    "testsuites": ((), {"name", "time", "tests", "failures", "errors"}, {"testsuite"}),
    "testsuite": (("name", "tests", "failures", "errors"),
                  {"group", "time", "skipped", "timestamp", "hostname", "id", "package", "file", "log", "url"},
                  {"testsuite", "properties", "testcase", "system-out", "system-err"}),
    "properties": ((), set(), {"property"}),
    "property": (("name", "value"), set(), set()),
    "testcase": (("name",), {"time", "classname", "group"},
                 {"skipped", "error", "failure", "rerunFailure", "rerunError", "flakyFailure", "flakyError",
                  "system-out", "system-err"}),
    "failure": ((), {"type", "message"}, set()),
    "error": ((), {"type", "message"}, set()),
    "skipped": ((), {"type", "message"}, set()),
    "system-out": ((), set(), set()),
    "system-err": ((), set(), set()),
}


def check(element, path):
    required, optional, children = RULES[element.tag]
    where = "%s/%s[%s]" % (path, element.tag, element.get("name", ""))
    for a in required:
        assert a in element.attrib, "%s lacks %s" % (where, a)
    for a in element.attrib:
        assert a in required or a in optional, "%s: attribute %s is not allowed" % (where, a)
    if element.tag in ("testsuites", "testsuite") and "time" in element.attrib:
        assert TIME.match(element.get("time")), "%s: time %r" % (where, element.get("time"))
    for child in element:
        assert child.tag in children, "%s: element %s is not allowed" % (where, child.tag)
        check(child, where)


root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "testsuites", root.tag
check(root, "")

xml = JUnitXml.fromfile(sys.argv[1])
total = failed = 0
for suite in xml:
    cases = list(suite)
    props = [(p.name, p.value) for p in suite.properties()]
    named = dict(props)
    skipped = sum(1 for c in cases if c.is_skipped)
    failures = sum(1 for c in cases if not c.is_passed and not c.is_skipped)
    assert suite.tests == len(cases) and suite.failures == failures, suite.name
    assert (suite.skipped or 0) == skipped, suite.name
    total += len(cases)
    failed += failures
    print("suite|%s|%d|%d|%d|%s|%s|%s|%s|%s" % (suite.name, suite.tests, suite.failures, skipped, suite.hostname,
                                                named.get("station"), named.get("port"),
                                                "version" if named.get("version") else "",
                                                named.get("scenario")))
    warned = [c.name for c in cases if "WARNING: " in (c.system_out or "")]
    told = [v for k, v in props if k == "warning"]
    assert warned == told, (suite.name, warned, told)
    for name in told:
        print("warning|%s|%s" % (suite.name, name))
assert xml.tests == total and xml.failures == failed, (xml.tests, total, xml.failures, failed)
print("root|%s|%d|%d" % (xml.name, xml.tests, xml.failures))
