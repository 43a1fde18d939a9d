"""Drive a running Packetron from Python through libPacketron.

    import packetron
    with packetron.connect() as pk:
        pk.set_parameter(1, packetron.Sender(ip_addr="10.0.0.2", port=5000))
        pk.start_connection(1, packetron.Tab.GENERATOR)

connect() takes command mode and returns a Connection whose methods are the
library's 15 calls under Python names; leaving the with block gives command mode
back. The records are dataclasses whose defaults pass the library's checks. A
refused call raises PacketronError, which names the reason and, for an invalid
argument, the field the library refused. The library's environment applies:
ORCHELON_RUNTIME_DIR (where Packetron's pipe is) and PACKETRON_REPLY_TIMEOUT_MS
(how long a call waits for Packetron, 60000 by default, 0 without limit).
"""

from __future__ import annotations

import enum
from dataclasses import dataclass, field
from typing import List, Optional

__all__ = [
    "Capture",
    "Connection",
    "Generator",
    "PacketronError",
    "Receiver",
    "Sender",
    "Tab",
    "connect",
]


class Tab(enum.IntEnum):
    """The side of Packetron a call addresses (the library's eTab)."""

    GENERATOR = 2
    ANSWERING = 3


class PacketronError(Exception):
    """A call the library refused or an exchange with Packetron that failed.

    code: the library's error (2 not connected, 6 invalid argument, 8 pipe or
    request semaphore not opened, 9 exchange failed, 10 another process holds
    command mode, 11 marker not created, any other value a status from
    Packetron); reason: the code in words; field: for an invalid argument, the
    argument or record field refused (e.g. "generator.throughput"), else None;
    call: the method that failed.
    """

    def __init__(self, message: str, code: int, reason: str,
                 field: Optional[str] = None, call: str = "") -> None:
        super().__init__(message)
        self.code = code
        self.reason = reason
        self.field = field
        self.call = call


@dataclass
class Generator:
    """The traffic description of a Sender or Receiver (PK_GENERATOR).

    source: 0 internal generator, 1 external; data_mode: 0 by law, 1 generated
    characters (char_kind 0 one character, 1 random, 2 alternate, 3 increment),
    2 from source_file_name; size_kind: 0 fixed (pack_fix), 1 random,
    2 alternate, 3 increment; delay_kind: 0 fixed, 1 random, 2 alternate,
    3 increment, 4 index; throughput_given with throughput (at least 8) and
    size_choice (sizes given, else delays given). Every kind's own values have
    defaults that pass the library's checks, so choosing a kind is enough.
    """

    source: int = 0
    data_mode: int = 0
    law_index: int = 0
    packets: int = 0
    char_kind: int = 0
    char_code: int = 65
    char_rand_low: int = 0
    char_rand_high: int = 255
    char_alt1: int = 0
    char_alt2: int = 255
    char_inc_start: int = 0
    char_inc_end: int = 255
    char_inc_step: int = 1
    source_file_name: str = ""
    size_kind: int = 0
    pack_fix: int = 1024
    size_rand_low: int = 64
    size_rand_high: int = 1500
    size_alt1: int = 64
    size_alt2: int = 1500
    size_inc_start: int = 64
    size_inc_end: int = 1500
    size_inc_step: int = 1
    delay_kind: int = 0
    delay_fix: int = 0
    delay_rand_low: int = 0
    delay_rand_high: int = 10
    delay_alt1: int = 0
    delay_alt2: int = 10
    delay_inc_start: int = 0
    delay_inc_end: int = 10
    delay_inc_step: int = 1
    delay_index: int = 0
    throughput_given: bool = False
    throughput: int = 8
    size_choice: bool = False
    generated_data_filename: str = ""
    echo_filename: str = ""
    external_from_file: bool = False
    external_file_name: str = ""
    external_loop: int = 0
    external_delay: int = 0
    external_library: str = ""


@dataclass
class Sender:
    """A generator-side connection (PK_SENDER): where it sends and what."""

    ip_addr: str = "127.0.0.1"
    port: int = 5000
    protocol: int = 0
    generator: Generator = field(default_factory=Generator)


@dataclass
class Receiver:
    """An answering-side connection (PK_RECEIVER).

    ip_addrs: the record's address pair; the first must stay 255.255.255.255,
    ip_add_index (0 or 1) selects one; mode: answering mode 0 to 5, modes 1 and
    3 need file_name.
    """

    ip_addrs: List[str] = field(default_factory=lambda: ["255.255.255.255", "127.0.0.1"])
    ip_add_index: int = 0
    port: int = 5000
    protocol: int = 0
    mode: int = 0
    file_name: str = ""
    generator: Generator = field(default_factory=Generator)


@dataclass
class Capture:
    """The capture set-up (PK_CAPTURE).

    clear set (the default): the capture list is emptied, in Packetron and in
    this object; clear=False sends capture_list (1 to 49 entries, each under
    60 bytes). capture_file: the capture file's name (at most 259 bytes).
    """

    clear: bool = True
    capture_list: List[str] = field(default_factory=list)
    capture_file: str = "capture.cap"


from ._packetron import Connection, REPLY_TIMEOUT_MS_DEFAULT  # noqa: E402


def connect() -> Connection:
    """Take command mode over Packetron (SetState(1)) and return the Connection.

    Use it in a with block, or call close() to give command mode back.
    """
    connection = Connection()
    connection.open()
    return connection
