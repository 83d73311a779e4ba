#!/usr/bin/env python3
"""The store's card order as the server receives it: the message decodes by
the catalogue, its block decrypts with the test server's private key to the
card text and its code, only the card text's last units travel in the clear,
and a one-digit month arrives with its leading zero."""
import os
import sys
import unittest

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxpeer  # noqa: E402
from vxpeer import CATALOG, decode, hex_utf16, run_driver, utf16  # noqa: E402

OAEP = padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA1()), algorithm=hashes.SHA1(), label=None)

TEXTS = ['Orla', 'Stonewright', 'Harbour Row 4', 'VX', '12', '4000123412341234', 'Tidemark', '1/12',
         'orla@vexholm.invalid', 'Saltgate', 'Northreach', 'Isle of Vex', '0800', '123']


class StoreCard(unittest.TestCase):
    def order(self, texts):
        rc, lines = run_driver('storecard', *[hex_utf16(t) for t in texts])
        self.assertEqual(rc, 0, lines)
        self.assertEqual(len(lines), 1, lines)
        return lines[0]

    def test_card_order_arrives_as_the_server_reads_it(self):
        line = self.order(TEXTS)
        self.assertTrue(line.startswith('wire '), line)
        wire = bytes.fromhex(line[5:])
        defn, values, used = decode(CATALOG, 3, 'send', wire)
        self.assertEqual((defn['id'], used), (54, len(wire)))
        self.assertEqual(values[:6], [42, 1, 2, 3, 4, 5])
        with open(vxpeer.CARD_PRIVATE_KEY, 'rb') as f:
            key = serialization.load_pem_private_key(f.read(), None)
        self.assertEqual(key.decrypt(values[6], OAEP), b'4000123412341234:123')
        texts = [utf16(v) for v in values[7:20]]
        self.assertEqual(texts[0], '1234')  # the card text's tail only
        self.assertEqual(texts[1:], TEXTS[0:5] + TEXTS[6:7] + ['01/12'] + TEXTS[8:13])
        self.assertEqual(values[20], bytes.fromhex('2d0100002e010000'))
        self.assertEqual(values[21], bytes.fromhex('0100000005000000'))
        self.assertNotIn('4000123412341234'.encode('utf-16-le'), wire)

    def test_card_text_longer_than_its_field_is_refused(self):
        texts = list(TEXTS)
        texts[5] = '9' * 32
        self.assertEqual(self.order(texts), 'refused')



class StoreRun:
    """Alice logged in through a portal and a login server of our own, then
    the driver's steps.  The server answers the login's character request
    itself and hands every other message to answer(link, ident, values),
    which returns True when the run is over; `seen` keeps the messages by id
    and `order` them with their ids as they came."""

    def __init__(self, test, steps, answer):
        import test_gclogin
        from test_gclogin import PortalService, recv_def
        from vxpeer import Peer
        self.seen, self.order = {}, []

        def serve(link):
            test_gclogin.start_session(link)
            while True:
                d, v = link.read_message()
                ident = d['id']
                self.seen.setdefault(ident, []).append(v)
                self.order.append((ident, v))
                if ident == 56:
                    link.send_message(recv_def(17), [v[0], 2, 77, b'A' * 8, b'B' * 8, bytes(16), bytes(16), 5,
                                                     b'', 8, 1])
                    link.send_message(recv_def(27), [v[0], 11, 22, 0])
                elif answer(link, ident, v):
                    return True

        service = PortalService({'alice': ('old-secret', ['Alice-Vx'])})
        peer = Peer(3, serve)
        self.case = test_gclogin.GcLogin('test_full_login_and_the_account_requests')
        test_gclogin.GcLogin.setUpClass()
        try:
            self.lines = self.case.drive('authsrv=127.0.0.1:%d' % peer.port, 'portal=127.0.0.1:%d' % service.port,
                                         'dll=' + test_gclogin.wine_path(self.case.dll),
                                         'login:alice:old-secret:Brannoc,' + steps)
        finally:
            service.stop()
            test.assertTrue(peer.join(), 'peer still running')
            test_gclogin.GcLogin.tearDownClass()
        test.assertEqual(peer.errors, [])


