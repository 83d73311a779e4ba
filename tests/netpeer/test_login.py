#!/usr/bin/env python3
"""The client's message connection against the test peers, under Wine.

Each test starts a peer on 127.0.0.1 and runs the console driver, which
connects to it as the connection layer does and prints what it receives.
"""
import os
import random
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxpeer  # noqa: E402
from vxpeer import CATALOG, Peer, connections, encode, run_driver  # noqa: E402

LOGIN_GREETING = bytes.fromhex('00040C00E891000001000000 04000000'.replace(' ', ''))


def serve_then_close(messages):
    """Handshake, then the given (definition, values) messages, then close."""
    def serve(link):
        link.greeting()
        link.accept_handshake()
        wires = [link.send_message(d, v) for d, v in messages]
        return wires
    return serve


def serve_and_wait(send):
    """Handshake and whatever `send` sends; then wait for the client to end it."""
    def serve(link):
        link.greeting()
        send(link)
        return link.wait_closed()
    return serve


class Login(unittest.TestCase):
    def run_peer(self, protocol, serve, count=1):
        peer = Peer(protocol, serve, count)
        rc, lines = run_driver('connect', '127.0.0.1:%d' % peer.port, protocol, count)
        self.assertTrue(peer.join(), 'peer still running')
        self.assertEqual(peer.errors, [])
        self.assertEqual(rc, 0, lines)
        groups = connections(lines)
        self.assertEqual(len(groups), count, lines)
        return peer.results, groups

    def test_greeting_handshake_and_first_messages(self):
        reply = CATALOG.get(3, 'recv', 1)

        def serve(link):
            greeting = link.greeting()
            link.accept_handshake()
            first = link.read_message()
            second = link.read_message()
            wire = link.send_message(reply, [1, 2, 3, 0xFFFFFFFF])
            return greeting, first, second, wire

        results, groups = self.run_peer(3, serve)
        greeting, (d1, v1), (d2, v2), wire = results[0]
        self.assertEqual(greeting, LOGIN_GREETING)
        self.assertEqual((d1['id'], vxpeer.utf16(v1[0]), vxpeer.utf16(v1[1])), (1, 'drv-user', 'drv-host'))
        self.assertEqual((d2['id'], v2[0], v2[1]), (2, 37352, bytes(range(0xA0, 0xB0))))
        self.assertEqual(groups[0], ['connected', 'status 0', 'msg 3 1 ' + wire.hex(), 'closed'])

    def test_every_receive_definition_of_both_protocols(self):
        """Random valid instances of every definition, some a byte per segment."""
        for protocol in (3, 0):
            rng = random.Random(0x31 + protocol)
            messages = []
            for defn in CATALOG.all(protocol, 'recv'):
                for full in (False, True):
                    messages.append((defn, vxpeer.random_values(defn['fields'], rng, full)))

            def serve(link, messages=messages, rng=rng):
                link.greeting()
                link.accept_handshake()
                sent = []
                pending = b''
                for n, (defn, values) in enumerate(messages):
                    wire = encode(defn, values)
                    sent.append((defn, wire))
                    if n % 9 == 0 and len(wire) < 48:
                        link.send_plain(pending)
                        pending = b''
                        link.send_plain(wire, split=1)
                    else:
                        pending += wire
                        if len(pending) > rng.randrange(1, 6000):
                            link.send_plain(pending)
                            pending = b''
                link.send_plain(pending)
                return sent

            results, groups = self.run_peer(protocol, serve)
            expected = ['msg %d %d %s' % (protocol, d['id'], w.hex()) for d, w in results[0] if not d['ignored']]
            got = [line for line in groups[0] if line.startswith('msg ')]
            self.assertEqual(groups[0][:2], ['connected', 'status 0'])
            self.assertEqual(groups[0][-1], 'closed')
            self.assertEqual(len(got), len(expected))
            for g, e in zip(got, expected):
                self.assertEqual(g, e)
            self.assertGreater(len(expected), 60 if protocol == 3 else 900)

    def test_handshake_and_stream_faults(self):
        """Each fault on its own connection, one driver run for all."""
        auth_reply = CATALOG.get(3, 'recv', 1)
        long_text = CATALOG.get(3, 'recv', 4)       # uint32, string[2048]
        counted = CATALOG.get(3, 'recv', 14)        # uint32, uint32, array8[32]
        long_values = [7, [0x4E00 + i % 500 for i in range(2047)]]

        def seed_split(link):
            link.greeting()
            link.accept_handshake(seed_split=1)
            return link.send_message(auth_reply, [9, 8, 7, 6])

        def raw(packet):
            def send(link):
                link.client_public()
                link.send_raw(packet)
            return serve_and_wait(send)

        def stream(plain):
            def send(link):
                link.accept_handshake()
                link.send_plain(plain)
            return serve_and_wait(send)

        def long_message(link):
            link.greeting()
            link.accept_handshake()
            return link.send_message(long_text, long_values, split=1460)

        def one_byte_segments(link):
            link.greeting()
            link.accept_handshake()
            return link.send_message(auth_reply, [1, 1, 2, 3], split=1)

        over_limit = struct.pack('<HIIH', 14, 1, 2, 33) + bytes(33)
        cases = [
            ('seed split across segments', seed_split, None),
            ('short seed', raw(bytes([1, 21]) + bytes(19)), ['connected', 'refused', 'closed']),
            ('status of 6 bytes', raw(bytes([2, 6, 5, 0, 0, 0])), ['connected', 'status 5', 'refused', 'closed']),
            ('status of 5 bytes', raw(bytes([2, 5, 5, 0, 0])), ['connected', 'refused', 'closed']),
            ('length 0', raw(bytes([1, 0])), ['connected', 'refused', 'closed']),
            ('type 3', raw(bytes([3, 22]) + bytes(20)), ['connected', 'refused', 'closed']),
            ('count over its limit', stream(over_limit), ['connected', 'status 0', 'refused', 'closed']),
            ('unknown id', stream(struct.pack('<HI', 60000, 0)), ['connected', 'status 0', 'refused', 'closed']),
            ('message longer than 2920 bytes', long_message, None),
            ('a byte per segment', one_byte_segments, None),
        ]
        order = iter(cases)
        results, groups = self.run_peer(3, lambda link: next(order)[1](link), count=len(cases))
        for (name, _, expected), result, group in zip(cases, results, groups):
            if expected is None:  # the message the peer sent arrived as sent
                expected = ['connected', 'status 0', 'msg 3 %d %s' % (struct.unpack_from('<H', result)[0],
                                                                       result.hex()), 'closed']
            else:
                self.assertTrue(result, name + ': the client did not close')
            self.assertEqual(group, expected, name)


if __name__ == '__main__':
    unittest.main(verbosity=2)
