#!/usr/bin/env python3
"""The local servers of `make run` and of the end-to-end test: a portal
service, a login server, a file server and a game server made from the test
peers' classes, each taking any number of connections until stopped, all
bound to 127.0.0.x only.

    vxrun.py --scenario FILE --run-dir DIR --build BUILD [options]

One JSON scenario names the accounts and their characters (see
demo-scenario.json).  Each account's password is generated at start and
written to DIR/accounts.txt, the only file of the run folder that holds it.
Each server writes its transcript to DIR/servers/<name>.log, one JSON line a
message with its decoded fields.  A line "vxrun: ready ..." on standard
output says every server listens; the supervisor stops on SIGTERM or SIGINT,
when the process --watch-pid names has ended, or after --idle seconds
without a connection or a message.
"""
import argparse
import asyncio
import hashlib
import json
import os
import secrets
import signal
import socket
import string
import struct
import sys
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'filecli'))
import fcpeer  # noqa: E402
import vxpeer  # noqa: E402
from test_gclogin import PortalService  # noqa: E402
from test_world import name_acceptable  # noqa: E402
from vxpeer import CATALOG, Link  # noqa: E402

AUTH, GAME = 3, 0
SESSION_VALUE = 0x5A17
NAME_REFUSED = 29
CREATION_GAME_TYPE = 9          # the client's travel to a creation game server (MISSION_GAME_TYPE_CREATION)
ENTRY_MAP = 3                   # a new character's first map: a mission row with a game type
PROGRAM_FILE_ID = 381390        # this build's program file: no self-patch
TABLE_FILE_ID = 0x3A0001        # the dependency table the file server names
MOTD_FILE_ID = 10               # the message of the day, sent as the login cache stream
PORTAL_FILE_ID = 376457
SIGN_ID_BIT = 0x40000000
SIGN_MAGIC = 0x31535856
SUMMARY_VERSION = 6
SUMMARY_HEADER_BYTES = 37
SUMMARY_ITEMS = 5
SUMMARY_WIRE_BYTES = 64         # the summary as message 7 carries it
CHUNK_BYTES = 4096


# --- Character summaries ----------------------------------------------------------

def summary_bytes(s):
    """A version-6 character summary record from a dict of its fields
    (appearance, campaign, values[4], items [(a, b, c)], value5, value16,
    value32, flag1, value4, flag2), each cut to its width, padded with zeros
    to the 64 bytes message 7 carries."""
    items = list(s.get('items', []))
    if len(items) > SUMMARY_ITEMS:
        raise ValueError('a summary holds at most %d items' % SUMMARY_ITEMS)
    values = list(s.get('values', [0, 0, 0, 0]))
    if len(values) != 4:
        raise ValueError('a summary has four values')
    bits = ((s.get('campaign', 0) & 15) | (s.get('value5', 0) & 31) << 4 | (s.get('flag1', 0) & 1) << 9 |
            (s.get('value4', 0) & 15) << 10 | (s.get('flag2', 0) & 1) << 14)
    out = struct.pack('<HHI I4I I BI', SUMMARY_VERSION, s.get('value16', 0) & 0xFFFF,
                      s.get('value32', 0) & 0xFFFFFFFF, s.get('appearance', 0) & 0xFFFFFFFF,
                      *[v & 0xFFFFFFFF for v in values], bits, len(items), 0)
    assert len(out) == SUMMARY_HEADER_BYTES
    for a, b, c in items:
        out += struct.pack('<HHB', a & 0xFFFF, b & 0xFFFF, c & 0xFF)
    return out.ljust(SUMMARY_WIRE_BYTES, b'\0')


# --- Transcripts -------------------------------------------------------------------