class StoreRequests(unittest.TestCase):
    """The store's transactions through the connection layer against a login
    server of our own: a product list that overflows, a quote of a full cart,
    a card order refused before sending and one that arrives."""

    def test_store_requests_end_to_end(self):
        import struct
        from test_gclogin import recv_def, units
        with open(vxpeer.CARD_PRIVATE_KEY, 'rb') as f:
            key = serialization.load_pem_private_key(f.read(), None)
        totals = [11, 22, 33] + list(struct.unpack('<5I', struct.pack('<5f', 1.5, 2.5, 3.0, 4.5, 5.5)))

        def answer(link, ident, v):
            if ident == 39:
                for i in range(129):
                    link.send_message(recv_def(35), [v[0], 500 + i, bytes(16), bytes(16), bytes(16), units('row')])
            elif ident == 43:
                link.send_message(recv_def(30), [v[0]] + totals)
                link.send_message(recv_def(31), [v[0], struct.pack('<2I', 7, 8), struct.pack('<2I', 9, 10)])
                link.send_message(recv_def(3), [v[0], 0])
            elif ident == 54:
                link.send_message(recv_def(28), [v[0], 4242])
                link.send_message(recv_def(30), [v[0]] + totals)
                link.send_message(recv_def(3), [v[0], 0])
                return True
            return False

        run = StoreRun(self, 'products,quote:128,card:1/12:' + '9' * 32 + ',card:1/12:4000123412341234', answer)
        case, lines, seen = run.case, run.lines, run.seen

        # 129 rows: the list completes with 10, holding 128.
        products = case.codes(lines, 56)
        self.assertEqual(len(products), 1)
        self.assertEqual(len(products[0]), 10768)
        self.assertEqual(struct.unpack_from('<I', products[0], 0)[0], 10)
        self.assertEqual(struct.unpack_from('<I', products[0], 12)[0], 128)
        # The quote of 128 items decoded on the peer; its record.
        quote = seen[43][0]
        self.assertEqual(quote[1], struct.pack('<128I', *range(1000, 1128)))
        self.assertEqual(quote[2], struct.pack('<128I', *range(1, 129)))
        q = case.codes(lines, 60)[0]
        self.assertEqual(len(q), 168)
        self.assertEqual(struct.unpack_from('<4I5f', q, 0), (0, 11, 33, 0, 1.5, 2.5, -3.0, 4.5, 5.5))
        self.assertEqual(struct.unpack_from('<I', q, 36)[0], 2)
        self.assertEqual(struct.unpack_from('<2I', q, 40), (9, 10))    # second list first
        self.assertEqual(struct.unpack_from('<2I', q, 104), (7, 8))
        # The card order: the long card text refused unsent, the other decrypted on the peer.
        cards = case.codes(lines, 59)
        self.assertEqual([struct.unpack_from('<I', c, 0)[0] for c in cards], [250, 0])
        self.assertEqual(len(seen[54]), 1)
        card = seen[54][0]
        self.assertEqual(key.decrypt(card[6], OAEP), b'4000123412341234:123')
        self.assertEqual(utf16(card[14]), '01/12')
        # The value field holds message 28's value or val1, whichever came last.
        self.assertEqual(struct.unpack_from('<3I', cards[1], 0), (0, 11, 33))
        self.assertFalse(any('4000123412341234' in l or '9' * 32 in l for l in lines))

    def test_checkout_order_and_account_requests_keep_their_secrets(self):
        """The checkout's order as the store window sends it, against a login
        server of our own: the first is declined and its retry is one more
        order; the card and its code travel only in the encrypted block, the
        address and expiry as typed, and the order number arrives where the
        confirmation reads it.  The store's link, account and phone requests
        (36, 31, 51) go out too, and no log line of the run shows their or the
        order's secrets, nor names the four messages."""
        import struct
        from test_gclogin import recv_def
        with open(vxpeer.CARD_PRIVATE_KEY, 'rb') as f:
            key = serialization.load_pem_private_key(f.read(), None)
        totals = [11, 4242, 33] + list(struct.unpack('<5I', struct.pack('<5f', 1.5, 2.5, 3.0, 4.5, 5.5)))
        declined = []

        def answer(link, ident, v):
            if ident == 54 and not declined:
                declined.append(v)
                link.send_message(recv_def(3), [v[0], 7])
            elif ident in (54, 51):
                link.send_message(recv_def(30), [v[0]] + totals)
                link.send_message(recv_def(3), [v[0], 0])
                return ident == 51
            elif ident in (36, 31):
                link.send_message(recv_def(3), [v[0], 0])
            return False

        run = StoreRun(self, 'storeorder,storeorder,storelink:tamsin:Qv7-quarry,storeaccount:quarry9lane,'
                             'storephone:0800123', answer)
        case, lines, seen = run.case, run.lines, run.seen

        self.assertEqual(len(seen[54]), 2, 'the declined order and its retry, one each')
        for card in seen[54]:
            self.assertEqual(card[1:6], [0, 1, 0, 0, 0])
            self.assertEqual(key.decrypt(card[6], OAEP), b'4000123412341234:123')
            texts = [utf16(t) for t in card[7:20]]
            self.assertEqual(texts, ['1234', 'Tamsin Orrow', '12 Quarry Lane\nFlat 3', 'Dunmere', 'Ot', 'DE',
                                     '40213', '05/2031', '', '', '', '', ''])
            self.assertEqual(card[20], struct.pack('<2I', 301, 302))
            self.assertEqual(card[21], struct.pack('<2I', 1, 5))
        orders = case.codes(lines, 59)
        self.assertEqual([struct.unpack_from('<I', o, 0)[0] for o in orders], [7, 0])
        self.assertEqual(struct.unpack_from('<I', orders[1], 12)[0], 4242, 'the order number')
        self.assertEqual(utf16(seen[36][0][2]), 'Qv7-quarry')
        self.assertEqual(utf16(seen[31][0][7]), 'quarry9lane')
        self.assertEqual(len(seen[51]), 1)
        self.assertEqual([struct.unpack_from('<I', r, 0)[0] for r in case.codes(lines, 55)], [0, 0])

        secrets = ('4000123412341234', 'Qv7-quarry', 'quarry9lane', 'Brindle', '0800123', 'Quarry Lane')
        for line in lines:
            self.assertFalse(any(s in line for s in secrets), line)
        for log in case.logs(lines):
            self.assertFalse(any('message %d' % m in log for m in (31, 36, 51, 54)), log)

    def test_phone_information_and_a_declined_phone_order(self):
        """The telephone page's requests through the program's links table,
        against a login server of our own: the phone information of product 19
        for option 1 (52 with flag 0) arrives as the 92-byte record the page
        reads (country at 12, option 1's text at 20, option 0's at 60); a
        declined phone order (51) and its retry are phone orders with the
        code as typed, never a card order (54), and no log line shows the
        code."""
        import struct
        from test_gclogin import recv_def, units
        price = struct.unpack('<I', struct.pack('<f', 4.99))[0]
        totals = [11, 4243, 33] + list(struct.unpack('<5I', struct.pack('<5f', 1.5, 2.5, 3.0, 4.5, 5.5)))
        declined = []

        def answer(link, ident, v):
            if ident == 52:
                link.send_message(recv_def(36), [v[0], 1, price, units('DE'), units('SMS VEX to 81818'),
                                                 units('Call 0900 1')])
                link.send_message(recv_def(3), [v[0], 0])
            elif ident == 51 and not declined:
                declined.append(v)
                link.send_message(recv_def(3), [v[0], 7])
            elif ident == 51:
                link.send_message(recv_def(30), [v[0]] + totals)
                link.send_message(recv_def(3), [v[0], 0])
                return True
            return False

        run = StoreRun(self, 'phoneinfo:19:0,phonebuy:48151623421234567,phonebuy:48151623421234567', answer)
        case, lines, seen = run.case, run.lines, run.seen

        self.assertEqual(seen[52][0][1:3], [19, 0])
        info = case.codes(lines, 190)
        self.assertEqual(len(info), 1)
        self.assertEqual(len(info[0]), 92)
        self.assertEqual(struct.unpack_from('<2I', info[0], 0), (0, 1))
        self.assertEqual(info[0][12:20], 'DE'.encode('utf-16-le') + bytes(4))
        self.assertEqual(info[0][20:60].decode('utf-16-le').rstrip('\0'), 'SMS VEX to 81818')
        self.assertEqual(info[0][60:92].decode('utf-16-le').rstrip('\0'), 'Call 0900 1')

        self.assertEqual(len(seen[51]), 2, 'the declined phone order and its retry')
        self.assertNotIn(54, seen, 'never a card order')
        for order in seen[51]:
            self.assertEqual(utf16(order[-1]), '48151623421234567')
        orders = case.codes(lines, 201)
        self.assertEqual([struct.unpack_from('<I', o, 0)[0] for o in orders], [7, 0])
        for log in case.logs(lines):
            self.assertNotIn('48151623421234567', log)

    def test_store_opens_lists_and_closes(self):
        """The store window's three transactions: the opening (29) answered
        with "no store account" (176), the list without one (48) and the
        closing (45), which the login layer calls GcStoreOpen."""
        import struct
        from test_gclogin import recv_def, units

        def answer(link, ident, v):
            if ident == 29:
                link.send_message(recv_def(3), [v[0], 176])
            elif ident == 48:
                link.send_message(recv_def(35), [v[0], 612, bytes(16), bytes(16), bytes(16), units('row')])
                link.send_message(recv_def(3), [v[0], 0])
            elif ident == 45:
                link.send_message(recv_def(3), [v[0], 0])
                return True
            return False

        run = StoreRun(self, 'storeopen:7,products2,storeclose', answer)
        case, lines = run.case, run.lines
        store = [(ident, v) for ident, v in run.order if ident in (29, 39, 45, 48)]
        self.assertEqual([ident for ident, _ in store], [29, 48, 45], 'opening never sends 45')
        self.assertEqual(store[0][1][1], 7)
        opened = case.codes(lines, 55)
        self.assertEqual([struct.unpack_from('<I', r, 0)[0] for r in opened], [176])
        products = case.codes(lines, 56)
        self.assertEqual(len(products), 1)
        self.assertEqual(struct.unpack_from('<4I', products[0], 0), (0, 0, 0, 1))
        self.assertEqual(struct.unpack_from('<I', products[0], 16)[0], 612)
        self.assertEqual(len(case.codes(lines, 62)), 1)


if __name__ == '__main__':
    unittest.main(verbosity=2)
