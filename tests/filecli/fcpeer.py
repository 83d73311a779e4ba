#!/usr/bin/env python3
"""File peer for the file client's tests: serves files over the file-server
protocol on loopback addresses (127.0.0.2-13), with delays and fault
switches.  Standard library only.

The peer connects back to the test's control port on 127.0.0.1 and reads one
JSON command per line, answering one JSON line each.  It stops when the
control connection closes, on "quit", or after --lifetime seconds.

Commands:
  {"cmd": "files", "files": {"<file id>": {"hex": ".."} | {"size": n, "seed": s}}}
  {"cmd": "serve", "addr": "127.0.0.2", "port": 6112, "delay": ms,
   "info": [program file id, dependency table id, info value], "faults": {..}}
  {"cmd": "log", "addr": .., "port": ..}   the server's events so far
  {"cmd": "raw", "addr": .., "port": .., "size": n}   sends n bytes to each connection, then closes
  {"cmd": "unserve", "addr": .., "port": ..}   stops listening (the address stays held)
  {"cmd": "set", "addr": .., "port": .., "faults": {..}}   replaces its faults
  {"cmd": "quit"}

Faults: "onebyte" every byte written alone; "split": [sizes] the first
data packet written in pieces of these sizes; "badcrc": {"<id>": times}
the CRC of that file is wrong that many times; "duplicate": send each file
twice; "oversize": announce compressed bytes of 0x3F00001; "seqjump": the
first packet after the server info carries the sequence + 2; "silence": no
answer to requests; "packet": payload bytes per data packet (default 1456);
"infoseq": the sequence byte of the server info (default 0xF1); "infohead":
only the server info's header and first 6 bytes, then silence.
"""
import argparse
import asyncio
import fcntl
import json
import os
import random
import socket
import struct
import sys
import tempfile
import time
import zlib

HELLO, NOTE, SERVER_INFO, REQUEST, FILE_HEADER, FILE_DATA, ACK, KEEPALIVE, IDLE, CANCEL, WINDOW = \
    0, 1, 2, 3, 5, 6, 7, 8, 9, 15, 16
PREAMBLE = 21


def file_bytes(contents):
    if "hex" in contents:
        return bytes.fromhex(contents["hex"])
    rng = random.Random(contents.get("seed", 1))
    size = contents["size"]
    # Cheap deterministic content: a random 64 KB block repeated.
    block = bytes(rng.getrandbits(8) for _ in range(min(size, 65536)))
    reps = size // len(block) + 1 if block else 0
    return (block * reps)[:size]


def file_crc(file_id, data):
    return zlib.crc32(struct.pack("<I", file_id), zlib.crc32(data)) & 0xFFFFFFFF


# Another checkout's run may hold an address for a whole test (a minute on a
# loaded machine): waited for within the driver's two-minute reply wait.
ADDRESS_WAIT = 100.0


async def address_lock(addr, port, wait=ADDRESS_WAIT):
    """Holds, until the returned file is closed, the machine-wide lock of one
    address and port (as the netpeer tests hold theirs)."""
    f = open(os.path.join(tempfile.gettempdir(), 'vexholm-address-%s-%d.lock' % (addr, port)), 'a')
    end = time.monotonic() + wait
    while True:
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return f
        except OSError:
            if time.monotonic() > end:
                f.close()
                raise
            await asyncio.sleep(0.1)


