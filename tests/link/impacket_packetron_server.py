#!/usr/bin/python3
"""A Packetron stand-in on impacket's DCERPCServer (the mended server class of the DCE RPC
runtime's tests). Usage: impacket_packetron_server.py RUNTIME_TEST_DIR.
Prints "PORT n" once listening. It checks each request against this file's own table of
message sizes and answers so that the client can check what arrived:
  opnums 0 and 1: szCode "1" (generator) or "2" (answering), szText = the request stub,
    status = the stub's length, or -999 when it is not the size of its command code;
    code 18 gets a reply cut to 100 bytes, code 20 a fault of status 5, code 22 no answer;
  2: 608; 3: 4; 4: 0 (fault 1783 unless 8 bytes); 5: 0 (fault 1783 unless empty);
  6: clientWindow * 2 + registerFlag."""
import struct
import sys

sys.path.insert(0, sys.argv[1])
from impacket_server import Drop, Fault, IFACE, MendedServer  # noqa: E402

SIZES = {1: 776, 26: 776, 3: 263, 28: 263, 4: 388, 29: 388, 5: 8, 30: 8, 12: 8, 38: 8,
         6: 32, 31: 32, 7: 328, 32: 328, 8: 6, 34: 6, 9: 42, 35: 42, 10: 261, 36: 261,
         11: 12, 37: 12, 13: 360, 19: 68, 23: 32, 46: 32, 24: 259, 47: 259, 33: 604}


def command(code_text):
    def handler(stub):
        code = struct.unpack_from('<i', stub)[0]
        if code == 20:
            raise Fault(5)
        if code == 22:
            raise Drop()
        status = len(stub) if len(stub) == SIZES.get(code, 8) else -999
        reply = code_text + stub.ljust(1024, b'\0')[:1024] + b'\0' + struct.pack('<i', status)
        return reply[:100] if code == 18 else reply
    return handler


def exact(size, value):
    def handler(stub):
        if len(stub) != size:
            raise Fault(1783)
        return struct.pack('<i', value)
    return handler


def exchange(stub):
    if len(stub) != 8:
        raise Fault(1783)
    window, flag = struct.unpack('<ii', stub)
    return struct.pack('<i', window * 2 + flag)


def main():
    server = MendedServer()
    server.addCallbacks(IFACE, '', {
        0: command(b'1\0\0'),
        1: command(b'2\0\0'),
        2: exact(0, 608),
        3: exact(0, 4),
        4: exact(8, 0),
        5: exact(0, 0),
        6: exchange,
    })
    server.serve()


if __name__ == '__main__':
    sys.exit(main())
