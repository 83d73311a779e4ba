#!/usr/bin/env python3
"""Stages the login portal library for the demo archive: the library a build
made and its signed companion (a 16-byte head and the RSA-2048 SHA-256
PKCS #1 v1.5 signature over the head and the library), signed with the
build's development update key, release 1.

    stage-portal.py BUILD_DIR STAGED_DIR

Writes STAGED_DIR/VxLoginClient.dll and STAGED_DIR/VxLoginClient.sig.  A
build that names the maker's public key (VX_UPDATE_KEY) has no private key:
then nothing can be signed here, and the script says so and fails.
"""
import os
import shutil
import struct
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding

PORTAL_FILE_ID = 376457
SIGN_MAGIC = 0x31535856  # "VXS1"
RELEASE = 1


def companion(library, key):
    head = struct.pack('<IIII', SIGN_MAGIC, PORTAL_FILE_ID, RELEASE, len(library))
    return head + key.sign(head + library, padding.PKCS1v15(), hashes.SHA256())


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().split('\n\n')[1], file=sys.stderr)
        return 2
    build, staged = sys.argv[1], sys.argv[2]
    dll = os.path.join(build, 'VxLoginClient.dll')
    pem = os.path.join(build, 'updatekey', 'updatekey-private.pem')
    if not os.path.exists(dll):
        print('stage-portal: %s is missing: build the VxLoginClient target first' % dll, file=sys.stderr)
        return 1
    if not os.path.exists(pem):
        print('stage-portal: %s has no development update key; the portal library cannot be signed' % build,
              file=sys.stderr)
        return 1
    with open(pem, 'rb') as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    with open(dll, 'rb') as f:
        library = f.read()
    os.makedirs(staged, exist_ok=True)
    shutil.copyfile(dll, os.path.join(staged, 'VxLoginClient.dll'))
    with open(os.path.join(staged, 'VxLoginClient.sig'), 'wb') as f:
        f.write(companion(library, key))
    return 0


if __name__ == '__main__':
    sys.exit(main())
