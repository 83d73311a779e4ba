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


if __name__ == '__main__':
    unittest.main(verbosity=2)
