"""Orchelon scenarios from Python: load, edit, check, save and run them.

    import orchelon
    sc = orchelon.load("demo.yaml")
    sc.generator.append(orchelon.Line("wait", kind="duration", second=2))
    for finding in orchelon.check(sc):
        print(finding.part, finding.line, finding.severity, finding.text)
    orchelon.save(sc, "demo.scn")
    result = orchelon.run(sc, port=1001, attach=True, on_event=print)
    print(result.exit_status)

Everything is done by the tool's own libraries (the extension module _orchelon): the files,
the texts, the checks of orchelon-cli check and the runs of orchelon-cli run.
"""

from collections.abc import MutableSequence as _MutableSequence

from ._orchelon import (
    Event,
    Finding,
    Line,
    LineError,
    OrchelonError,
    Part,
    PartResult,
    RunInterrupted,
    RunResult,
    Scenario,
    ScenarioError,
    __version__,
    check,
    load,
    run,
    save,
)

# A part behaves as a list of lines; isinstance() says so too.
_MutableSequence.register(Part)

__all__ = [
    "Event",
    "Finding",
    "Line",
    "LineError",
    "OrchelonError",
    "Part",
    "PartResult",
    "RunInterrupted",
    "RunResult",
    "Scenario",
    "ScenarioError",
    "check",
    "load",
    "run",
    "save",
]
