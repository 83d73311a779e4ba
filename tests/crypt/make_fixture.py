#!/usr/bin/env python3
"""Makes the test fixtures beside this script: bignum_cases.inc (multiply,
divide-with-remainder and modular exponentiation cases computed with Python's
own integers) and derive_cases.inc (key derivation cases computed from the
fold-and-mix formula).  Run it again only to change the cases:

    python3 tests/crypt/make_fixture.py
"""
import contextlib
import os
import random

B = 1 << 32
M32 = B - 1
rng = random.Random(0x5EED1405)

EDGE_DIGITS = [0, 1, 2, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF]


def digits_of(x):
    d = []
    while x:
        d.append(x & M32)
        x >>= 32
    return d


def from_digits(d):
    x = 0
    for v in reversed(d):
        x = (x << 32) | v
    return x


def pick_bits(limit=2048):
    r = rng.random()
    if r < 0.35:
        return rng.randint(1, limit)
    if r < 0.75:
        return max(1, int(2 ** rng.uniform(0, limit.bit_length() - 1)))
    k = rng.randint(1, limit // 32)
    return max(1, min(limit, 32 * k + rng.choice([-1, 0, 0, 1])))


def number(bits):
    """A number of exactly `bits` bits; some are made of edge digits."""
    if rng.random() < 0.2:
        words = (bits + 31) // 32
        x = from_digits([rng.choice(EDGE_DIGITS + [rng.getrandbits(32)]) for _ in range(words)])
        x &= (1 << bits) - 1
        x |= 1 << (bits - 1)
        return x
    return rng.getrandbits(bits) | (1 << (bits - 1))


# -- A model of the division, to find the cases that need the add-back step --

def div_adds_back(a, b):
    """Runs Knuth's Algorithm D as the library does (normalising shift, one
    quotient digit per step, estimate corrected with the next divisor digit)
    and tells whether any step had to add the divisor back."""
    s = 31 - (digits_of(b)[-1].bit_length() - 1)
    v = digits_of(b << s)
    u = digits_of(a << s)
    n = len(v)
    if len(digits_of(a)) < len(digits_of(b)) or a < b:
        return False
    u += [0] * (len(digits_of(a)) + 2 - len(u))
    un = len(digits_of(a)) + 1
    u = u[:un] + [0]
    added = False
    for j in range(un - n, -1, -1):
        high, low = u[j + n], u[j + n - 1]
        if high >= v[-1]:
            qhat = M32
            rhat = low + v[-1]
        else:
            qhat, rhat = divmod((high << 32) | low, v[-1])
        if n >= 2:
            while rhat < B and qhat * v[-2] > ((rhat << 32) | u[j + n - 2]):
                qhat -= 1
                rhat += v[-1]
        part = from_digits(u[j:j + n + 1]) - qhat * from_digits(v)
        if part < 0:
            added = True
            qhat -= 1
            part += from_digits(v)
        pd = digits_of(part) + [0] * (n + 1)
        u[j:j + n + 1] = pd[:n + 1]
    return added


def add_back_cases(count):
    found = []
    # The smallest known form, then structured numbers until enough turn up.
    a = from_digits([0, 0, 0x80000000, 0x7FFFFFFF])
    b = from_digits([1, 0, 0x80000000])
    assert div_adds_back(a, b)
    found.append((a, b))
    tries = 0
    while len(found) < count:
        tries += 1
        n = rng.randint(2, 64)
        m = rng.randint(1, 8)
        low = [rng.choice(EDGE_DIGITS + [rng.getrandbits(32)]) for _ in range(n - 2)]
        top = rng.choice([0x80000000, 0x80000001, 0xFFFFFFFF, rng.getrandbits(32) | 0x80000000])
        shift = rng.choice([0, 0, rng.randint(1, 31)])
        b = from_digits(low + [rng.choice([0, 1, 0xFFFFFFFF]), top]) >> shift
        qd = [rng.choice([0xFFFFFFFF, 0xFFFFFFFE, rng.getrandbits(32)]) for _ in range(m)]
        q = from_digits(qd) or 1
        a = q * b + rng.choice([0, 1, b - 1, rng.randrange(b)])
        a -= rng.choice([0, 1, from_digits(low[:1] or [1])])
        if a > 0 and a.bit_length() <= 2048 + 64 and div_adds_back(a, b):
            found.append((a, b))
    return found


# -- Key derivation: fold the key bytes to 20, then mix five words ---------

D1, D2, D3, D4, D5 = 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6, 0x67452301
E1, E2, E3 = 0xEFCDAB89, 0x98BADCFE, 0x10325476


def rotl(x, r):
    return ((x << r) | (x >> (32 - r))) & M32


def derive_key(data):
    out = [data[k % len(data)] for k in range(20)]
    for k in range(20, len(data)):
        out[k % 20] ^= data[k]
    w = [int.from_bytes(bytes(out[4 * i:4 * i + 4]), 'little') for i in range(5)]
    a = (w[0] + D1) & M32
    b = (w[1] + D2 + rotl(a, 5)) & M32
    c = (rotl(b, 5) + w[2] + ((~(a & E1)) & E2 & M32) + D3) & M32
    d = (w[3] + rotl(c, 5) + ((((rotl(a, 30) ^ E3) & b) ^ E3) + D4)) & M32
    e = (rotl(d, 5) + D5 + w[0] + (((rotl(a, 30) ^ rotl(b, 30)) & c) ^ rotl(a, 30)) + w[4]) & M32
    w = [e, (w[1] + d) & M32, (w[2] + rotl(c, 30)) & M32, (w[3] + rotl(b, 30)) & M32, (w[4] + rotl(a, 30)) & M32]
    return b''.join(x.to_bytes(4, 'little') for x in w)


# -- Output -----------------------------------------------------------------

def hx(x):
    return '"%x"' % x


HEADER = '// Made by make_fixture.py; do not edit.'


def bignum_cases():
    print(HEADER)
    print('// {a, b, a * b}')
    print('static const BignumCase3 s_mulCases[] = {')
    for _ in range(1500):
        a = number(pick_bits())
        b = number(pick_bits()) if rng.random() < 0.95 else 0
        if rng.random() < 0.05:
            a = b
        print('    {%s, %s, %s},' % (hx(a), hx(b), hx(a * b)))
    print('};')

    print('// {a, b, a / b, a % b}; the last ones need the add-back step')
    print('static const BignumCase4 s_divCases[] = {')
    for _ in range(1500):
        b = number(pick_bits())
        r = rng.random()
        if r < 0.1:
            a = number(rng.randint(1, b.bit_length()))  # often below the divisor
        elif r < 0.2:
            a = b * number(pick_bits(256))  # exact multiple
        else:
            a = number(min(4096, b.bit_length() + pick_bits()))
        print('    {%s, %s, %s, %s},' % (hx(a), hx(b), hx(a // b), hx(a % b)))
    for a, b in add_back_cases(60):
        print('    {%s, %s, %s, %s},' % (hx(a), hx(b), hx(a // b), hx(a % b)))
    print('};')

    print('// {base, exponent, modulus, base ^ exponent mod modulus}')
    print('static const BignumCase4 s_powCases[] = {')
    for i in range(300):
        mbits = pick_bits() if i % 3 else rng.choice([512, 1024, 2048, rng.randint(1, 64)])
        m = number(mbits)
        if rng.random() < 0.5:
            m |= 1
        r = rng.random()
        if r < 0.1:
            base = 0
        elif r < 0.3:
            base = number(pick_bits())  # often above the modulus
        else:
            base = rng.randrange(m)
        r = rng.random()
        if r < 0.05:
            e = 0
        elif r < 0.15:
            e = 65537
        elif mbits <= 512 or r > 0.97:
            e = number(rng.randint(1, mbits))
        else:
            e = number(rng.randint(1, 160))
        print('    {%s, %s, %s, %s},' % (hx(base), hx(e), hx(m), hx(pow(base, e, m))))
    print('};')


def derive_cases():
    print(HEADER)
    print('// {key bytes, derived key}')
    print('static const CryptDeriveCase s_deriveCases[] = {')
    for size in [1, 7, 8, 19, 20, 21, 25, 40, 41, 64]:
        data = bytes(rng.getrandbits(8) for _ in range(size))
        print('    {"%s", "%s"},' % (data.hex(), derive_key(data).hex()))
    print('};')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, make in [('bignum_cases.inc', bignum_cases), ('derive_cases.inc', derive_cases)]:
        with open(os.path.join(here, name), 'w') as f, contextlib.redirect_stdout(f):
            make()


main()