def jsonable(fields, values):
    """A message's values with texts as text and bytes as hex."""
    out = []
    for i, (kind, _) in enumerate(fields):
        v = values[i]
        if kind == 'string':
            out.append(vxpeer.utf16(v))
        elif kind in ('word', 'block', 'array'):
            out.append(bytes(v).hex())
        elif kind == 'group':
            out.append([jsonable(fields[i + 1:], item) for item in v])
            return out
        else:
            out.append(v)
    return out


class Transcript:
    """One server's ordered events, as JSON lines in its log file."""

    def __init__(self, path, activity):
        self.path = path
        self.lock = threading.Lock()
        self.activity = activity
        self.file = open(path, 'w', encoding='utf-8')

    def write(self, **event):
        self.activity()
        event = dict(time=round(time.time(), 3), **event)
        with self.lock:
            self.file.write(json.dumps(event) + '\n')
            self.file.flush()

    def message(self, conn, direction, defn, values):
        self.write(conn=conn, dir=direction, id=defn['id'], fields=jsonable(defn['fields'], values))

    def close(self):
        with self.lock:
            self.file.close()


# --- The shared state of the scenario ---------------------------------------------------

def ident(kind, text):
    return hashlib.md5(('%s:%s' % (kind, text)).encode('utf-8')).digest()


class World:
    """The scenario's accounts and characters; a created character joins its
    account's list."""

    def __init__(self, scenario):
        self.lock = threading.Lock()
        self.accounts = {}
        for a in scenario['accounts']:
            name = a['name']
            if not 1 <= len(name) < 64:
                raise ValueError('an account name is 1 to 63 characters')
            account = {
                'name': name,
                'password': a.get('password') or generate_password(),
                'game_account': a.get('game_account', name.split('@')[0]),
                'territory': a.get('territory', 4),
                'agreement_byte': a.get('agreement_byte', 0),
                'account_type': a.get('account_type', 0),
                'extra_slots': a.get('extra_slots', 0),
                'renames': a.get('renames', 0),
                'name_mode': a.get('name_mode', 0),
                'matrix_card': a.get('matrix_card', False),
                'characters': [self.character(c) for c in a.get('characters', [])],
            }
            if account['name_mode'] in (2, 3):
                raise ValueError('login-name modes 2 and 3 ask for steps the local servers do not play')
            self.accounts[name.lower()] = account
        self.current = {}  # account id -> account, once logged in
        self.creation_servers = set()  # server ids the login server named for creation

    @staticmethod
    def character(c):
        name = c['name']
        if not name_acceptable(name):
            raise ValueError('character name %r is not one the server takes' % name)
        # A map the client can enter: a row below 877 (the mission table's size).
        if not 0 <= c.get('map', 1) < 877:
            raise ValueError('map %r is outside the mission table' % c.get('map'))
        return {'name': name, 'map': c.get('map', 1), 'file': c.get('file', 0x10050),
                'summary': summary_bytes(c.get('summary', {})), 'id': ident('character', name),
                'appearance': c.get('summary', {}).get('appearance', 0) & 0xFFFFFFFF,
                'map_kind': c.get('map_kind', 1), 'enter_world': c.get('enter_world', True),
                'compass_echo': c.get('compass_echo', 0), 'online': c.get('online', False)}

    def portal_accounts(self):
        return {a['name']: (a['password'], [a['game_account']]) for a in self.accounts.values()}

    def by_game_account(self, game_account):
        for a in self.accounts.values():
            if a['game_account'] == game_account:
                return a
        return None


def generate_password():
    """Twelve letters and digits: typed by people and by xdotool alike."""
    alphabet = string.ascii_letters + string.digits
    return ''.join(secrets.choice(alphabet) for _ in range(12))


# --- Listeners taking any number of connections -------------------------------------------

