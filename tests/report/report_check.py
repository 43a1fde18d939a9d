"""Looks at an HTML run report as its readers do, for report_test.cpp.

  report_check.py html REPORT.html STREAM...   parse it strictly (Debian's html5lib: any
      parse error fails), and print what the test compares: per timeline its lanes, bars
      (one per executed line, or gathered per pixel), Waits, Repeat marks; per stream the
      executed lines its trace records tell; the summary's rows (scenario, part, outcome,
      station); the trace tables' rows.
  report_check.py shot REPORT.html OUT.png WIDTH   render it in chromium-headless-shell at
      WIDTH pixels, fail on a console error, and print the screenshot's colour count
      (ImageMagick), which is 1 for a blank page.
  report_check.py big STREAM LINES   write a synthetic stream of LINES trace entries.
"""
import json
import os
import re
import subprocess
import sys

SVG = "{http://www.w3.org/2000/svg}"


def classes(el):
    return set((el.get("class") or "").split())


def html(path, streams):
    import html5lib

    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    with open(path, "rb") as f:
        doc = parser.parse(f, transport_encoding="utf-8")  # raises on the first parse error
    assert doc.find(".//script[@src]") is None, "a script from elsewhere"
    assert doc.find(".//link") is None, "a linked resource"
    text = open(path, encoding="utf-8").read()
    assert not re.search(r"(src|href)\s*=\s*\"(https?:)?//", text), "a reference to the network"
    for svg in doc.iter(SVG + "svg"):
        lanes = bars = agg = gathered = waits = iters = warn = err = 0
        for el in svg.iter():
            c = classes(el)
            if el.tag == SVG + "rect" and "lane" in c:
                lanes += 1
            if el.tag == SVG + "rect" and "bar" in c:
                bars += 1
                assert el.find(SVG + "title") is not None and el.find(SVG + "title").text, "a bar without its text"
                waits += "wait" in c
                warn += "warn" in c
                err += "err" in c
            if el.tag == SVG + "rect" and "agg" in c:
                agg += 1
                gathered += int(el.get("data-count"))
                warn += "warn" in c
                err += "err" in c
            if el.tag == SVG + "line" and "iter" in c:
                iters += 1
        print("timeline|lanes %d|bars %d|gathered %d in %d|waits %d|repeats %d|warn %d|err %d"
              % (lanes, bars, gathered, agg, waits, iters, warn, err))
    for stream in streams:
        lines = marked = 0
        for raw in open(stream, encoding="utf-8", errors="replace"):
            try:
                r = json.loads(raw)
            except ValueError:
                continue
            if isinstance(r, dict) and r.get("type") == "trace" and r.get("line") is not None:
                lines += 1
            if isinstance(r, dict) and r.get("type") == "trace" and (r.get("warning") or r.get("error")):
                marked += 1
        print("stream|%s|%d lines|%d marked" % (os.path.basename(stream), lines, marked))
    for table in doc.iter("table"):
        if "summary" in classes(table):
            for row in table.findall("./tbody/tr"):
                cells = ["".join(td.itertext()) for td in row.findall("td")]
                print("summary|%s|%s|%s|%s" % (cells[2], cells[3], cells[4], cells[0]))
        if "trace" in classes(table):
            rows = table.findall("./tbody/tr")
            marked = [r for r in rows if classes(r) & {"warn", "err"}]
            gaps = [r for r in rows if "gap" in classes(r)]
            print("table|rows %d|marked %d|gaps %d" % (len(rows), len(marked), len(gaps)))
    problems = doc.find(".//section[@id='problems']")
    if problems is not None:
        for li in problems.iter("li"):
            print("problem|%s" % "".join(li.itertext()))


def shot(path, png, width):
    browser = "/usr/bin/chromium-headless-shell"
    run = subprocess.run(
        [browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
         "--enable-logging=stderr", "--v=0", "--virtual-time-budget=3000",
         "--window-size=%s,1000" % width, "--screenshot=" + png, "file://" + os.path.abspath(path)],
        capture_output=True, text=True, timeout=120)
    log = run.stdout + run.stderr
    console = [l for l in log.splitlines() if "CONSOLE" in l or "Uncaught" in l]
    assert run.returncode == 0, log
    assert not console, "console: %s" % console
    assert os.path.getsize(png) > 0, "no screenshot"
    colours = subprocess.run(["identify", "-format", "%k %w %h", png], capture_output=True, text=True, check=True)
    count, w, h = colours.stdout.split()
    print("shot|%s|%s|colours %s" % (w, h, "many" if int(count) > 50 else count))


def big(path, lines):
    # Two parts, a warning every 97th line and an error every 1009th, 2 ms apart: far more
    # lines than a timeline has pixels.
    with open(path, "w", encoding="utf-8") as out:
        start = 1765000000000
        def iso(ms):
            import datetime
            t = datetime.datetime.fromtimestamp(ms / 1000, datetime.timezone.utc)
            return t.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (ms % 1000)
        out.write(json.dumps({"type": "run_started", "scenario": "big.scn", "port": 5150, "time": iso(start)}) + "\n")
        counts = {"generator": [0, 0, 0], "answering": [0, 0, 0]}
        for i in range(lines):
            part = "generator" if i % 2 == 0 else "answering"
            code = 2 if i % 1009 == 5 else 1 if i % 97 == 3 else 0
            c = counts[part]
            c[0] += 1
            c[1] += code == 1
            c[2] += code == 2
            out.write(json.dumps({"type": "trace", "scenario": "big.scn", "part": part, "line": i // 2 % 40 + 1,
                                  "command": "stop_sniffer", "label": "STOP SNIFFER", "time": iso(start + 2 * i),
                                  "code": code, "text": "STOP SNIFFER: entry %d" % i, "error": code == 2,
                                  "warning": code == 1}) + "\n")
        parts = [{"part": p, "outcome": "finished", "lines_run": counts[p][0], "warnings": counts[p][1],
                  "errors": counts[p][2], "duration_ms": 2 * lines} for p in ("generator", "answering")]
        for p in parts:
            out.write(json.dumps(dict(type="part_ended", scenario="big.scn", **p)) + "\n")
        out.write(json.dumps({"type": "run_ended", "scenario": "big.scn", "status": 0, "port": 5150,
                              "parts": parts}) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "html":
        html(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "shot":
        shot(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "big":
        big(sys.argv[2], int(sys.argv[3]))
