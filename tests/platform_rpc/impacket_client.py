#!/usr/bin/python3
"""impacket's DCE RPC client against our server: binds, calls, fragmented traffic both ways,
then checks the raw PDUs the server sent (impacket itself checks few of their fields).
Usage: impacket_client.py PORT. Prints OK and exits 0 when everything held."""
import struct
import sys

from impacket.dcerpc.v5 import transport
from impacket.dcerpc.v5.rpcrt import DCERPCException
from impacket.uuid import uuidtup_to_bin

IFACE = ('5e905910-710f-4308-a8f4-79b80774f272', '1.0')
OTHER = ('5e905910-710f-4308-a8f4-79b80774f273', '1.0')


def pattern(n, seed):
    return bytes((seed + i * 7 + (i >> 8)) & 0xff for i in range(n))


def fail(msg):
    print('FAIL', msg, flush=True)
    sys.exit(1)


def connect(port, received, sent_call_ids=None):
    t = transport.DCERPCTransportFactory('ncacn_ip_tcp:127.0.0.1[%d]' % port)
    inner = t.recv
    inner_send = t.send

    def recording_send(data, forceWriteAndx=0, forceRecv=0):
        if sent_call_ids is not None and data[2] == 0 and data[3] & 1:  # first request fragment
            sent_call_ids.append(struct.unpack_from('<L', data, 12)[0])
        return inner_send(data, forceWriteAndx, forceRecv)
    t.send = recording_send

    def recording_recv(forceRecv=0, count=0):
        data = inner(forceRecv, count)
        received.extend(data)
        return data
    t.recv = recording_recv
    dce = t.get_dce_rpc()
    dce.connect()
    return dce


def call(dce, opnum, stub):
    dce.call(opnum, stub)
    return dce.recv()


def check_stream(raw):
    """Walks the PDUs received; returns them as (ptype, flags, call_id, alloc_hint, stub)."""
    pdus, off = [], 0
    while off < len(raw):
        if len(raw) - off < 16:
            fail('trailing bytes')
        ver, minor, ptype, flags = raw[off:off + 4]
        drep = raw[off + 4:off + 8]
        frag_len, auth_len, call_id = struct.unpack_from('<HHL', raw, off + 8)
        if (ver, minor) != (5, 0) or drep != b'\x10\x00\x00\x00' or auth_len != 0:
            fail('bad header at %d' % off)
        if frag_len > 4280 or off + frag_len > len(raw):
            fail('bad frag_len %d' % frag_len)
        alloc_hint = struct.unpack_from('<L', raw, off + 16)[0] if ptype in (2, 3) else None
        pdus.append((ptype, flags, call_id, alloc_hint, raw[off + 24:off + frag_len]))
        off += frag_len
    return pdus


def main():
    port = int(sys.argv[1])
    received, sent_call_ids = bytearray(), []
    dce = connect(port, received, sent_call_ids)
    dce.bind(uuidtup_to_bin(IFACE))

    if call(dce, 2, b'') != struct.pack('<i', 608):
        fail('version')
    if call(dce, 0, b'\x01\x02\x03') != b'\x01\x02\x03':
        fail('echo')
    if call(dce, 1, struct.pack('<i', 20000)) != pattern(20000, 3):
        fail('multi-fragment response')
    try:
        call(dce, 42, b'')
        fail('unknown opnum answered')
    except DCERPCException as e:
        if 'nca_s_op_rng_error' not in str(e):
            fail('unknown opnum: %s' % e)
    dce.set_max_fragment_size(100)
    big = pattern(5000, 11)
    if call(dce, 0, big) != big:
        fail('fragmented request')
    dce.disconnect()

    # What came back on the wire: bind_ack, then calls answered in order with matching
    # call ids, first/last flags in place, alloc_hint counting down, 8-byte multiples.
    pdus = check_stream(received)
    if pdus[0][0] != 12:
        fail('no bind_ack first')
    calls, current = [], None
    for ptype, flags, call_id, alloc_hint, stub in pdus[1:]:
        if ptype not in (2, 3):
            fail('unexpected type %d' % ptype)
        if flags & 1:
            current = [call_id, b'', []]
            calls.append(current)
        elif current is None or current[0] != call_id:
            fail('fragment out of its call')
        if ptype == 2 and alloc_hint != 0 and alloc_hint < len(stub):
            fail('alloc_hint below the fragment')
        current[2].append((flags, len(stub), alloc_hint))
        current[1] += stub
    if [c[0] for c in calls] != sent_call_ids or len(calls) != 5:
        fail('call ids %r for requests %r' % ([c[0] for c in calls], sent_call_ids))
    frags = calls[2][2]
    if len(frags) < 5 or frags[-1][0] & 2 == 0 or any(f[1] % 8 for f in frags[:-1]):
        fail('response fragments %r' % frags)
    if calls[2][1] != pattern(20000, 3):
        fail('reassembled bytes')
    if struct.unpack_from('<L', calls[3][1])[0] != 0x1c010002:
        fail('fault status')

    # An interface the server does not offer: refused with a bind_nak.
    received.clear()
    dce = connect(port, received)
    try:
        dce.bind(uuidtup_to_bin(OTHER))
        fail('unknown interface bound')
    except DCERPCException:
        pass
    if len(received) < 16 or received[2] != 13:
        fail('no bind_nak')
    print('OK', flush=True)


if __name__ == '__main__':
    main()
