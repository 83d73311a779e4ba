#!/usr/bin/env python3
"""The login road end to end under Wine: the connection layer on a client
context (vxnetdrv client), our portal library VxLoginClient.dll from the test
archive, a portal service and a login server of our own on 127.0.0.1.
"""
import hashlib
import os
import shutil
import socket
import struct
import sys
import tempfile
import threading
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxpeer  # noqa: E402
from vxpeer import CATALOG, Peer  # noqa: E402

AUTH = 3


def units(text):
    return [ord(c) for c in text]


def machine_sha1(data):
    """SHA-1 with its five words in the client's memory order."""
    d = hashlib.sha1(data).digest()
    return b''.join(d[i:i + 4][::-1] for i in range(0, 20, 4))


def login_digest(name, password, machine=True):
    data = password[:100].encode('utf-16-le') + name[:63].lower().encode('utf-16-le')
    return machine_sha1(data) if machine else hashlib.sha1(data).digest()


def wine_path(path):
    return 'Z:' + path.replace('/', '\\')


class PortalService:
    """The portal library's service: one request line, one answer line."""

    def __init__(self, accounts, host='127.0.0.1', port=0, idle=120):
        self.accounts = accounts  # name -> (password, [game accounts]) or ('error', code) or ('notify', code)
        self.tokens = {}          # user id hex -> token bytes issued
        self.requests = []
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((host, port))
        self.listener.listen(8)
        self.listener.settimeout(1.0)
        self.port = self.listener.getsockname()[1]
        self.idle = idle  # seconds without a request before it stops (None: until stop())
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        deadline = self.idle
        while not self.done.is_set() and (deadline is None or deadline > 0):
            try:
                sock, _ = self.listener.accept()
            except socket.timeout:
                if deadline is not None:
                    deadline -= 1
                continue
            with sock:
                sock.settimeout(10)
                data = b''
                while not data.endswith(b'\n'):
                    chunk = sock.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                line = data.decode('ascii', 'replace').strip()
                self.requests.append(line)
                sock.sendall((self.answer(line.split()) + '\n').encode('ascii'))
        self.listener.close()

    @staticmethod
    def text(hexed):
        return '' if hexed == '-' else bytes.fromhex(hexed).decode('utf-16-le')

    def answer(self, f):
        if f[0] == 'login' and len(f) == 4:
            name = self.text(f[1])
            entry = self.accounts.get(name)
            if entry is None:
                return 'error 7'
            if entry[0] == 'error':
                return 'error %d 1 2 3' % entry[1]
            if entry[0] == 'notify':
                return 'notify %d' % entry[1]
            password, games = entry
            if bytes.fromhex(f[2]) != login_digest(name, password, machine=False):
                return 'error 42'
            user = hashlib.md5(name.encode()).hexdigest()
            return 'ok %s %d %s' % (user, len(games), ' '.join(g.encode('utf-16-le').hex() for g in games))
        if f[0] == 'token' and len(f) == 3:
            token = os.urandom(16)
            self.tokens[f[1]] = token
            return 'ok ' + token.hex()
        return 'error 1'

    def stop(self):
        self.done.set()
        self.thread.join(10)


def recv_def(ident):
    return CATALOG.get(AUTH, 'recv', ident)


def start_session(link):
    """A login server's side up to the session: greeting, handshake, the
    client's messages 1 and 2, then message 1."""
    link.greeting()
    link.accept_handshake()
    for _ in range(2):
        link.read_message()
    link.send_message(recv_def(1), [0x5A17, 0x1234, 0, 0])