class Listener:
    """Accepts on host:port until stopped and serves each connection on a
    thread of its own; a connection's fault is written to the transcript and
    ends only that connection."""

    def __init__(self, host, port, protocol, serve, transcript):
        self.protocol = protocol
        self.serve = serve
        self.transcript = transcript
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((host, port))
        self.sock.listen(16)
        self.sock.settimeout(0.5)
        self.done = threading.Event()
        self.count = 0
        self.links = []
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.done.is_set():
            try:
                sock, peer = self.sock.accept()
            except socket.timeout:
                continue
            except OSError:
                break
            self.count += 1
            conn = self.count
            link = Link(sock, self.protocol, CATALOG)
            link.sock.settimeout(None)  # a player may think for long
            self.links.append(link)
            self.transcript.write(conn=conn, event='accept', peer='%s:%d' % peer)
            threading.Thread(target=self._serve, args=(link, conn), daemon=True).start()
        self.sock.close()

    def _serve(self, link, conn):
        try:
            self.serve(link, conn)
            self.transcript.write(conn=conn, event='closed')
        except EOFError:
            self.transcript.write(conn=conn, event='closed')
        except Exception as e:  # written down, never swallowed silently
            self.transcript.write(conn=conn, event='error', error='%s: %s' % (type(e).__name__, e))
        finally:
            link.close()

    def stop(self):
        self.done.set()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)  # wakes the accept at once
        except OSError:
            pass
        for link in self.links:
            link.close(drain=0.5)
        self.thread.join(5)


def recv(protocol, ident_):
    return CATALOG.get(protocol, 'recv', ident_)


def sender(link, transcript, conn, protocol, lock=None):
    """Sends and writes down; with a lock, for a link another thread sends on too."""
    lock = lock or threading.Lock()

    def send(ident_, values):
        defn = recv(protocol, ident_)
        with lock:
            link.send_message(defn, values)
        transcript.message(conn, 'send', defn, values)
    return send


class AgentClock:
    """A game server's clock: while the player is in the map, the agents'
    time advances (message 30, the milliseconds gone) ten times a second.
    The client slows its agents when the server's clock falls silent and
    stops them after some three seconds, as it should for a server that
    stalls.  The ticks are not written down: they are no activity, so an
    idle run still ends."""

    def __init__(self, link, lock):
        self.link = link
        self.lock = lock
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        defn = recv(GAME, 30)
        last = time.monotonic()
        while not self.done.wait(0.1):
            ms = int((time.monotonic() - last) * 1000)
            if ms <= 0:
                continue
            last += ms / 1000.0
            try:
                with self.lock:
                    self.link.send_message(defn, [ms])
            except (OSError, EOFError):
                return

    def stop(self):
        self.done.set()


def reader(link, transcript, conn):
    def read():
        defn, values = link.read_message()
        transcript.message(conn, 'recv', defn, values)
        return defn['id'], values
    return read


def address_block(host, port):
    """A server's address as the login server names it."""
    return struct.pack('>HHI', 0x0200, port, struct.unpack('>I', socket.inet_aton(host))[0]) + bytes(16)


# --- Login server ------------------------------------------------------------------------

