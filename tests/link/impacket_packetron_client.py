#!/usr/bin/python3
"""impacket's DCE RPC client against packetron-sim: every procedure of Packetron's interface
with request stubs packed here field by field. Usage: impacket_packetron_client.py PORT.
Prints one "STUB <opnum> <hex>" line per request sent, then OK, and exits 0 when every
reply was as the simulator's configuration (set by the test) says."""
import struct
import sys

from impacket.dcerpc.v5 import transport
from impacket.uuid import uuidtup_to_bin

IFACE = ('5e905910-710f-4308-a8f4-79b80774f272', '1.0')


def fail(msg):
    print('FAIL', msg, flush=True)
    sys.exit(1)


def text(s, n):
    return s.encode('ascii').ljust(n, b'\0')


def set_and_start():
    """Set and Start Connection(s), code 13: 360 bytes, unit "Pkts" unterminated."""
    conns = [1, 0, 1] + [0] * 13
    return (struct.pack('<i16i', 13, *conns) + text('10.1.2.3', 255) + b'\0' +
            struct.pack('<i', 5001) + b'UDP' + b'\0' +
            struct.pack('<5i', 100, 60, 1400, 10, 2000) + struct.pack('<BBh', 1, 0, 46) + b'Pkts')


def time_device():
    """Set Time Device Parameters, answering code 35: 42 bytes, 16-bit type at 20."""
    return (struct.pack('<iihhii', 35, 2, 1, 0, 30, 5) + struct.pack('<h', 3) +
            text('127.0.0.1', 20))


def main():
    port = int(sys.argv[1])
    t = transport.DCERPCTransportFactory('ncacn_ip_tcp:127.0.0.1[%d]' % port)
    dce = t.get_dce_rpc()
    dce.connect()
    dce.bind(uuidtup_to_bin(IFACE))

    def call(opnum, stub):
        print('STUB %d %s' % (opnum, stub.hex()), flush=True)
        dce.call(opnum, stub)
        return dce.recv()

    reply = call(0, set_and_start())
    if len(reply) != 1032:
        fail('generator reply of %d bytes' % len(reply))
    if reply[:3] != b'2\0\0' or reply[3:3 + 9] != b'No route\0':
        fail('generator reply record %r' % reply[:16])
    if struct.unpack_from('<i', reply, 1028)[0] != -1:
        fail('generator status')
    reply = call(1, time_device())
    if len(reply) != 1032 or reply[:2] != b'0\0' or struct.unpack_from('<i', reply, 1028)[0] != 0:
        fail('answering reply %r' % reply[:8])
    expected = [(2, b'', 608), (3, b'', 3), (3, b'', 0), (4, struct.pack('<ii', 1, 0), 0),
                (5, b'', 0), (6, struct.pack('<ii', 0x1234, 1), 0x5150),
                (6, struct.pack('<ii', 0x1234, 0), 0)]
    for opnum, stub, value in expected:
        reply = call(opnum, stub)
        if reply != struct.pack('<i', value):
            fail('opnum %d answered %r' % (opnum, reply))
    dce.disconnect()
    print('OK', flush=True)


if __name__ == '__main__':
    main()