class LoginServer:
    """What the test login server saw, for the assertions."""

    def __init__(self, portal, password, new_password, cache_data):
        self.portal = portal
        self.password = password
        self.new_password = new_password
        self.cache_data = cache_data
        self.session_value = 0x5A17
        self.seen = []         # (connection, id) of every client message
        self.sysdesc = []      # message 15's descriptions
        self.login = None
        self.auth_data = []    # (total, [chunk sizes]) per upload
        self.password_ok = None
        self.security_codes = []
        self.resets = []
        self.crcs = []         # message 35 per connection
        self.game_address = struct.pack('>HHI', 0x0200, 9112, 0x0A010203) + bytes(16)

    def first_messages(self, link, n):
        link.greeting()
        link.accept_handshake()
        for _ in range(2):
            d, _ = link.read_message()
            self.seen.append((n, d['id']))
        link.send_message(recv_def(1), [self.session_value, 0x1234, 0, 0])

    def read(self, link, n):
        d, v = link.read_message()
        self.seen.append((n, d['id']))
        if d['id'] == 15:
            self.sysdesc.append((v[0], v[1]))
        if d['id'] == 35:
            self.crcs.append(v[0])
        return d['id'], v

    def serve_first(self, link):
        self.first_messages(link, 0)
        upload = None
        while True:
            ident, v = self.read(link, 0)
            if ident == 56:
                trans, user, token, name = v
                ok = self.portal.tokens.get(user.hex()) == token
                self.login = (user, token, vxpeer.utf16(name), ok)
                link.send_message(recv_def(7), [trans, bytes(range(16)), 3, units('Brannoc'), b'\x01\x02'])
                link.send_message(recv_def(17), [trans, 2, 77, b'A' * 8, b'B' * 8, bytes(range(16, 32)),
                                                 bytes(range(32, 48)), 5, struct.pack('<4H', 9, 4, 2, 6), 8, 1])
                link.send_message(recv_def(8), [trans, 4, self.game_address, 0])
                link.send_message(recv_def(20), [trans, 2])
                link.send_message(recv_def(22), [trans, bytes(40)])
                link.send_message(recv_def(34), [trans, bytes(range(100, 112))])
                link.send_message(recv_def(27), [trans, 11, 22, 0 if ok else 4])
            elif ident == 33:
                upload = (v[0], v[1], [])
            elif ident == 32:
                upload[2].append(len(v[1]))
                if sum(upload[2]) >= upload[1]:
                    self.auth_data.append((upload[1], upload[2]))
                    link.send_message(recv_def(3), [upload[0], 0])
            elif ident == 50:
                trans, code = v
                self.security_codes.append(vxpeer.utf16(code))
                link.send_message(recv_def(3), [trans, 0])
            elif ident == 24:
                trans, name = v
                self.resets.append(vxpeer.utf16(name))
                link.send_message(recv_def(3), [trans, 0])
            elif ident == 25:
                trans, r, salted, digest = v
                d1 = login_digest('alice', self.password)
                d2 = login_digest('alice', self.new_password)
                expected = machine_sha1(struct.pack('<II', r, self.session_value) + d1)
                self.password_ok = salted == expected and digest == d2
                link.send_message(recv_def(3), [trans, 0 if self.password_ok else 99])
                # The cache stream of archive file 10, a stored block in chunks.
                stream = struct.pack('<II', len(self.cache_data), zlib.crc32(self.cache_data)) + self.cache_data
                for at in range(0, len(stream), 4096):
                    link.send_message(recv_def(23), [stream[at:at + 4096]])
                link.send_message(recv_def(23), [b''])
                return True

    def serve_second(self, link):
        self.first_messages(link, 1)
        while True:
            ident, _ = self.read(link, 1)
            if ident == 35:
                return link.wait_closed()