class LoginServer:
    def __init__(self, world, portal, game_host, port, cache, transcript):
        self.world = world
        self.portal = portal
        self.game_address = address_block(game_host, port)
        self.cache = cache
        self.transcript = transcript
        self.travels = 0

    def serve(self, link, conn):
        send = sender(link, self.transcript, conn, AUTH)
        read = reader(link, self.transcript, conn)
        greeting = link.greeting()
        self.transcript.write(conn=conn, event='greeting', hex=greeting.hex())
        link.accept_handshake()
        for _ in range(2):
            read()
        send(1, [SESSION_VALUE, 0x1234, 0, 0])
        account = None
        upload = None
        while True:
            ident_, v = read()
            trans = v[0] if v else 0
            if ident_ == 35:
                self.send_cache(send)
            elif ident_ == 56:
                account = self.login(send, conn, v)
            elif account is None:
                continue  # nothing but the login is answered before it
            elif ident_ == 10:
                character = self.find(account, vxpeer.utf16(v[1]))
                if character is None:
                    send(3, [trans, 3])
                    continue
                send(17, self.account_values(trans, account, character))
                send(8, [trans, account['territory'], self.game_address, 0])
            elif ident_ in (37, 41):
                character = account.get('selected') or (account['characters'] or [None])[0]
                map_id = character['map'] if character else 1
                self.travels += 1
                server_id = 0x100 + self.travels
                if ident_ == 41 and v[1] == CREATION_GAME_TYPE:
                    # The game server plays creation for a greeting naming this server.
                    with self.world.lock:
                        self.world.creation_servers.add(server_id)
                    self.transcript.write(conn=conn, event='creation travel', server=server_id, play_style=v[3])
                send(9, [trans, server_id, map_id, self.game_address, 0])
            elif ident_ == 33:
                upload = [v[0], v[1], 0]
            elif ident_ == 32 and upload:
                upload[2] += len(v[1])
                if upload[2] >= upload[1]:
                    send(3, [upload[0], 0])
                    upload = None
            elif ident_ in (7, 42):
                send(3, [trans, 0])
            elif ident_ in (12, 26, 27):
                self.friend_request(send, ident_, v)

    def friend_request(self, send, ident_, v):
        """The friend service: an add by name (26) is answered with the
        contact's id (10, the character's key) unless the name is not one a
        character may have, and a character of the scenario that is "online"
        is reported so (11); a move or removal by id (12) and a rename (27)
        are done."""
        trans = v[0]
        if ident_ != 26:
            send(3, [trans, 0])
            return
        name = vxpeer.utf16(v[3])
        if not name_acceptable(name):
            send(3, [trans, NAME_REFUSED])
            return
        key = ident('character', name)
        send(10, [trans, v[1], key, v[3]])
        send(3, [trans, 0])
        with self.world.lock:
            online = any(c['online'] and c['id'] == key for a in self.world.accounts.values() for c in a['characters'])
        if online:
            send(11, [1, key, v[3], v[3]])

    def send_cache(self, send):
        stream = struct.pack('<II', len(self.cache), zlib.crc32(self.cache)) + self.cache
        for at in range(0, len(stream), CHUNK_BYTES):
            send(23, [stream[at:at + CHUNK_BYTES]])
        send(23, [b''])

    def login(self, send, conn, v):
        trans, user, token, name = v
        # A token is good for one login only.
        issued = self.portal.tokens.pop(user.hex(), None)
        ok = issued is not None and issued == token
        account = self.world.by_game_account(self.portal.users.get(user.hex(), '')) if ok else None
        self.transcript.write(conn=conn, event='login', token_checked=ok,
                              account=account['name'] if account else None)
        if account is None:
            send(27, [trans, 0, 0, 4])
            return None
        with self.world.lock:
            characters = list(account['characters'])
        for c in characters:
            send(7, [trans, c['id'], 0, [ord(ch) for ch in c['name']], c['summary']])
        wanted = vxpeer.utf16(name)
        first = self.find(account, wanted) or (characters[0] if characters else None)
        send(17, self.account_values(trans, account, first))
        send(20, [trans, account['name_mode']])
        send(22, [trans, b''])
        if account['matrix_card']:
            send(34, [trans, bytes(range(12))])
        send(27, [trans, 0, 0, 0])
        return account

    def account_values(self, trans, account, character):
        entries = struct.pack('<4H', 1, account['extra_slots'], 89, account['renames'])
        if character is not None:
            account['selected'] = character
        return [trans, account['territory'], 0, bytes(8), bytes(8), ident('account', account['name']),
                character['id'] if character else bytes(16), account['account_type'], entries,
                account['agreement_byte'], account['renames']]

    def find(self, account, name):
        with self.world.lock:
            for c in account['characters']:
                if c['name'] == name:
                    return c
        return None


# --- Game server ---------------------------------------------------------------------------

PLAYER, AGENT = 3, 7
PLAYER_CLASS = 0x30000000 | PLAYER


