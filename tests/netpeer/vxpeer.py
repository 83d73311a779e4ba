"""The server side of the game and login protocols, for tests.

Reads the key file (net/msg/msgkey.def) and the message catalogue
(net/msg/msgcatalog.txt) the client is built from, and speaks what the client
speaks: the greeting, the handshake packets, the RC4 stream and the message
coding.  Peers listen on 127.0.0.1 only, and every wait is bounded.
"""
import importlib.util
import os
import random
import re
import socket
import struct
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.dirname(os.path.abspath(__file__))


# --- Key files ---------------------------------------------------------------

def read_key_file(path):
    """NAME -> int for every MSGKEY_WORD / MSGKEY_NUMBER / KSLKEY_NUMBER line."""
    values = {}
    for line in open(path, encoding='utf-8'):
        m = re.match(r'\s*[A-Z]+_(WORD|NUMBER)\((\w+),\s*("?)([0-9A-Fa-fx]+)"?\)', line)
        if not m:
            continue
        kind, name, quoted, text = m.groups()
        values[name] = int(text, 16) if quoted else int(text, 0)
    return values


KEYS = read_key_file(os.path.join(ROOT, 'net/msg/msgkey.def'))
KEYS.update(read_key_file(os.path.join(HERE, 'keys/server.def')))
CARD = read_key_file(os.path.join(ROOT, 'net/services/kslencrypt/kslkey.def'))
CARD_PRIVATE_KEY = os.path.join(HERE, 'keys/card.pem')

M32 = 0xFFFFFFFF


def rotl(v, n):
    return ((v << n) | (v >> (32 - n))) & M32


def mix(key):
    """The connection's key mixing step over 20 bytes."""
    w = list(struct.unpack('<5I', key))
    k = KEYS
    t0 = (w[0] + k['MIX_K1']) & M32
    t1 = (w[1] + k['MIX_K2'] + rotl(t0, 5)) & M32
    t2 = (rotl(t1, 5) + w[2] + ((~(t0 & k['MIX_M1'])) & k['MIX_M2']) + k['MIX_K3']) & M32
    t3 = (rotl(t0, 30) + k['MIX_K4'] + w[3] + (t1 ^ t2 ^ k['MIX_M2'])) & M32
    t4 = (rotl(t3, 5) + w[4] + (((t2 ^ k['MIX_M3']) + k['MIX_K5']) & M32) + t1) & M32
    w[0] = (w[0] + k['MIX_K6']) & M32
    w[1] = (w[1] - k['MIX_K7']) & M32
    w[2] = (w[2] + t2) & M32
    w[3] = (w[3] + t4) & M32
    w[4] = (w[4] + t3) & M32
    return struct.pack('<5I', *w)


class Rc4:
    def __init__(self, key):
        s = list(range(256))
        j = 0
        for n in range(256):
            j = (j + key[n % len(key)] + s[n]) & 0xFF
            s[n], s[j] = s[j], s[n]
        self.s, self.i, self.j = s, 0, 0

    def copy(self):
        c = Rc4.__new__(Rc4)
        c.s, c.i, c.j = list(self.s), self.i, self.j
        return c

    def apply(self, data):
        s, i, j = self.s, self.i, self.j
        out = bytearray(len(data))
        for n, b in enumerate(data):
            i = (i + 1) & 0xFF
            j = (j + s[i]) & 0xFF
            s[i], s[j] = s[j], s[i]
            out[n] = b ^ s[(s[i] + s[j]) & 0xFF]
        self.i, self.j = i, j
        return bytes(out)


def cipher_for(key20):
    """The RC4 state a connection keys from its 20-byte key."""
    return Rc4(mix(bytes(key20).ljust(20, b'\0')[:20]))


def shared_key(client_public):
    """The low 20 bytes of A^s mod p, as the client takes them from its K."""
    k = pow(client_public, KEYS['SERVER_SECRET'], KEYS['PRIME'])
    words = (k.bit_length() + 31) // 32
    return k.to_bytes(4 * words, 'little')[:20].ljust(20, b'\0')


# --- Message catalogue ---------------------------------------------------------

def _load_catalog_parser():
    found = importlib.util.spec_from_file_location('gen_msg_catalog', os.path.join(ROOT, 'tools/gen-msg-catalog.py'))
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


