#!/usr/bin/python3
"""A stand-in RPC server on impacket's DCERPCServer, with the stock class's wire faults
mended: fragmented requests reassembled, responses built afresh (own alloc_hint, zero
cancel count, correct lengths) and fragmented to the client's max_recv_frag, a full fault
body, a bind_nak for an unknown interface. Serves one connection at a time.
Prints "PORT n" once listening. Opnums: 0 echo, 1 N bytes of the test pattern,
2 the version 608, 5 a fault with the int32 status sent, 6 drops the connection."""
import struct
import sys

from impacket.dcerpc.v5.rpcrt import (CtxItem, DCERPCServer, MSRPCBind, MSRPCHeader,
                                      MSRPCRequestHeader, MSRPCRespHeader, MSRPC_BIND,
                                      MSRPC_BINDNAK, MSRPC_FAULT, MSRPC_REQUEST,
                                      MSRPC_RESPONSE, PFC_FIRST_FRAG, PFC_LAST_FRAG)
from impacket.uuid import uuidtup_to_bin

IFACE = ('5e905910-710f-4308-a8f4-79b80774f272', '1.0')
NDR = uuidtup_to_bin(('8a885d04-1ceb-11c9-9fe8-08002b104860', '2.0'))


class Drop(Exception):
    pass


class Fault(Exception):
    def __init__(self, status):
        super().__init__(status)
        self.status = status


def pattern(n, seed):
    return bytes((seed + i * 7 + (i >> 8)) & 0xff for i in range(n))


def fault(stub):
    raise Fault(struct.unpack('<L', stub[:4])[0])


def drop(_stub):
    raise Drop()


class MendedServer(DCERPCServer):
    def __init__(self):
        super().__init__()
        self._peer_max_recv = 4280

    def _recv_exact(self, n):
        data = b''
        while len(data) < n:
            chunk = self._clientSock.recv(n - len(data))
            if not chunk:
                raise Drop()
            data += chunk
        return data

    def recv(self):
        first, stub = None, b''
        while True:
            head = self._recv_exact(16)
            frag_len = struct.unpack_from('<H', head, 8)[0]
            pdu = head + self._recv_exact(frag_len - 16)
            if pdu[2] == MSRPC_BIND:
                return ('bind', pdu)
            if pdu[2] != MSRPC_REQUEST:
                raise Drop()
            req = MSRPCRequestHeader(pdu)
            if first is None:
                if not req['flags'] & PFC_FIRST_FRAG:
                    raise Drop()
                first = req
            stub += req['pduData']
            if req['flags'] & PFC_LAST_FRAG:
                return ('request', first, stub)

    def processRequest(self, item):
        if item[0] == 'bind':
            packet = MSRPCHeader(item[1])
            bind = MSRPCBind(packet['pduData'])
            data, known = bind['ctx_items'], False
            for _ in range(bind['ctx_num']):
                ctx = CtxItem(data)
                data = data[len(ctx):]
                known |= ctx['AbstractSyntax'] in self._listenUUIDS and ctx['TransferSyntax'] == NDR
            if not known:
                nak = MSRPCHeader()
                nak['type'] = MSRPC_BINDNAK
                nak['call_id'] = packet['call_id']
                nak['pduData'] = struct.pack('<HBBB', 0, 1, 5, 0)
                self._clientSock.sendall(nak.get_packet())
                raise Drop()
            self._peer_max_recv = bind['max_rfrag']
            return self.bind(packet, bind)
        _, first, stub = item
        callbacks = self._listenUUIDS[self._boundUUID]['CallBacks']
        if first['op_num'] not in callbacks:
            return ('fault', first, 0x1c010002)
        try:
            return ('response', first, callbacks[first['op_num']](stub))
        except Fault as f:
            return ('fault', first, f.status)

    def send(self, answer):
        kind, first, body = answer
        if kind == 'fault':
            pieces = [(PFC_FIRST_FRAG | PFC_LAST_FRAG, struct.pack('<LL', body, 0), 0)]
            ptype = MSRPC_FAULT
        else:
            ptype = MSRPC_RESPONSE
            chunk = (min(self._peer_max_recv, self._max_xmit_size) - 24) & ~7
            pieces, off = [], 0
            while True:
                piece = body[off:off + chunk]
                flags = (PFC_FIRST_FRAG if off == 0 else 0)
                if off + len(piece) >= len(body):
                    flags |= PFC_LAST_FRAG
                pieces.append((flags, piece, len(body) - off))
                off += len(piece)
                if off >= len(body):
                    break
        for flags, piece, hint in pieces:
            resp = MSRPCRespHeader()
            resp['type'] = ptype
            resp['flags'] = flags
            resp['call_id'] = first['call_id']
            resp['ctx_id'] = first['ctx_id']
            resp['alloc_hint'] = hint
            resp['cancel_count'] = 0
            resp['pduData'] = piece
            resp['frag_len'] = 24 + len(piece)
            self._clientSock.sendall(resp.get_packet())

    def serve(self):
        self._sock.listen(10)
        print('PORT %d' % self.getListenPort(), flush=True)
        while True:
            self._clientSock, _ = self._sock.accept()
            try:
                while True:
                    answer = self.processRequest(self.recv())
                    if answer is not None:
                        self.send(answer)
            except Exception:  # Drop, a reset, or anything the peer broke: next client
                pass
            self._clientSock.close()


def main():
    server = MendedServer()
    server.addCallbacks(IFACE, '', {
        0: lambda stub: stub,
        1: lambda stub: pattern(struct.unpack('<i', stub[:4])[0], 3),
        2: lambda stub: struct.pack('<i', 608),
        5: fault,
        6: drop,
    })
    server.serve()


if __name__ == '__main__':
    sys.exit(main())