def f32(*values):
    return struct.pack('<%df' % len(values), *values)


def create_agent():
    """Message 32: the player's standing character agent at the map's start."""
    return [AGENT, PLAYER_CLASS, 1, 0, f32(0.0, -1500.0), 0, f32(1.0, 0.0), 0, f32(300.0), f32(1.0),
            struct.unpack('<I', f32(20.0))[0], 0, 0, 0, 0, 0, 0, f32(0.0, 0.0), f32(0.0, 0.0), 0, 0,
            f32(0.0, 0.0), 0]


class CompassEcho:
    """A party member (the scenario's "compass_echo", a player number) who
    answers what the player draws on the compass: each batch of a stroke
    (message 41) drawn again as the member's stroke of the same id (144), a
    ping (a new stroke's single knot) pinged back at its point in the
    member's colour (145)."""
    COLOUR = 0xFF30C0FF

    def __init__(self, send, member):
        self.send = send
        self.member = member
        self.stroke = None

    def take(self, v):
        stroke, knots = v[0], bytes(v[1])
        new, self.stroke = stroke != self.stroke, stroke
        if new and len(knots) == 4:
            self.send(145, [struct.unpack('<I', knots)[0], self.COLOUR])
        elif knots:
            self.send(144, [self.member & 0xFFFF, stroke, knots])


class GameServer:
    def __init__(self, world, transcript):
        self.world = world
        self.transcript = transcript

    def character_of(self, key):
        with self.world.lock:
            for a in self.world.accounts.values():
                for c in a['characters']:
                    if c['id'] == key:
                        return a, c
        return None, None

    def serve(self, link, conn):
        lock = threading.Lock()
        send = sender(link, self.transcript, conn, GAME, lock)
        read = reader(link, self.transcript, conn)
        greeting = link.greeting()
        words = struct.unpack_from('<6I', greeting)
        key = greeting[40:56]
        account, character = self.character_of(key)
        with self.world.lock:
            creation = words[3] in self.world.creation_servers
        self.transcript.write(conn=conn, event='greeting', words=list(words), account_key=greeting[24:40].hex(),
                              character_key=key.hex(), character=character['name'] if character else None,
                              creation=creation)
        link.accept_handshake()
        if creation:
            self.serve_creation(send, read, self.account_of(greeting[24:40]), words[4] & 0xFFFF)
            return
        map_id = character['map'] if character else words[4] & 0xFFFF
        map_file = character['file'] if character else 0x10050
        send(365, [2])
        send(408, [struct.pack('<I', PLAYER), map_id & 0xFFFF, character['map_kind'] if character else 1, 2, 4, 0])
        clock = None
        echo = CompassEcho(send, character['compass_echo'] if character else 0)
        try:
            while True:
                ident_, v = read()
                if ident_ == 143:  # the languages: the map follows
                    send(404, [map_file, f32(0.0, -1500.0), 0, 128, 0, bytes(8)])
                elif ident_ in (138, 142) and (character is None or character['enter_world']):
                    # The map is loaded (or could not be): the player's agent.
                    # The player's character as its summary has it: the
                    # appearance word carries the profession its figure wears.
                    name = character['name'] if character else 'Wanderer'
                    look = character['appearance'] if character else 0
                    send(88, [PLAYER, struct.pack('<I', AGENT), look, 0, 8, 0, [ord(ch) for ch in name]])
                    send(32, create_agent())
                    send(34, [AGENT, 3])  # controlled, and reporting starts: the game view follows
                    send(170, [])
                    clock = clock or AgentClock(link, lock)
                elif ident_ == 41 and character and character['compass_echo']:
                    echo.take(v)
        finally:
            if clock:
                clock.stop()

    def account_of(self, account_key):
        with self.world.lock:
            for a in self.world.accounts.values():
                if ident('account', a['name']) == account_key:
                    return a
        return None

    def serve_creation(self, send, read, account, map_id):
        """A creation game server: the player's entry without a map, 393
        (the client answers 136 and opens creation); each profession request
        (94) answered with the player agent's professions; 137 creates the
        character (391) or refuses its name (394). After 391 the server ends
        the connection: the client plays the new character through the login
        server."""
        send(365, [2])
        send(408, [struct.pack('<I', PLAYER), map_id, 1, 2, 4, 0])
        send(393, [])
        campaign = 0
        agent_sent = False
        while True:
            ident_, v = read()
            if ident_ == 94:
                campaign, profession = v[0], v[1]
                if not agent_sent:
                    send(88, [PLAYER, struct.pack('<I', AGENT), 0, 0, 8, 0, []])
                    agent_sent = True
                send(182, [struct.pack('<I', AGENT), profession, 0, 0])
            elif ident_ == 137:
                look = struct.unpack_from('<I', bytes(v[1]))[0]
                if self.create(send, account, vxpeer.utf16(v[0]), look, campaign, map_id):
                    return

    def create(self, send, account, name, look=0, campaign=0, map_id=1):
        if not name_acceptable(name) or account is None:
            send(394, [NAME_REFUSED])
            return None
        with self.world.lock:
            if any(c['name'].lower() == name.lower() for a in self.world.accounts.values()
                   for c in a['characters']):
                taken = True
            else:
                taken = False
                character = World.character({'name': name, 'map': map_id, 'summary': {
                    'appearance': look, 'campaign': campaign, 'values': [ENTRY_MAP, 0, 0, 0]}})
                account['characters'].append(character)
        if taken:
            send(394, [NAME_REFUSED])
            return None
        send(391, [character['id'], [ord(ch) for ch in name], ENTRY_MAP, character['summary']])
        return character


