import os
from typing import Any, Callable, Iterator, Literal, Optional, Union

PathLike = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
PartName = Literal["generator", "answering"]

__version__: str

class OrchelonError(Exception): ...

class ScenarioError(OrchelonError):
    path: str
    line: int
    column: int

class LineError(OrchelonError, ValueError):
    messages: list[str]

class RunInterrupted(KeyboardInterrupt):
    result: RunResult

class Line:
    def __init__(self, command: str, fields: Optional[dict[str, Any]] = None, *, part: PartName = ..., **more_fields: Any) -> None: ...
    @property
    def code(self) -> int: ...
    @property
    def command(self) -> str: ...
    @property
    def part(self) -> PartName: ...
    @property
    def label(self) -> str: ...
    @property
    def text(self) -> str: ...
    @property
    def indent(self) -> int: ...
    @property
    def comment(self) -> str: ...
    @property
    def fields(self) -> dict[str, Any]: ...
    def replace(self, **changes: Any) -> Line: ...
    def __eq__(self, other: object) -> bool: ...

class Part:
    @property
    def name(self) -> PartName: ...
    @property
    def title(self) -> str: ...
    def __len__(self) -> int: ...
    def __getitem__(self, index: int) -> Line: ...
    def __setitem__(self, index: int, line: Line) -> None: ...
    def __delitem__(self, index: int) -> None: ...
    def __iter__(self) -> Iterator[Line]: ...
    def insert(self, index: int, line: Line) -> None: ...
    def append(self, line: Line) -> None: ...

class Scenario:
    def __init__(self) -> None: ...
    @property
    def generator(self) -> Part: ...
    @property
    def answering(self) -> Part: ...
    def copy(self) -> Scenario: ...

class Finding:
    part: PartName
    line: int
    severity: Literal["error", "warning"]
    text: str
    field: Optional[str]

class Event:
    kind: Literal["run_started", "trace", "message", "waiting", "part_ended", "stopped", "run_ended"]
    part: Optional[PartName]
    line: Optional[int]
    text: str
    code: int
    warning: bool
    error: bool
    time: str
    remaining_ms: int
    failed: bool
    stopped: bool

class PartResult:
    outcome: Literal["finished", "failed", "stopped", "not_run"]
    lines_run: int
    warnings: int
    errors: int

class RunResult:
    exit_status: int
    generator: PartResult
    answering: PartResult
    events: list[Event]
    @property
    def trace(self) -> list[Event]: ...

def load(path: PathLike) -> Scenario: ...
def save(scenario: Scenario, path: PathLike) -> None: ...
def check(scenario_or_path: Union[Scenario, PathLike]) -> list[Finding]: ...
def run(
    scenario_or_path: Union[Scenario, PathLike],
    *,
    port: Optional[int] = ...,
    wait: float = ...,
    attach: bool = ...,
    trace: Optional[PathLike] = ...,
    on_event: Optional[Callable[[Event], Any]] = ...,
) -> RunResult: ...