class GcLogin(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.build = vxpeer.build_dir()
        cls.folder = tempfile.mkdtemp(prefix='vxgc')
        # The driver runs from a folder of its own: the portal library is
        # written beside the program.
        shutil.copy(os.path.join(cls.build, 'vxnetdrv.exe'), cls.folder)
        cls.dll = os.path.join(cls.build, 'VxLoginClient.dll')
        cls.partial = os.path.join(cls.build, 'vxportalpartial.dll')
        cls.runs = 0

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def drive(self, *args):
        GcLogin.runs += 1
        archive = os.path.join(self.folder, 'run%d.dat' % GcLogin.runs)
        exe = os.path.join(self.folder, 'vxnetdrv.exe')
        import subprocess
        proc = subprocess.run([os.path.join(vxpeer.ROOT, 'tools/wine-run'), exe, 'client',
                               'archive=' + wine_path(archive)] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=180,
                              env=vxpeer.driver_env(self.build))
        rc, lines = vxpeer.driver_result(proc)
        self.assertEqual(rc, 0, lines)
        self.assertEqual(lines[-1], 'end', lines)
        self.assertNotIn('timeout', lines)
        self.assertEqual([l for l in lines if l.startswith('sink kept')], [], 'message sinks left set at shutdown')
        return lines

    @staticmethod
    def codes(lines, code):
        return [bytes.fromhex(l.split()[3]) if len(l.split()) > 3 else b''
                for l in lines if l.startswith('code %d ' % code)]

    @staticmethod
    def logs(lines):
        return [l.split(' ', 2)[2] for l in lines if l.startswith('log ')]

    def closed_port(self):
        s = socket.socket()
        s.bind(('127.0.0.1', 0))
        port = s.getsockname()[1]
        s.close()
        return port

    def test_addresses_and_the_remembered_server(self):
        archive = os.path.join(self.folder, 'addr.dat')
        rc, lines = vxpeer.run_driver('addr', wine_path(archive), '10.0.0.1', '10.0.0.1:7000', 'auth.example.net')
        self.assertEqual(rc, 0, lines)
        self.assertEqual(lines, ['authsrv 10.0.0.1 10.0.0.1:6112', 'authsrv 10.0.0.1:7000 10.0.0.1:7000',
                                 'authsrv auth.example.net refused', 'last 0 used', 'last 43199 used',
                                 'last 43200 none', 'last -10 none'])

    def test_nothing_listening_retries_once_then_fails(self):
        lines = self.drive('authsrv=127.0.0.1:%d' % self.closed_port(), 'wait:4')
        self.assertEqual(self.codes(lines, 4), [struct.pack('<I', 3)])
        retries = [l for l in self.logs(lines) if 'Retrying' in l]
        self.assertEqual(retries, ['Retrying auth server connection'])

    def test_portal_scenarios(self):
        service = PortalService({'nobody': ('pw-none', []), 'twice': ('pw-two', ['Orla', 'Tamsin']),
                                 'refused': ('error', 42), 'odd': ('notify', 9)})
        try:
            steps = 'login:nobody:pw-none,login:twice:pw-two,login:refused:x,login:odd:x'
            lines = self.drive('authsrv=127.0.0.1:%d' % self.closed_port(), 'portal=127.0.0.1:%d' % service.port,
                               'dll=' + wine_path(self.dll), steps)
        finally:
            service.stop()
        results = [struct.unpack_from('<I', r)[0] for r in self.codes(lines, 14)]
        self.assertEqual(results, [244, 245, 242, 243])
        self.assertIn('Too many Vx1 accounts associated with this portal account (n=2)', self.logs(lines))
        self.assertIn('Unknown PortalNotify code = PORTAL_NOTIFY_AUTH_PORTAL_ID', self.logs(lines))
        self.assertEqual(lines.count('step password wiped yes'), 4)
        # The service got digests, never a password.
        self.assertFalse(any('pw-' in r or 'pw-none'.encode('utf-16-le').hex() in r for r in service.requests))
        # A second start with the same library does not write it again.
        dll_copy = os.path.join(self.folder, 'VxLoginClient.dll')
        before = os.stat(dll_copy).st_mtime_ns
        service = PortalService({'nobody': ('pw-none', [])})
        try:
            lines = self.drive('authsrv=127.0.0.1:%d' % self.closed_port(), 'portal=127.0.0.1:%d' % service.port,
                               'dll=' + wine_path(self.dll), 'login:nobody:pw-none')
        finally:
            service.stop()
        self.assertEqual([struct.unpack_from('<I', r)[0] for r in self.codes(lines, 14)], [244])
        self.assertEqual(os.stat(dll_copy).st_mtime_ns, before)

    def test_without_a_usable_library_the_login_fails_at_once(self):
        port = self.closed_port()
        unsigned = 'Portal library 376457 has no valid signature; not loaded'
        for extra, log in (([], None),
                           (['dll=' + wine_path(self.partial)],
                            'Portal function PortalCancelLogin not found in DLL'),
                           (['dll=' + wine_path(self.dll), 'signed=0'], unsigned),
                           (['dll=' + wine_path(self.dll), 'signed=other'], unsigned)):
            lines = self.drive('authsrv=127.0.0.1:%d' % port, *extra, 'login:someone:secret-pw')
            self.assertEqual([struct.unpack_from('<I', r)[0] for r in self.codes(lines, 14)], [248], extra)
            if log:
                self.assertTrue(any(log in l for l in self.logs(lines)), lines)
            self.assertFalse(any('secret-pw' in l for l in lines))

    def test_an_older_release_of_the_library_is_refused_and_the_newer_one_kept(self):
        service = PortalService({'nobody': ('pw-none', [])})
        older = 'Portal library 376457 release 3 refused: older than release 5'
        try:
            # The newer release written beside the program, then offered an
            # older one, the client keeps it; beside it another library: none.
            for dll, extra, result in ((self.dll, ['signed=5'], 244),
                                       (self.dll, ['signed=3', 'kept=5'], 244),
                                       (self.partial, ['signed=6'], 248),
                                       (self.dll, ['signed=3', 'kept=5'], 248)):
                lines = self.drive('authsrv=127.0.0.1:%d' % self.closed_port(),
                                   'portal=127.0.0.1:%d' % service.port, 'dll=' + wine_path(dll), *extra,
                                   'login:nobody:pw-none')
                self.assertEqual([struct.unpack_from('<I', r)[0] for r in self.codes(lines, 14)], [result],
                                 (dll, extra, lines))
                self.assertEqual(any(older in l for l in self.logs(lines)), 'signed=3' in extra, lines)
        finally:
            service.stop()
        self.assertIn("is not release 5; not loaded", '\n'.join(self.logs(lines)))

    def test_full_login_and_the_account_requests(self):
        service = PortalService({'alice': ('old-secret', ['Alice-Vx'])})
        cache = bytes((i * 13) & 0xFF for i in range(5000))
        server = LoginServer(service, 'old-secret', 'new-secret', cache)
        order = iter([server.serve_first, server.serve_second])
        peer = Peer(AUTH, lambda link: next(order)(link), count=2)
        try:
            steps = ('login:alice:old-secret:Brannoc,authdata:1300,authdata:1300,security:1234567890AB,'
                     'account:New@Vexholm.Test:new-secret7,reset:Alice@Vexholm.Test,password:old-secret:new-secret,wait:51,wait:43,reconnect')
            lines = self.drive('authsrv=127.0.0.1:%d' % peer.port, 'portal=127.0.0.1:%d' % service.port,
                               'dll=' + wine_path(self.dll), steps)
        finally:
            service.stop()
            self.assertTrue(peer.join(), 'peer still running')
            self.assertEqual(peer.errors, [])

        # The token the portal service issued reached the login server.
        user, token, name, ok = server.login
        self.assertTrue(ok)
        self.assertEqual(name, 'Brannoc')
        result = self.codes(lines, 14)
        self.assertEqual(len(result), 1)
        r = result[0]
        self.assertEqual(len(r), 304)
        self.assertEqual(struct.unpack_from('<I', r, 0)[0], 0)
        self.assertEqual(r[4:4 + 10].decode('utf-16-le'), 'alice')
        self.assertEqual(r[132:132 + 14].decode('utf-16-le'), 'Brannoc')
        # Message 8 during the login only keeps the address (and its territory).
        self.assertEqual(r[172:196], server.game_address)
        self.assertEqual(struct.unpack_from('<I', r, 196)[0], 4)
        self.assertEqual(struct.unpack_from('<III', r, 208), (2, 77, 5))  # name mode, value, type
        self.assertEqual(r[220:252], bytes(range(16, 48)))             # account and character ids
        self.assertEqual(r[256:272], b'A' * 8 + b'B' * 8)
        self.assertEqual(struct.unpack_from('<IIIII', r, 272), (8, 1, 11, 22, 1))
        self.assertEqual(r[292:304], bytes(range(100, 112)))
        codes = [l.split()[1] for l in lines if l.startswith('code ') and l.split()[1] in ('14', '43')]
        self.assertEqual(codes[:2], ['14', '43'])
        self.assertEqual(struct.unpack('<I', self.codes(lines, 43)[0])[0], 1)

        # Message 15 once, with the 92-byte description.
        self.assertEqual(len(server.sysdesc), 1)
        self.assertEqual(len(server.sysdesc[0][0]), 92)
        self.assertEqual(server.sysdesc[0][0][0], 3)

        # The account data: one upload in chunks, the same data not again.
        self.assertEqual(server.auth_data, [(1300, [512, 512, 276])])
        self.assertIn('step authdata 1300 1 same', lines)
        self.assertTrue(server.password_ok)
        self.assertEqual(struct.unpack_from('<I', self.codes(lines, 19)[0])[0], 0)
        # The security card's answer (message 50: the first 9 units fit its
        # field) and the reset mail's address in lower case (message 24).
        self.assertEqual(server.security_codes, ['123456789'])
        self.assertEqual(struct.unpack('<I', self.codes(lines, 191)[0])[0], 0)
        self.assertEqual(server.resets, ['alice@vexholm.test'])
        # Account creation has no login message: nothing goes out between the
        # card's answer and the reset, and the answer is "no server" (58).
        first = [i for n, i in server.seen if n == 0]
        self.assertEqual(first[first.index(50) + 1], 24)
        self.assertEqual([struct.unpack('<I', r)[0] for r in self.codes(lines, 13)], [58])
        reset = self.codes(lines, 18)[0]
        self.assertEqual(struct.unpack_from('<I', reset, 0)[0], 0)
        self.assertEqual(reset[4:4 + 36].decode('utf-16-le'), 'alice@vexholm.test')

        # The cache stream was written; the next session sends its CRC.
        self.assertEqual(server.crcs, [0, zlib.crc32(cache)])
        self.assertIn('Login server connection lost', self.logs(lines))
        self.assertFalse(any('secret' in l for l in lines))
        self.assertEqual(lines.count('step password wiped yes'), 1)


if __name__ == '__main__':
    unittest.main(verbosity=2)