# --- Portal service with a transcript --------------------------------------------------------

class RunPortal(PortalService):
    """The portal service of the test, kept running; it remembers which game
    account each user id logged in as, and its transcript leaves out the
    password's digest."""

    def __init__(self, world, host, port, transcript):
        self.world = world
        self.users = {}
        self.transcript = transcript
        super().__init__(world.portal_accounts(), host=host, port=port, idle=None)

    def answer(self, f):
        shown = list(f)
        if shown and shown[0] == 'login' and len(shown) > 2:
            shown[2] = '-'
        reply = super().answer(f)
        if f and f[0] == 'login' and reply.startswith('ok '):
            self.users[reply.split()[1]] = self.accounts[self.text(f[1])][1][0]
        self.transcript.write(event='request', request=shown, reply=reply.split()[:2])
        return reply


# --- File server ------------------------------------------------------------------------------

def manifest_ids(path):
    """The file ids of a content manifest's entries."""
    ids = []
    kinds = ('file', 'staged', 'range', 'texture', 'strings', 'profile', 'map')
    for line in open(path, encoding='utf-8'):
        words = line.split()
        if line[:1].isalpha() and len(words) >= 2 and words[0] in kinds:
            ids.append(int(words[1], 0))
    return ids


def manifest_profile(path, file_id):
    """A profile entry of the manifest as the content tool stores it:
    UTF-16 with its mark, [Section] and key=value lines."""
    text, inside = '\ufeff', False
    for line in open(path, encoding='utf-8'):
        words = line.split()
        if not inside:
            inside = len(words) == 2 and words[0] == 'profile' and int(words[1], 0) == file_id
            continue
        if words[:1] == ['end']:
            break
        line = line.strip()
        if line.startswith('['):
            text += ('\r\n' if text != '\ufeff' else '') + line + '\r\n'
        elif '=' in line:
            k, value = line.split('=', 1)
            text += '%s="%s"\r\n' % (k.strip(), value.strip().replace('"', '""'))
    return (text + '\r\n').encode('utf-16-le')


def dependency_table(ids):
    """Every file of the archive current as it is: each id its own version."""
    out = struct.pack('<I', 0)
    for i in sorted(set(ids)):
        out += struct.pack('<III', i, i, 0)
    return out