def _fields(terms):
    """C++ notation terms -> [(kind, n)]: kind one of dword float vec2 vec3 int block string array group."""
    out = []
    for t in terms:
        m = re.fullmatch(r'MSG_(\w+?)(?:\((\d+)\))?', t)
        name, n = m.group(1), int(m.group(2) or 0)
        if name.startswith('UINT'):
            out.append(('int', int(name[4:]) // 8))
        elif name in ('DWORD', 'FLOAT'):
            out.append(('word', 4))
        elif name == 'VEC2':
            out.append(('word', 8))
        elif name == 'VEC3':
            out.append(('word', 12))
        elif name in ('BLOCK', 'BLOCK2'):
            out.append(('block', n))
        elif name == 'STRING':
            out.append(('string', n))
        elif name.startswith('ARRAY'):
            out.append(('array', (n, int(name[5:]) // 8)))
        elif name == 'GROUP':
            out.append(('group', n))
        else:
            raise ValueError(t)
    return out


class Catalog:
    def __init__(self):
        parser = _load_catalog_parser()
        self.modules = parser.parse(parser.SOURCE)
        # (protocol, direction, id) -> definition
        self.defs = {}
        for module in self.modules:
            for direction in ('send', 'recv'):
                for entry in module[direction]:
                    d = dict(entry, fields=_fields(entry['terms']), module=module['name'],
                             protocol=module['protocol'], direction=direction)
                    self.defs[(module['protocol'], direction, entry['id'])] = d

    def get(self, protocol, direction, ident):
        return self.defs[(protocol, direction, ident)]

    def all(self, protocol, direction):
        return [d for (p, dr, _), d in sorted(self.defs.items()) if p == protocol and dr == direction]


def encode(defn, values):
    """The wire bytes of a message: u16 id, then the fields."""
    out = bytearray(struct.pack('<H', defn['id']))
    _encode_fields(defn['fields'], values, out)
    return bytes(out)


def _encode_fields(fields, values, out):
    for i, (kind, n) in enumerate(fields):
        v = values[i]
        if kind == 'int':
            out += v.to_bytes(4, 'little')[:n]
        elif kind in ('word', 'block'):
            assert len(v) == n
            out += v
        elif kind == 'string':
            assert len(v) < n
            out += struct.pack('<H', len(v)) + struct.pack('<%dH' % len(v), *v)
        elif kind == 'array':
            limit, size = n
            assert len(v) % size == 0 and len(v) // size <= limit
            out += struct.pack('<H', len(v) // size) + v
        elif kind == 'group':
            assert len(v) <= n
            out.append(len(v))
            for item in v:
                _encode_fields(fields[i + 1:], item, out)
            return


class Truncated(Exception):
    pass


def decode(catalog, protocol, direction, data, pos=0):
    """(definition, values, next position) of the message at pos."""
    if pos + 2 > len(data):
        raise Truncated()
    ident = struct.unpack_from('<H', data, pos)[0]
    defn = catalog.get(protocol, direction, ident)
    values, pos = _decode_fields(defn['fields'], data, pos + 2)
    return defn, values, pos


def _take(data, pos, n):
    if pos + n > len(data):
        raise Truncated()
    return data[pos:pos + n], pos + n


def _decode_fields(fields, data, pos):
    values = []
    for i, (kind, n) in enumerate(fields):
        if kind == 'int':
            raw, pos = _take(data, pos, n)
            values.append(int.from_bytes(raw, 'little'))
        elif kind in ('word', 'block'):
            raw, pos = _take(data, pos, n)
            values.append(raw)
        elif kind == 'string':
            raw, pos = _take(data, pos, 2)
            length = struct.unpack('<H', raw)[0]
            if length >= n:
                raise ValueError('string over its room')
            raw, pos = _take(data, pos, 2 * length)
            values.append(list(struct.unpack('<%dH' % length, raw)))
        elif kind == 'array':
            limit, size = n
            raw, pos = _take(data, pos, 2)
            count = struct.unpack('<H', raw)[0]
            if count > limit:
                raise ValueError('count over its limit')
            raw, pos = _take(data, pos, count * size)
            values.append(raw)
        elif kind == 'group':
            raw, pos = _take(data, pos, 1)
            items = []
            for _ in range(raw[0]):
                if raw[0] > n:
                    raise ValueError('group over its limit')
                item, pos = _decode_fields(fields[i + 1:], data, pos)
                items.append(item)
            values.append(items)
            return values, pos
    return values, pos


def random_values(fields, rng, full=False):
    """A valid instance: counts within their limits, strings without a zero unit."""
    values = []
    for i, (kind, n) in enumerate(fields):
        if kind == 'int':
            values.append(rng.getrandbits(8 * n))
        elif kind in ('word', 'block'):
            values.append(rng.randbytes(n))
        elif kind == 'string':
            length = n - 1 if full else rng.randrange(n)
            values.append([rng.randrange(1, 0x10000) for _ in range(length)])
        elif kind == 'array':
            limit, size = n
            count = limit if full else rng.randrange(limit + 1)
            values.append(rng.randbytes(count * size))
        elif kind == 'group':
            count = n if full else rng.randrange(n + 1)
            values.append([random_values(fields[i + 1:], rng, full) for _ in range(count)])
            return values
    return values


def utf16(units):
    return struct.pack('<%dH' % len(units), *units).decode('utf-16-le', 'replace')


# --- Peers ----------------------------------------------------------------------

LOGIN_GREETING_BYTES = 16
GAME_GREETING_BYTES = 64
IO_TIMEOUT = 20.0


class Link:
    """One accepted connection: the greeting, the handshake and the stream."""

    def __init__(self, sock, protocol, catalog):
        self.sock = sock
        self.protocol = protocol
        self.catalog = catalog
        self.rx = bytearray()     # received, not yet used by the handshake
        self.plain = bytearray()  # deciphered, not yet decoded
        self.recv_cipher = None
        self.send_cipher = None
        sock.settimeout(IO_TIMEOUT)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def read_exact(self, n):
        while len(self.rx) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError('client closed after %d of %d bytes' % (len(self.rx), n))
            self.rx += chunk
        data = bytes(self.rx[:n])
        del self.rx[:n]
        return data

    def greeting(self):
        return self.read_exact(LOGIN_GREETING_BYTES if self.protocol == 3 else GAME_GREETING_BYTES)

    def client_public(self):
        """The client's type 0 packet: the public value A."""
        head = self.read_exact(2)
        if head[0] != 0 or head[1] < 2:
            raise ValueError('expected a public value packet, got %r' % head)
        payload = self.read_exact(head[1] - 2)
        return int.from_bytes(payload, 'little'), payload

    def send_raw(self, data, split=None):
        """Sends bytes whole, or in runs of `split` bytes with a pause between."""
        if not split:
            self.sock.sendall(data)
            return
        for at in range(0, len(data), split):
            self.sock.sendall(data[at:at + split])
            time.sleep(0.002)

    def accept_handshake(self, seed=None, seed_split=None):
        """Reads the public value, sends the seed and keys both directions."""
        public, _ = self.client_public()
        seed = seed if seed is not None else os.urandom(20)
        self.send_raw(bytes([1, 22]) + seed, seed_split)
        key = bytes(a ^ b for a, b in zip(shared_key(public), seed))
        self.recv_cipher = cipher_for(key)
        self.send_cipher = self.recv_cipher.copy()
        return key

    def send_plain(self, data, split=None):
        """Enciphers plaintext stream bytes and sends them."""
        self.send_raw(self.send_cipher.apply(data), split)

    def send_message(self, defn, values, split=None):
        wire = encode(defn, values)
        self.send_plain(wire, split)
        return wire

    def read_message(self):
        """Deciphers until one whole client message has arrived: (definition, values)."""
        while True:
            try:
                defn, values, used = decode(self.catalog, self.protocol, 'send', bytes(self.plain))
                del self.plain[:used]
                return defn, values
            except Truncated:
                pass
            chunk = bytes(self.rx) or self.sock.recv(65536)
            self.rx.clear()
            if not chunk:
                raise EOFError('client closed inside a message')
            self.plain += self.recv_cipher.apply(chunk)

    def wait_closed(self, timeout=IO_TIMEOUT):
        """True when the client closes the connection within the time."""
        self.sock.settimeout(timeout)
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return True
        except (socket.timeout, ConnectionError):
            return False

    def close(self, drain=5.0):
        """Ends the connection without losing what is still on its way to
        the client: our end goes first and what the client still sends is
        read and dropped until it closes too (or `drain` seconds pass).
        Closing with unread bytes in our receive queue (a slow client's
        keep-alive, say) sends a reset instead, and the client's system
        then drops the messages it had not read yet."""
        try:
            self.sock.shutdown(socket.SHUT_WR)
            self.sock.settimeout(drain)
            while self.sock.recv(65536):
                pass
        except OSError:
            pass
        self.sock.close()


class Peer:
    """Listens on 127.0.0.1 and runs `serve(link)` for each of `count` connections."""

    def __init__(self, protocol, serve, count=1, host='127.0.0.1', deadline=60.0):
        self.protocol = protocol
        self.serve = serve
        self.count = count
        self.catalog = CATALOG
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind((host, 0))
        self.listener.listen(8)
        self.listener.settimeout(deadline)
        self.port = self.listener.getsockname()[1]
        self.errors = []
        self.results = []
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        try:
            for _ in range(self.count):
                sock, _ = self.listener.accept()
                link = Link(sock, self.protocol, self.catalog)
                try:
                    self.results.append(self.serve(link))
                except Exception as e:  # reported to the test, never swallowed
                    self.errors.append(e)
                    self.results.append(None)
                finally:
                    link.close()
        except socket.timeout as e:
            self.errors.append(e)
        finally:
            self.listener.close()

    def join(self, timeout=60.0):
        self.thread.join(timeout)
        return not self.thread.is_alive()


CATALOG = Catalog()


# --- The driver -------------------------------------------------------------------

def build_dir():
    return os.environ.get('VX_BUILD_DIR') or os.path.join(ROOT, 'build/x86_64')


def driver_env(build):
    """The environment of a driver run: Wine's own error messages stay on
    (tools/wine-env turns them all off), so a start that fails inside Wine,
    before the driver writes a line, still says why in the error output
    report_failed_run prints."""
    env = dict(os.environ, VX_BUILD_DIR=build)
    env.setdefault('VX_WINEDEBUG', 'fixme-all')
    return env


def run_driver(*args, timeout=240):
    """Runs vxnetdrv.exe under Wine; its output lines."""
    import subprocess
    exe = os.path.join(build_dir(), 'vxnetdrv.exe')
    proc = subprocess.run([os.path.join(ROOT, 'tools/wine-run'), exe] + [str(a) for a in args],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=driver_env(build_dir()),
                          timeout=timeout)
    return driver_result(proc)


def driver_result(proc):
    """A driver run's exit code and output lines, without the "exit N" line
    the driver ends with.  A heavily loaded machine's Wine server kills a
    process that is slow to end (exit -9): once the driver has said its exit
    code, that code stands."""
    lines = [line.rstrip('\r') for line in proc.stdout.decode('ascii', 'replace').splitlines()]
    said = None
    if lines and re.fullmatch(r'exit -?\d+', lines[-1]):
        said = int(lines.pop().split()[1])
    rc = proc.returncode
    if rc == -9 and said is not None:
        sys.stderr.write('run of %s was killed after it ended with %d (a loaded machine)\n' %
                         (os.path.basename(str(proc.args[1])), said))
        rc = said
    if rc:
        report_failed_run(proc, said is None)
    return rc, lines


def report_failed_run(proc, unsaid=False):
    """A failed Wine run's exit status and the end of its error output, into
    the test's log: a start that fails before the program writes a line
    leaves nothing else to go by.  unsaid: the driver never reached the end
    of its main (no "exit N" line): Wine or a crash report ended it."""
    err = proc.stderr.decode('ascii', 'replace').splitlines()
    sys.stderr.write('run of %s exited %d%s; its last error lines:\n%s\n' %
                     (os.path.basename(str(proc.args[1])), proc.returncode,
                      ' before its main returned' if unsaid else '', '\n'.join(err[-40:])))


def hold_addresses(hosts):
    """Waits for and holds, until the returned file is closed, the machine-wide
    lock of a fixed set of loopback addresses: two test runs of one machine (two
    checkouts, a developer's and a loop's) would otherwise start servers on the
    same addresses and ports and take each other's connections."""
    import fcntl
    import tempfile
    name = 'vexholm-addresses-%s.lock' % '-'.join(sorted(set(hosts)))
    f = open(os.path.join(tempfile.gettempdir(), name), 'a')
    fcntl.flock(f, fcntl.LOCK_EX)
    return f


def connections(lines):
    """The driver's lines of each connection (up to its "end")."""
    groups, current = [], []
    for line in lines:
        if line == 'end':
            groups.append(current)
            current = []
        else:
            current.append(line)
    if current:
        groups.append(current)
    return groups


def hex_utf16(text):
    """A text as the driver's argument: UTF-16LE in hex ("-" for the empty text)."""
    return text.encode('utf-16-le').hex() or '-'