class Server:
    def __init__(self, peer, addr, port, delay, info, faults):
        self.peer, self.addr, self.port = peer, addr, port
        self.delay, self.info, self.faults = delay, info, faults
        self.events = []
        self.conns = 0
        self.listener = None
        self.lock = None

    def log(self, **ev):
        self.events.append(ev)

    async def start(self, lock=None):
        # A test of another checkout on this machine may serve the same
        # address and port: its machine-wide lock is waited for instead of
        # failing to listen.  An address this peer served before keeps its
        # lock.
        self.lock = lock or await address_lock(self.addr, self.port)
        try:
            self.listener = await asyncio.start_server(self.handle, self.addr, self.port, reuse_address=True)
        except OSError:
            self.lock.close()
            self.lock = None
            raise

    def stop(self):
        """Stops listening; its connections, its log and the address's lock
        stay: the client under test may try the address again, and a server
        another run starts there would take that attempt."""
        if self.listener:
            self.listener.close()
            self.listener = None

    def release(self):
        """Lets the address go (the peer ends)."""
        self.stop()
        if self.lock:
            self.lock.close()
            self.lock = None

    async def handle(self, reader, writer):
        self.conns += 1
        conn = self.conns
        sock = writer.get_extra_info("socket")
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.log(ev="accept", conn=conn)
        state = {"seq": 0xF1, "window": 16384, "unacked": 0, "queue": [], "cancel": False,
                 "wake": asyncio.Event(), "jumped": False, "sent_files": 0}
        try:
            pre = await reader.readexactly(PREAMBLE)
            self.log(ev="preamble", conn=conn, hex=pre.hex())
            if self.delay:
                await asyncio.sleep(self.delay / 1000.0)
            prog, dep, val = self.info
            info = struct.pack("<IIIIIIII", 0, val, dep, 0, 0, 0, 0, prog)[4:]
            if self.faults.get("infohead"):
                # The server info's header and its first bytes, then silence
                # until the client lets go.
                writer.write(struct.pack("<BBH", 0xF1, SERVER_INFO, 4 + len(info)) + info[:6])
                await writer.drain()
                while await reader.read(4096):
                    pass
                return
            await self.send(writer, state, SERVER_INFO, info, self.faults.get("infoseq", 0xF1))
            sender = asyncio.ensure_future(self.sender(writer, state, conn))
            try:
                while True:
                    head = await reader.readexactly(4)
                    seq, typ, length = struct.unpack("<BBH", head)
                    body = await reader.readexactly(length - 4) if length > 4 else b""
                    state["seq"] = seq
                    ev = {"ev": "packet", "conn": conn, "seq": seq, "type": typ, "len": length}
                    if typ == REQUEST:
                        pairs = [struct.unpack_from("<II", body, 8 * i) for i in range((length - 4) // 8)]
                        ev["ids"] = [p[0] for p in pairs]
                        ev["deltas"] = [p[1] for p in pairs]
                        if not self.faults.get("silence"):
                            state["queue"].extend(p[0] for p in pairs)
                    elif typ == ACK:
                        (n,) = struct.unpack_from("<I", body)
                        ev["bytes"] = n
                        state["unacked"] = max(0, state["unacked"] - n)
                    elif typ == WINDOW:
                        (_, w) = struct.unpack_from("<II", body)
                        ev["window"] = w
                        state["window"] = w
                    elif typ == CANCEL:
                        state["cancel"] = True
                    self.log(**ev)
                    state["wake"].set()
            finally:
                sender.cancel()
        except (asyncio.IncompleteReadError, ConnectionError, OSError, asyncio.CancelledError):
            pass
        finally:
            self.log(ev="closed", conn=conn)
            writer.close()

    def header(self, state, typ, payload_bytes, seq=None):
        if seq is None:
            seq = state["seq"]
            if self.faults.get("seqjump") and typ != SERVER_INFO and not state["jumped"]:
                state["jumped"] = True
                seq = (seq + 2) & 0xFF
        return struct.pack("<BBH", seq, typ, 4 + payload_bytes)

    def packet(self, state, typ, payload, seq=None):
        return self.header(state, typ, len(payload), seq) + payload

    async def send(self, writer, state, typ, payload, seq=None):
        await self.write(writer, self.packet(state, typ, payload, seq), typ)

    def batched(self):
        """Whether file data may go out a window at a time, in one write: not
        while a fault shapes the writes themselves."""
        return not self.faults.get("onebyte") and not (self.faults.get("split") and
                                                        not self.faults.get("_split_done"))

    async def write(self, writer, data, typ):
        split = self.faults.get("split")
        if self.faults.get("onebyte"):
            for b in data:
                writer.write(bytes([b]))
                await writer.drain()
                await asyncio.sleep(0)
        elif split and typ == FILE_DATA and not self.faults.get("_split_done"):
            self.faults["_split_done"] = True
            pos = 0
            for n in split:
                writer.write(data[pos:pos + n])
                await writer.drain()
                pos += n
                await asyncio.sleep(0.05)
            if pos < len(data):
                writer.write(data[pos:])
        else:
            writer.write(data)
        await writer.drain()

    async def sender(self, writer, state, conn):
        chunk = self.faults.get("packet", 1456)
        while True:
            if state["cancel"]:
                state["cancel"] = False
                name = state["queue"][0] if state["queue"] else 0
                state["queue"].clear()
                await self.send(writer, state, CANCEL, struct.pack("<I", name))
                self.log(ev="cancel_reply", conn=conn, id=name)
                continue
            if not state["queue"]:
                state["wake"].clear()
                await state["wake"].wait()
                continue
            file_id = state["queue"][0]
            data = self.peer.files.get(file_id)
            if data is None:
                self.log(ev="missing", conn=conn, id=file_id)
                state["queue"].pop(0)
                continue
            crc = file_crc(file_id, data)
            bad = self.faults.get("badcrc", {})
            if bad.get(str(file_id), 0) > 0:
                bad[str(file_id)] -= 1
                crc ^= 1
            size = 0x3F00001 if self.faults.get("oversize") else len(data)
            for _ in range(2 if self.faults.get("duplicate") else 1):
                await self.send(writer, state, FILE_HEADER, struct.pack("<IIII", file_id, len(data), size, crc))
                pos = 0
                view = memoryview(data)
                while pos < len(data):
                    while state["unacked"] >= state["window"] and not state["cancel"]:
                        state["wake"].clear()
                        await state["wake"].wait()
                    if state["cancel"]:
                        break
                    if not self.batched():
                        piece = data[pos:pos + chunk]
                        await self.send(writer, state, FILE_DATA, piece)
                        state["unacked"] += len(piece)
                        pos += len(piece)
                        continue
                    # What the window lets out goes in one write: a write per
                    # packet made the peer, not the client, the limit.
                    batch = []
                    while pos < len(data) and state["unacked"] < state["window"]:
                        piece = view[pos:pos + chunk]
                        batch += [self.header(state, FILE_DATA, len(piece)), piece]
                        state["unacked"] += len(piece)
                        pos += len(piece)
                    await self.write(writer, b"".join(batch), FILE_DATA)
                if state["cancel"]:
                    break
            if state["cancel"]:
                continue
            self.log(ev="sent", conn=conn, id=file_id)
            if state["queue"] and state["queue"][0] == file_id:
                state["queue"].pop(0)


class Peer:
    def __init__(self):
        self.files = {}
        self.servers = {}
        self.raw = []

    async def command(self, msg):
        cmd = msg.get("cmd")
        if cmd == "files":
            for k, contents in msg["files"].items():
                self.files[int(k)] = file_bytes(contents)
            return {"ok": True}
        if cmd == "serve":
            key = (msg["addr"], msg["port"])
            old = self.servers.get(key)
            if old and old.listener:
                return {"ok": False, "error": "already served"}
            server = Server(self, msg["addr"], msg["port"], msg.get("delay", 0), msg.get("info", [1, 0, 0]),
                            msg.get("faults", {}))
            try:
                await server.start(old.lock if old else None)
            except OSError as e:
                return {"ok": False, "error": str(e)}
            self.servers[key] = server
            return {"ok": True}
        if cmd == "raw":
            data = file_bytes({"size": msg["size"], "seed": msg.get("seed", 1)})

            async def blast(reader, writer):
                writer.write(data)
                await writer.drain()
                writer.close()
            try:
                lock = await address_lock(msg["addr"], msg["port"])
            except OSError as e:
                return {"ok": False, "error": str(e)}
            try:
                server = await asyncio.start_server(blast, msg["addr"], msg["port"], reuse_address=True)
            except OSError as e:
                lock.close()
                return {"ok": False, "error": str(e)}
            self.raw.append((server, lock))
            return {"ok": True}
        if cmd == "unserve":
            server = self.servers.get((msg["addr"], msg["port"]))
            if server:
                server.stop()
            return {"ok": True}
        if cmd == "set":
            self.servers[(msg["addr"], msg["port"])].faults = msg.get("faults", {})
            return {"ok": True}
        if cmd == "log":
            server = self.servers.get((msg["addr"], msg["port"]))
            return {"ok": True, "events": server.events if server else []}
        if cmd == "quit":
            return None
        return {"ok": False, "error": "unknown command"}


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--control", type=int, required=True)
    ap.add_argument("--lifetime", type=float, default=300)
    args = ap.parse_args()
    reader, writer = await asyncio.open_connection("127.0.0.1", args.control, limit=1 << 27)
    peer = Peer()

    async def serve_control():
        while True:
            line = await reader.readline()
            if not line:
                return
            reply = await peer.command(json.loads(line))
            if reply is None:
                return
            writer.write((json.dumps(reply) + "\n").encode())
            await writer.drain()

    try:
        await asyncio.wait_for(serve_control(), args.lifetime)
    except asyncio.TimeoutError:
        pass
    for server in peer.servers.values():
        server.release()
    for server, lock in peer.raw:
        server.close()
        lock.close()


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