class FileServer:
    def __init__(self, host, port, ids, transcript):
        self.transcript = transcript
        self.loop = asyncio.new_event_loop()
        self.peer = fcpeer.Peer()
        self.peer.files[TABLE_FILE_ID] = dependency_table(ids)
        self.server = fcpeer.Server(self.peer, host, port, 0, [PROGRAM_FILE_ID, TABLE_FILE_ID, 0], {})
        self.written = 0
        self.thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self.thread.start()
        asyncio.run_coroutine_threadsafe(self.server.start(), self.loop).result(10)
        self.copier = asyncio.run_coroutine_threadsafe(self._copy_events(), self.loop)

    async def _copy_events(self):
        while True:
            events = self.server.events
            while self.written < len(events):
                self.transcript.write(**events[self.written])
                self.written += 1
            await asyncio.sleep(0.1)

    def stop(self):
        async def shutdown():
            self.copier.cancel()
            listener = self.server.listener
            self.server.stop()
            await listener.wait_closed()
        try:
            asyncio.run_coroutine_threadsafe(shutdown(), self.loop).result(5)
        except Exception:
            pass  # the process ends next: the sockets close with it
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(5)
        self.loop.close()


# --- The supervisor ----------------------------------------------------------------------------

def process_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A finished child not yet reaped is a zombie: it has ended.
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().split(') ', 1)[1][:1] != 'Z'
    except OSError:
        return True


HOSTS = '/etc/hosts'
HOSTS_MARK = '# vxrun %d '


# The lock the test programs take for their own edits (tests/filecli/fcpeer.cpp):
# a record lock, which Wine takes for the file's lock too.
HOSTS_LOCK = '/tmp/vexholm-hosts.lock'


def hosts_edit(change, path=HOSTS):
    """Rewrites the hosts file in place and cuts it to length, never
    truncating first: look-ups running meanwhile must not meet an empty file
    (it would lose "localhost").  One edit at a time across every test run
    of the machine, or one run's entries are lost to another's write."""
    import fcntl
    with open(HOSTS_LOCK, 'a') as lock, open(path, 'r+', encoding='utf-8') as f:
        fcntl.lockf(lock, fcntl.LOCK_EX)
        text = f.read()
        new = change(text)
        if new != text:
            f.seek(0)
            f.write(new)
            f.truncate()
            f.flush()


def hosts_without_blocks(text, keep_alive=True):
    """The text without our marked blocks: every one of this process, and
    those of supervisors that have ended (left by a run that was killed)."""
    out, skipping = [], False
    for line in text.splitlines(keepends=True):
        if line.startswith('# vxrun ') and line.rstrip().endswith(' begin'):
            pid = int(line.split()[2]) if line.split()[2].isdigit() else 0
            skipping = pid == os.getpid() or not (keep_alive and pid and process_alive(pid))
            if skipping:
                continue
        if skipping:
            if line.startswith('# vxrun ') and line.rstrip().endswith(' end'):
                skipping = False
            continue
        out.append(line)
    return ''.join(out)


def hosts_block(domain, host):
    mark = HOSTS_MARK % os.getpid()
    lines = [mark + 'begin\n'] + ['%s File%d.%s\n' % (host, n, domain) for n in range(1, 13)] + [mark + 'end\n']
    return ''.join(lines)


def hosts_add(domain, host, path=HOSTS):
    def change(text):
        text = hosts_without_blocks(text)
        if text and not text.endswith('\n'):
            text += '\n'
        return text + hosts_block(domain, host)
    hosts_edit(change, path)


def hosts_remove(path=HOSTS):
    hosts_edit(hosts_without_blocks, path)


def write_accounts(path, world):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, 'w') as f:
        f.write('# The local servers\' accounts of this run: account, password.\n')
        for a in world.accounts.values():
            f.write('%s %s\n' % (a['name'], a['password']))


