#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into tests/fuzz/seeds/TARGET/: the shapes each reader
meets in play (room frames, records, request heads, WebSocket frames), so that fuzzing starts
from them instead of from nothing. Run again after changing it; the files are kept in git."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def cbor_head(major, n):
    if n < 24:
        return bytes([major << 5 | n])
    for info, fmt in ((24, ">B"), (25, ">H"), (26, ">I"), (27, ">Q")):
        if n < 1 << (8 * struct.calcsize(fmt)):
            return bytes([major << 5 | info]) + struct.pack(fmt, n)
    raise ValueError(n)


def cbor(value):
    if value is None:
        return b"\xf6"
    if value is True:
        return b"\xf5"
    if value is False:
        return b"\xf4"
    if isinstance(value, int):
        return cbor_head(0, value) if value >= 0 else cbor_head(1, -1 - value)
    if isinstance(value, bytes):
        return cbor_head(2, len(value)) + value
    if isinstance(value, str):
        data = value.encode()
        return cbor_head(3, len(data)) + data
    if isinstance(value, list):
        return cbor_head(4, len(value)) + b"".join(cbor(v) for v in value)
    if isinstance(value, dict):
        return cbor_head(5, len(value)) + b"".join(cbor(k) + cbor(v) for k, v in value.items())
    raise TypeError(value)


def write(target, name, data):
    folder = os.path.join(here, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# Room frames; the decoder's target reads "\xff\xfe" as the line between two frames.
frames = {
    "hello": {"op": "hello", "protocol": 3, "game": "0.5", "user": "u1", "token": "t"},
    "create": {"op": "create", "id": 1, "name": "12345674", "max": 4, "player_ttl": 60000, "empty_ttl": 1000,
               "props": {"Turn": 0}},
    "join": {"op": "join", "id": 2, "name": "12345674"},
    "join_random": {"op": "join_random", "id": 3, "max": 2},
    "event_roll": {"op": "event", "id": 4, "code": 1, "cache": True, "data": {"turn": 3, "move": b"\x01\x00\x00\x00\x05"}},
    "event_token": {"op": "event", "code": 2, "data": {"turn": 3, "move": b"\x02"}},
    "event_done": {"op": "event", "code": 3, "data": {"turn": 3}},
    "props": {"op": "props", "id": 5, "props": {"Turn": 4, "TStart": 1234, "FToA1": None}},
    "player_props": {"op": "props", "actor": 1, "props": {"PlayerNumber": 2, "Info": "Ann"}},
    "ping": {"op": "ping", "id": 6, "t": -9223372036854775808},
    "stats": {"op": "stats", "id": 7},
    "leave": {"op": "leave", "inactive": True},
    "nick": {"op": "nick", "name": "Ann"},
}
for name, frame in frames.items():
    write("fuzz_frame_decoder", name, cbor(frame))
write("fuzz_frame_decoder", "a_match",
      b"\xff\xfe".join(cbor(frames[k]) for k in ("event_roll", "event_token", "event_done", "props", "ping", "leave")))

records = {
    "guest": '{"UserName":"Guest1a2b","AccessToken":"","LoginType":"Guest","TotalWinningHands":3,"TotalLoseHands":1}',
    "account": '{"UserName":"Ann","AccessToken":"ann","LoginType":"FB","TotalWinningHands":0,"TotalLoseHands":0}',
    "unicode": '{"UserName":"K\\u00f6nig \u2654","LoginType":"FB","TotalWinningHands":2147483647}',
    "null": "null",
    "empty": "{}",
}
for name, body in records.items():
    write("fuzz_record_body", name, body.encode())

heads = {
    "get": "GET /users/ann.json HTTP/1.1\r\nHost: pondra\r\n\r\n",
    "put": "PUT /users/ann.json HTTP/1.1\r\nAuthorization: Bearer abc\r\nContent-Length: 2\r\n\r\n{}",
    "closing": "GET /healthz HTTP/1.1\r\nConnection: close\r\n\r\n",
    "http10": "GET /play/ HTTP/1.0\r\nConnection: keep-alive\r\nAccept-Encoding: gzip;q=0.5, *\r\n\r\n",
    "etag": "GET /play/pondra-ludo.wasm HTTP/1.1\r\nIf-None-Match: \"2a-00ff-gz\"\r\nAccept-Encoding: gzip\r\n\r\n",
    "chunked": "PUT /users/ann.json HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
    "pipelined": "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\nConnection: close\r\n\r\n",
}
for name, head in heads.items():
    write("fuzz_request_head", name, head.encode())


def client_frame(opcode, payload, fin=True, mask=b"\x01\x02\x03\x04"):
    length = len(payload)
    head = bytes([(0x80 if fin else 0) | opcode])
    if length < 126:
        head += bytes([0x80 | length])
    elif length < 65536:
        head += bytes([0x80 | 126]) + struct.pack(">H", length)
    else:
        head += bytes([0x80 | 127]) + struct.pack(">Q", length)
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def server_frame(opcode, payload):
    length = len(payload)
    head = bytes([0x80 | opcode]) + (bytes([length]) if length < 126 else bytes([126]) + struct.pack(">H", length))
    return head + payload


ws = {
    "binary": b"\x01" + client_frame(2, cbor(frames["event_roll"])),
    "text": b"\x01" + client_frame(1, "K\u00f6nig".encode()),
    "fragments": b"\x01" + client_frame(2, b"abc", fin=False) + client_frame(9, b"p") + client_frame(0, b"def"),
    "long": b"\x01" + client_frame(2, bytes(300)),
    "close": b"\x01" + client_frame(8, struct.pack(">H", 1000) + b"bye"),
    "pong": b"\x01" + client_frame(10, b"12345678"),
    "from_server": b"\x00" + server_frame(2, cbor({"op": "joined", "actor": 1})) + server_frame(9, b""),
}
for name, data in ws.items():
    write("fuzz_websocket_frames", name, data)
