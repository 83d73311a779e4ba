#!/usr/bin/env python3
"""Makes the key pair a development build checks its program updates with.

    gen-update-key.py <folder>

Writes, unless they are there already:
  updatekey.inc          the public modulus, compiled into the program
  updatekey-private.inc  the private exponent, for the tests that sign
  updatekey-private.pem  the same key for the test peers
A release build names the maker's public key file instead (VX_UPDATE_KEY)
and never sees a private key.
"""
import os
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa


def number(name, value):
    return 'UPDATEKEY_NUMBER(%s, "%0512X")\n' % (name, value)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    public = os.path.join(folder, "updatekey.inc")
    private = os.path.join(folder, "updatekey-private.inc")
    pem = os.path.join(folder, "updatekey-private.pem")
    if all(os.path.exists(p) for p in (public, private, pem)):
        return
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    numbers = key.private_numbers()
    with open(pem, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    with open(private, "w") as f:
        f.write("// Made by tools/gen-update-key.py for this build folder only.\n")
        f.write(number("PRIVATE_EXPONENT", numbers.d))
    # Last, so that its presence means the set is complete.
    with open(public, "w") as f:
        f.write("// The public key program updates are checked against (exponent 65537).\n")
        f.write(number("MODULUS", numbers.public_numbers.n))


if __name__ == "__main__":
    main()