def loopback(host):
    if not host.startswith('127.') or socket.inet_aton(host)[0] != 127:
        raise ValueError('%s is not a loopback address' % host)
    return host


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('--scenario', default=os.path.join(HERE, 'demo-scenario.json'))
    ap.add_argument('--run-dir', required=True)
    ap.add_argument('--manifest', default=os.path.join(vxpeer.ROOT, 'content/demo/demo.vxm'))
    ap.add_argument('--port', type=int, default=6112)
    ap.add_argument('--login-host', default='127.0.0.1')
    ap.add_argument('--file-host', default='127.0.0.2')
    ap.add_argument('--game-host', default='127.0.0.20')
    ap.add_argument('--portal', default='127.0.0.1:6600')
    ap.add_argument('--watch-pid', type=int, default=0)
    ap.add_argument('--idle', type=float, default=3600)
    ap.add_argument('--hosts-domain', default='',
                    help='names File1..12.DOMAIN resolve to the file server (a marked block of /etc/hosts)')
    args = ap.parse_args()
    if args.hosts_domain and not all(part.isalnum() or (part.replace('-', '').isalnum() and part[0] != '-')
                                     for part in args.hosts_domain.split('.')):
        print('vxrun: %r is not a host name' % args.hosts_domain, flush=True)
        return 2

    for host in (args.login_host, args.file_host, args.game_host, args.portal.split(':')[0]):
        loopback(host)
    scenario = json.load(open(args.scenario, encoding='utf-8'))
    world = World(scenario)
    logs = os.path.join(args.run_dir, 'servers')
    os.makedirs(logs, exist_ok=True)
    write_accounts(os.path.join(args.run_dir, 'accounts.txt'), world)

    last = [time.monotonic()]

    def activity():
        last[0] = time.monotonic()

    transcripts = {name: Transcript(os.path.join(logs, name + '.log'), activity)
                   for name in ('portal', 'login', 'file', 'game')}
    stopping = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda *_: stopping.set())

    started = []
    if args.hosts_domain:
        try:
            hosts_add(args.hosts_domain, args.file_host)
        except OSError as e:
            print('vxrun: the hosts file could not be written (%s): run as root' % e, flush=True)
            return 1
    try:
        portal_host, portal_port = args.portal.split(':')
        portal = RunPortal(world, portal_host, int(portal_port), transcripts['portal'])
        started.append(portal)
        login = LoginServer(world, portal, args.game_host, args.port,
                            manifest_profile(args.manifest, MOTD_FILE_ID), transcripts['login'])
        started.append(Listener(args.login_host, args.port, AUTH, login.serve, transcripts['login']))
        game = GameServer(world, transcripts['game'])
        started.append(Listener(args.game_host, args.port, GAME, game.serve, transcripts['game']))
        ids = manifest_ids(args.manifest)
        ids += [i | SIGN_ID_BIT for i in ids if i == PORTAL_FILE_ID]
        started.append(FileServer(args.file_host, args.port, ids, transcripts['file']))
    except OSError as e:
        print('vxrun: a server could not listen: %s' % e, flush=True)
        for s in reversed(started):
            s.stop()
        if args.hosts_domain:
            hosts_remove()
        return 1

    print('vxrun: ready pid %d login %s:%d portal %s files %s:%d game %s:%d' % (
        os.getpid(), args.login_host, args.port, args.portal, args.file_host, args.port, args.game_host, args.port), flush=True)
    why = 'stopped'
    while not stopping.wait(0.25):
        if args.watch_pid and not process_alive(args.watch_pid):
            why = 'the client ended'
            break
        if time.monotonic() - last[0] > args.idle:
            why = 'idle for %d s' % args.idle
            break
    for s in reversed(started):
        s.stop()
    if args.hosts_domain:
        hosts_remove()
    for t in transcripts.values():
        t.close()
    print('vxrun: %s; the servers stopped' % why, flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
