#!/usr/bin/env python3
"""Card blocks made by the client, decrypted with the test server's private
key by python3-cryptography (RSAES-OAEP, SHA-1, MGF1-SHA-1, empty label)."""
import os
import sys
import unittest

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxpeer  # noqa: E402
from vxpeer import hex_utf16, run_driver  # noqa: E402

OAEP = padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA1()), algorithm=hashes.SHA1(), label=None)


def private_key():
    with open(vxpeer.CARD_PRIVATE_KEY, 'rb') as f:
        return serialization.load_pem_private_key(f.read(), None)


class Card(unittest.TestCase):
    def test_blocks_decrypt_to_the_texts(self):
        key = private_key()
        self.assertEqual(key.public_key().public_numbers().n, vxpeer.CARD['MODULUS'])
        pairs = [
            ('first', 'second'),
            ('Edda Stonewright', ''),                 # an empty second text keeps the colon
            ('Halvard \u00e9\u20ac', '\u3042\u3044'),  # two- and three-byte UTF-8
            ('a' * 100, 'b' * 113),                   # 214 bytes: the most a block holds
            ('first', 'second'),                      # again: a fresh seed
        ]
        args = [a for pair in pairs for a in (hex_utf16(pair[0]), hex_utf16(pair[1]))]
        rc, lines = run_driver('ksl', *args, hex_utf16('a' * 100), hex_utf16('b' * 114))
        self.assertEqual(rc, 0, lines)
        self.assertEqual(len(lines), len(pairs) + 1, lines)
        blocks = []
        for (first, second), line in zip(pairs, lines):
            self.assertTrue(line.startswith('ksl '), line)
            block = bytes.fromhex(line[4:])
            self.assertEqual(len(block), 256)
            self.assertEqual(key.decrypt(block, OAEP), (first + ':' + second).encode('utf-8'))
            blocks.append(block)
        self.assertNotEqual(blocks[0], blocks[4])
        # 215 bytes are refused before the call.
        self.assertEqual(lines[-1], 'ksl refused')

    def test_block_with_a_zero_top_byte_keeps_its_length(self):
        rc, lines = run_driver('kslzero', hex_utf16('top'), hex_utf16('zero'))
        self.assertEqual(rc, 0, lines)
        block = bytes.fromhex(lines[0][4:])
        self.assertEqual((len(block), block[0]), (256, 0))
        self.assertEqual(private_key().decrypt(block, OAEP), b'top:zero')


if __name__ == '__main__':
    unittest.main(verbosity=2)
