#!/usr/bin/env python3
"""The road `make run` takes, end to end: tools/run-client starts the local
servers (vxrun.py) and Vx.exe on a demo archive built here, on an Xvfb
display of the test's own and a Wine prefix of its own; a player's input
comes through xdotool.  The oracles are the servers' transcripts, the
client's log, run/urls.log and the processes and files the run leaves.

Also: the login server's summary writer read back by the screens' reader
(MissionCliCharSummaryRead, through vxnetdrv.exe)."""
import json
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxpeer  # noqa: E402
import vxrun  # noqa: E402

ROOT = vxpeer.ROOT
PYTHON = '/usr/bin/python3'
# Apart from the file client's tests (127.0.0.2-13) and the start-up flow's
# (127.0.0.20-24), which share port 6112 under the same CTest run.
def road_hosts(first):
    """A road's servers on three loopback addresses of its own from
    127.0.0.<first>: the file server, the login server (with the portal) and
    the game server, all on port 6112, so the roads may run side by side."""
    files, login, game = ('127.0.0.%d' % (first + i) for i in range(3))
    return {'VX_RUN_LOGIN_HOST': login, 'VX_RUN_FILE_HOST': files, 'VX_RUN_GAME_HOST': game,
            'VX_RUN_PORTAL': login + ':6600', 'VX_RUN_PORT': '6112'}


HOSTS = road_hosts(40)


def wait_for(what, condition, timeout):
    """Polls until condition() is true; fails the wait with its name (what,
    or what() for a name that says what the state is at that moment)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError('timed out after %d s waiting for %s' % (timeout, what() if callable(what) else what))


def process_start(pid):
    """When a process started (clock ticks since boot), or None once it is gone."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            return int(f.read().rsplit(') ', 1)[1].split()[19])
    except (OSError, IndexError, ValueError):
        return None


def describe_process(pid):
    """A process by id, its state and its command line, for a failure."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            state = f.read().split(') ', 1)[1][:1]
        with open('/proc/%d/cmdline' % pid, 'rb') as f:
            command = f.read().replace(b'\0', b' ').decode('ascii', 'replace').strip()
    except OSError:
        return '%d (gone)' % pid
    return '%d %s %s' % (pid, state, command[:160])


# The colours of two strips of ground either side of the picture's centre,
# each channel in 16 steps, and how many pixels of the centre have none of
# them: the ground's mottle and light alone leave none.
FIGURE_PIXELS = r'''
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
w, h = im.size
px = im.load()
def region(x0, x1, y0, y1):
    return [px[x, y] for y in range(int(y0 * h), int(y1 * h), 2) for x in range(int(x0 * w), int(x1 * w), 2)]
key = lambda p: (p[0] >> 4, p[1] >> 4, p[2] >> 4)
ground = set(map(key, region(0.2, 0.35, 0.44, 0.72) + region(0.65, 0.8, 0.44, 0.72)))
centre = region(0.44, 0.56, 0.44, 0.72)
print(sum(1 for p in centre if key(p) not in ground), len(centre))
'''


GOLDENS = os.path.join(ROOT, 'tests/golden')


def golden_stats(actual, expected, mask):
    """tests/dx9/dx9golden.h's comparison on the pixels the mask keeps
    (non-zero): (beyond 3, beyond 64, pixels compared), in Pillow's own
    loops, so a grab is judged in milliseconds."""
    from PIL import ImageChops
    keep = mask.convert('L').point(lambda v: 255 if v else 0)
    r, g, b = ImageChops.difference(actual.convert('RGB'), expected.convert('RGB')).split()
    worst = ImageChops.lighter(ImageChops.lighter(r, g), b)

    def beyond(limit):
        return ImageChops.darker(worst.point(lambda v: 255 if v > limit else 0), keep).histogram()[255]
    return beyond(3), beyond(64), keep.histogram()[255]


def golden_accepts(stats):
    beyond, wild, count = stats
    return wild * 10000 <= count and beyond * 200 <= count


def read_bytes(path):
    with open(path, 'rb') as f:
        return f.read()


def read_text(path):
    return read_bytes(path).decode('utf-8', 'replace')


def transcript(run, name):
    path = os.path.join(run, 'servers', name + '.log')
    if not os.path.exists(path):
        return []
    with open(path, encoding='utf-8') as f:
        return [json.loads(line) for line in f if line.endswith('\n')]


class SummaryWriter(unittest.TestCase):
    """The Python writer of the login server against the client's reader."""

    def read_back(self, record):
        rc, lines = vxpeer.run_driver('summary', record.hex())
        self.assertEqual(rc, 0, lines)
        return lines[0].split()[1:]

    def test_records_read_back_field_for_field(self):
        cases = [
            {},
            {'appearance': 0x12345678, 'campaign': 2, 'values': [20, 7, 0, 65535], 'value5': 31,
             'value16': 0xBEEF, 'value32': 0x7FFFFFFF, 'flag1': 1, 'value4': 9, 'flag2': 1,
             'items': [(1, 2, 3), (0xFFFF, 0, 255), (7, 8, 9), (10, 11, 12), (13, 14, 15)]},
            # Each field cut to its width, as the client's own writer does.
            {'campaign': 0x13, 'value5': 0x21, 'value4': 0x1F, 'flag1': 2, 'flag2': 3, 'value16': 0x10001,
             'items': [(0x10002, 0x10003, 0x104)]},
        ]
        for case in cases:
            record = vxrun.summary_bytes(case)
            self.assertEqual(len(record), vxrun.SUMMARY_WIRE_BYTES)
            values = case.get('values', [0, 0, 0, 0])
            signed = lambda v: v - (1 << 32) if v & 0x80000000 else v  # noqa: E731
            want = [signed(case.get('appearance', 0)), case.get('campaign', 0) & 15] + values + [
                case.get('value5', 0) & 31, case.get('value16', 0) & 0xFFFF, signed(case.get('value32', 0)),
                case.get('flag1', 0) & 1, case.get('value4', 0) & 15, case.get('flag2', 0) & 1,
                len(case.get('items', []))]
            want = [str(v) for v in want] + ['%d/%d/%d' % (a & 0xFFFF, b & 0xFFFF, c & 0xFF)
                                             for a, b, c in case.get('items', [])]
            self.assertEqual(self.read_back(record), want, case)

    def test_a_sixth_item_is_refused_by_the_writer(self):
        with self.assertRaises(ValueError):
            vxrun.summary_bytes({'items': [(1, 1, 1)] * 6})


def can_run_road():
    """Why the road cannot run here ("" when it can)."""
    if not os.access('/etc/hosts', os.W_OK):
        return 'needs write access to /etc/hosts (run as root)'
    for tool in ('xdotool', 'Xvfb'):
        if not shutil.which(tool):
            return '%s is not installed (tools/deps.sh)' % tool
    return ''


class RoadDriver(unittest.TestCase):
    """The driver of a road: the demo archive, a display, tools/run-client
    with the servers on this class's addresses and Wine prefix, xdotool's
    input; the steps roads share."""
    hosts = HOSTS
    prefix = 'wine-road'
    scenario = 'road-scenario.json'
    goldens = False  # the screens held against tests/golden's road_* pictures
    run_env = {}  # run-client's settings of this road (None removes one)

    @classmethod
    def setUpClass(cls):
        why = can_run_road()
        if why:
            raise unittest.SkipTest(why)
        cls.address_lock = vxpeer.hold_addresses(v.split(':')[0] for k, v in cls.hosts.items() if k != 'VX_RUN_PORT')
        cls.build = vxpeer.build_dir()
        cls.folder = tempfile.mkdtemp(prefix='vxroad')
        # The terminal's output (it shows the password) apart from the program's folder.
        cls.logs = tempfile.mkdtemp(prefix='vxroadlog')
        cls.run_dir = os.path.join(cls.folder, 'run')
        cls.exe = os.path.join(cls.folder, 'Vx.exe')
        shutil.copy(os.path.join(cls.build, 'Vx.exe'), cls.exe)
        cls.build_demo(os.path.join(cls.folder, 'Vx.dat'))
        cls.xvfb, cls.display = cls.start_display()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait(10)
        shutil.rmtree(cls.folder, ignore_errors=True)
        shutil.rmtree(cls.logs, ignore_errors=True)
        cls.address_lock.close()

    @classmethod
    def build_demo(cls, out):
        """The demo archive as `make demo` builds it, on the test run's own
        Wine session."""
        staged = os.path.join(cls.folder, 'staged')
        manifest = os.path.join(ROOT, 'content/demo/demo.vxm')
        for script, args in (('stage-fonts.py', [manifest, staged]), ('stage-portal.py', [cls.build, staged])):
            subprocess.run([PYTHON, os.path.join(ROOT, 'tools/vxcontent', script)] + args, check=True,
                           stdout=subprocess.DEVNULL, timeout=300)
        subprocess.run([os.path.join(ROOT, 'tools/wine-run'), os.path.join(cls.build, 'vxcontent.exe'), 'build',
                        'Z:' + manifest, 'Z:' + staged, 'Z:' + out], check=True, stdout=subprocess.DEVNULL,
                       timeout=300, env=dict(os.environ, VX_BUILD_DIR=cls.build))

    @staticmethod
    def start_display():
        read, write = os.pipe()
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b''
        while not number.endswith(b'\n'):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        return xvfb, ':' + number.decode().strip()

    def xdotool(self, *args, timeout=60):
        proc = subprocess.run(['xdotool'] + [str(a) for a in args], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout, env=dict(os.environ, DISPLAY=self.display))
        return proc.returncode, proc.stdout.decode().split()

    def start_run(self):
        """tools/run-client under tools/with-display on the test's display and
        a prefix of the test's own (the start-up flow test sets FileDomain in
        the test build's prefix meanwhile), once the client's log of an
        earlier run in this prefix is gone: the lines looked for are this
        run's."""
        prefix = os.path.join(self.build, self.prefix)
        self.env = {'WINEPREFIX': prefix}
        data = self.data_folder()
        # Only a folder of this prefix (an older prefix linked Documents to
        # the home folder, which other runs share).
        if data and data.startswith(os.path.realpath(prefix) + os.sep):
            for name in ('VxClient.log', 'VxClient.log.old'):
                if os.path.exists(os.path.join(data, name)):
                    os.remove(os.path.join(data, name))
        env = dict(os.environ, DISPLAY=self.display, VX_BUILD_DIR=self.build, WINEPREFIX=prefix,
                   VX_RUN_SCENARIO=os.path.join(ROOT, 'tests/netpeer', self.scenario), **self.hosts)
        for name in ('VX_WINE_SESSION', 'VX_WINE_SESSION_LOCK', 'VX_OWN_DISPLAY', 'VX_HEADLESS'):
            env.pop(name, None)
        env['VNC'] = ''
        for name, value in self.run_env.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        self.env = env
        with open(os.path.join(self.logs, 'run-client.log'), 'w') as log:
            return subprocess.Popen([os.path.join(ROOT, 'tools/with-display'),
                                     os.path.join(ROOT, 'tools/run-client'), self.exe],
                                    env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)

    def screenshot(self, name):
        """The display as a PNG in the log folder (Pillow reads the X display)."""
        path = os.path.join(self.logs, name + '.png')
        subprocess.run([PYTHON, '-c', 'import sys; from PIL import ImageGrab; '
                        'ImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])', self.display, path],
                       timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def kept_path(self, name):
        """Where a picture is kept beside the build's test data, for a look."""
        path = os.path.join(self.build, 'testdata', '%s-%s' % (self.prefix, name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return path

    def kept(self, name):
        """The display now, kept beside the build's test data."""
        path = self.kept_path(name + '.png')
        shutil.copy(self.screenshot(name), path)
        return path

    def picture(self, name):
        """The display's pixels now, as the PNG file's bytes."""
        return read_bytes(self.screenshot(name))

    def figure_pixels(self, path):
        """Pixels of the picture's centre (where the camera holds the player's
        character) in no colour of the ground beside it, and the pixels looked at."""
        out = subprocess.run([PYTHON, '-c', FIGURE_PIXELS, path], timeout=60, capture_output=True, text=True)
        self.assertEqual(out.returncode, 0, out.stderr)
        return tuple(int(n) for n in out.stdout.split())

    def window_picture(self, window):
        """The window's client area as RGB pixels, grabbed by its X id."""
        from PIL import ImageGrab
        words = self.xdotool('getwindowgeometry', window)[1]
        x, y = (int(v) for v in words[words.index('Position:') + 1].split(','))
        width, height = self.size(window)
        return ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=self.display).convert('RGB')

    def check_golden(self, window, name):
        """The window against tests/golden/<name>.png within dx9golden.h's
        tolerance, on the pixels <name>.mask.png keeps (white; what moves —
        the scene behind, the clock, the status light, fades — is black).
        Grabbed until a grab matches (a fade or a figure a busy machine
        draws late is waited out); after two minutes the last grab's figures
        fail it. VX_GOLDEN_UPDATE=1 writes the golden."""
        from PIL import Image, ImageChops
        if not self.goldens:
            return
        path = os.path.join(GOLDENS, name + '.png')
        if os.environ.get('VX_GOLDEN_UPDATE') == '1':
            # Past the fades; four grabs two seconds apart kept beside the
            # build's test data, to draw the mask from what holds still in
            # them (and in another run's).
            time.sleep(3)
            os.makedirs(os.path.join(self.build, 'testdata'), exist_ok=True)
            for n in range(4):
                picture = self.window_picture(window)
                picture.save(os.path.join(self.build, 'testdata', '%s-%d.png' % (name, n)))
                time.sleep(2)
            picture.save(path)
            return
        mask = Image.open(os.path.join(GOLDENS, name + '.mask.png')).convert('L')
        expected = Image.open(path).convert('RGB')
        last = self.window_picture(window)
        self.assertEqual(last.size, mask.size, name)
        stats = None

        def matches():
            nonlocal last, stats
            last = self.window_picture(window)
            stats = golden_stats(last, expected, mask)
            return golden_accepts(stats)
        try:
            wait_for('%s to match its golden picture' % name, matches, 120)
        except AssertionError:
            kept = self.kept_path(name)
            last.save(kept + '.actual.png')
            Image.composite(ImageChops.difference(last, expected), Image.new('RGB', last.size),
                            mask).point(lambda v: min(255, v * 8)).save(kept + '.diff.png')
            self.fail('%s: %d pixels beyond 3 and %d beyond 64 of %d compared (%s.actual.png, .diff.png)' %
                      ((name,) + stats + (kept,)))

    def output(self):
        return read_text(os.path.join(self.logs, 'run-client.log'))

    def data_folder(self):
        """The client's data folder: Vexholm under the prefix user's
        Documents (a folder of the prefix: tools/wine-prefix)."""
        users = os.path.join(self.env['WINEPREFIX'], 'drive_c/users')
        for user in sorted(os.listdir(users)) if os.path.isdir(users) else []:
            folder = os.path.realpath(os.path.join(users, user, 'Documents', 'Vexholm'))
            if os.path.isdir(folder):
                return folder
        return None

    def client_log(self):
        data = self.data_folder()
        path = data and os.path.join(data, 'VxClient.log')
        return read_text(path) if path and os.path.exists(path) else ''

    def drive(self, road):
        run = self.start_run()
        try:
            road(run)
        finally:
            if run.poll() is None:
                os.killpg(run.pid, signal.SIGKILL)
                run.wait(10)

    def received(self, server, ids):
        return [e for e in transcript(self.run_dir, server) if e.get('dir') == 'recv' and e.get('id') in ids]

    def sent(self, server, ids):
        return [e for e in transcript(self.run_dir, server) if e.get('dir') == 'send' and e.get('id') in ids]

    def log_in(self):
        """From the start to character select: the run's account typed into
        the login screen.  Gives the window, the password and the
        supervisor's process id."""
        summary = wait_for('the summary line', lambda: re.search(r'^run: (.*)$', self.output(), re.M), 180)
        accounts = read_text(os.path.join(self.run_dir, 'accounts.txt')).split('\n')
        account, password = [l for l in accounts if l and not l.startswith('#')][0].split()
        self.assertEqual(account, 'demo@vx.test')
        self.assertIn('account demo@vx.test password %s' % password, summary.group(1))
        ready = read_text(os.path.join(self.run_dir, 'servers.log'))
        supervisor = int(re.search(r'ready pid (\d+)', ready).group(1))
        hosts = read_text('/etc/hosts')
        self.assertIn('# vxrun %d begin' % supervisor, hosts)

        # The splash finds the file server, loads the dependency table and
        # closes as up to date: the login layer connects (the cache stream
        # of the message of the day) and the game window opens.
        wait_for('the login connection', lambda: [e for e in transcript(self.run_dir, 'login')
                                                   if e.get('id') == 23], 240)
        windows = wait_for('the game window', lambda: self.xdotool('search', '--onlyvisible', '--name',
                                                                   '^Vexholm$')[1], 60)
        files = transcript(self.run_dir, 'file')
        self.assertTrue(any(e.get('ev') == 'preamble' for e in files), files[:5])
        requested = [i for e in files if e.get('type') == 3 for i in e.get('ids', [])]
        self.assertIn(vxrun.TABLE_FILE_ID, requested)
        self.assertEqual([e for e in files if e.get('ev') == 'missing'], [])

        # The login screen: the account, Tab, the password, Return.
        window = windows[0]
        self.xdotool('windowfocus', '--sync', window)
        time.sleep(2)  # the screen's fade-in
        self.check_login_drawn(window)
        self.check_golden(window, 'road_login')
        self.xdotool('type', '--delay', 30, '--window', window, account)
        self.xdotool('key', '--window', window, 'Tab')
        self.xdotool('type', '--delay', 30, '--window', window, password)
        self.xdotool('key', '--window', window, 'Return')

        # The portal service logs the account in and issues a token; the
        # login server sees message 56 with that token, checked once.
        login = wait_for('the login message', lambda: [e for e in transcript(self.run_dir, 'login')
                                                       if e.get('event') == 'login'], 120)
        self.assertTrue(login[0]['token_checked'], login)
        self.assertEqual(login[0]['account'], 'demo@vx.test')
        requests = [e['request'] for e in transcript(self.run_dir, 'portal')]
        self.assertEqual(requests[0][:1], ['login'])
        self.assertEqual(requests[0][2], '-')  # the password's digest is not written down
        self.assertIn('token', [r[0] for r in requests])
        # The server writes the login down before it answers it.
        wait_for("the account's answers (27)", lambda: 27 in [e['id'] for e in transcript(self.run_dir, 'login')
                                                                if e.get('dir') == 'send'], 60)

        # Character select shows the demo character preselected (the login
        # layer's account refresh follows it); Return plays it: the login
        # server sees the travel, the game server the greeting carrying the
        # character's key, then the map loaded (142).
        wait_for('character select', lambda: [e for e in transcript(self.run_dir, 'login')
                                              if e.get('dir') == 'recv' and e.get('id') == 14], 60)
        time.sleep(1.5)  # the screen's fade-in
        self.check_golden(window, 'road_select')
        return window, password, supervisor

    def size(self, window):
        """The client area's size: the window has no frame on a display
        without a window manager."""
        words = self.xdotool('getwindowgeometry', window)[1]
        width, height = words[words.index('Geometry:') + 1].split('x')
        return int(width), int(height)

    def layout(self, form, size):
        """Where a demo form puts its controls in a parent of this size, as
        `vxcontent layout` prints it: name -> (x0, y0, x1, y1), y up."""
        proc = subprocess.run([os.path.join(ROOT, 'tools/wine-run'), os.path.join(self.build, 'vxcontent.exe'),
                               'layout', 'Z:' + os.path.join(ROOT, 'content/demo/demo.vxm'), form, str(size[0]),
                               str(size[1])], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                              env=dict(os.environ, VX_BUILD_DIR=self.build))
        # What the tool (or Wine) said, should it fail.
        self.assertEqual(proc.returncode, 0, proc.stderr.decode('utf-8', 'replace')[-2000:])
        rects = {}
        for line in proc.stdout.decode().splitlines()[1:]:
            words = line.split()
            if len(words) == 5:
                rects[words[0]] = [float(w) for w in words[1:]]
        return rects

    def place(self, size, path):
        """A control's rectangle on the screen, (left, top, right, bottom) y
        down, through nested forms: path is [(form, child), ...] from the
        screen's form inwards, each child laid out in the one before."""
        left, bottom, width, height = 0.0, 0.0, float(size[0]), float(size[1])
        for form, child in path:
            x0, y0, x1, y1 = self.layout(form, (int(round(width)), int(round(height))))[child]
            left, bottom, width, height = left + x0, bottom + y0, x1 - x0, y1 - y0
        return int(left), int(size[1] - bottom - height), int(left + width), int(size[1] - bottom)

    def check_login_drawn(self, window):
        """The login screen draws its art and texts, not just the scene: its
        login control (the labels, the fields' frames, the check box) stands
        out from the scene behind it and the account label has glyphs (an
        archive without the interface's art and string file showed only the
        edit caret, some 20 pixels)."""
        from PIL import Image
        size = self.size(window)
        # Kept beside the build's test data, for a look when this fails.
        kept = self.kept_path('login.png')
        # The places are the forms' (the dialog's border moves its inside a
        # little): enough to tell drawn from empty.
        dialog = [('ActFrLogin', 'Login'), ('ActDlgLogin', 'Login')]
        control = self.place(size, dialog)
        label = self.place(size, dialog + [('ActCtlLogin', 'TxtAccount')])
        counts = []

        def drawn_in():
            """Pixels of the label and of the control apart from the scene,
            in the picture now: a busy machine may still be fading in."""
            shutil.copy(self.screenshot('login'), kept)
            shot = Image.open(kept).convert('RGB')
            behind = shot.getpixel((control[0] - 12, (control[1] + control[3]) // 2))

            def drawn(rect):
                return sum(max(abs(a - b) for a, b in zip(p, behind)) > 48 for p in shot.crop(rect).getdata())
            counts[:] = [drawn(label), drawn(control), behind]
            return counts[0] > 20 and counts[1] > 400
        try:
            wait_for('the login screen drawn', drawn_in, 60)
        except AssertionError:
            self.fail('the account label %s has %d pixels of text, the login control %s %d over %s (%s)' % (
                label, counts[0], control, counts[1], counts[2], kept))

    def stand(self, window):
        """From character select into the demo map (Return plays the
        character): the server hands the player its agent, which the game
        view draws standing where the camera looks."""
        self.xdotool('key', 'Return')
        wait_for('the map loaded', lambda: self.received('game', (142,)), 120)
        wait_for('the agent handed over', lambda: self.sent('game', (170,)), 60)
        time.sleep(3)  # the loading screen's fade
        self.xdotool('windowfocus', '--sync', window)
        wait_for('the player\'s character in the picture',
                 lambda: self.figure_pixels(self.screenshot('standing'))[0] > 200, 60)

    def walk(self, window):
        """In the map: the server makes the player's agent the controlled one
        (34) and the game view takes the movement keys. Holding the up arrow
        (the default forward key) walks: a 59 from the start point (0, -1500)
        forward (code 1), and while held straight another from further along
        the same line each time the walk's planned stretch runs out; letting
        go, one 69 ahead on the walk's line. The server's clock ticks all the
        while (the client stops its agents when it falls silent)."""
        wait_for('the agent handed over', lambda: self.sent('game', (170,)), 60)
        time.sleep(3)  # the loading screen's fade
        if self.goldens:
            # The figure's model and textures come in after the map.
            wait_for("the player's character drawn",
                     lambda: self.figure_pixels(self.screenshot('arrived'))[0] > 200, 120)
            self.check_golden(window, 'road_game')
        self.xdotool('windowfocus', '--sync', window)
        self.xdotool('keydown', 'Up')
        wait_for('the walk', lambda: self.received('game', (59,)), 60)
        time.sleep(2)
        # Still held until the client has shown two new pictures: the second
        # is drawn after a whole frame of walking (the camera follows, so the
        # picture changes). A busy machine may take seconds a frame, and a
        # key let go before the next frame's update stops the walk where it
        # began.
        for shown in ('walking1', 'walking2'):
            last = self.picture(shown + '-before')
            wait_for('a new picture while walking', lambda: self.picture(shown) != last, 60)
        self.xdotool('keyup', 'Up')
        stop = wait_for('the stop', lambda: self.received('game', (69,)), 60)
        # Standing, the player's own character is drawn where the camera looks.
        wait_for('the player\'s character in the picture',
                 lambda: self.figure_pixels(self.screenshot('standing'))[0] > 200, 30)
        walk = self.received('game', (59,))
        self.assertEqual(len(stop), 1, stop)
        self.assertGreaterEqual(len(walk), 1)
        start = struct.unpack('<2f', bytes.fromhex(walk[0]['fields'][0]))
        step = struct.unpack('<2f', bytes.fromhex(walk[0]['fields'][2]))
        self.assertAlmostEqual(start[0], 0.0, delta=1.0)
        self.assertAlmostEqual(start[1], -1500.0, delta=1.0)
        length = math.hypot(*step)
        self.assertGreater(length, 0)
        for w in walk:
            self.assertEqual(w['fields'][2:], walk[0]['fields'][2:], walk)  # the same step, forward
        # Each later 59 and the stop lie further along the walk's line, on
        # it: how far the character got while the key was held depends on
        # how busy the machine is.
        points = [struct.unpack('<2f', bytes.fromhex(w['fields'][0])) for w in walk[1:]]
        points.append(struct.unpack('<2f', bytes.fromhex(stop[0]['fields'][0])))
        reached = 0.0
        for p in points:
            along = ((p[0] - start[0]) * step[0] + (p[1] - start[1]) * step[1]) / length
            across = ((p[0] - start[0]) * step[1] - (p[1] - start[1]) * step[0]) / length
            self.assertGreater(along, reached, (start, step, points))
            self.assertLess(abs(across), max(1.0, 1e-3 * along), (start, step, points))
            reached = along

    def run_processes(self):
        """The processes the run started, by id and start time: every one that
        has the run's own Wine prefix in its environment (the servers, the
        shells, the client and the Wine server with its helpers, which leave
        the run's session)."""
        mark = ('WINEPREFIX=' + self.env['WINEPREFIX']).encode()
        found = {}
        for name in os.listdir('/proc'):
            if not name.isdigit() or int(name) == os.getpid():
                continue
            try:
                with open('/proc/%s/environ' % name, 'rb') as f:
                    if mark in f.read().split(b'\0'):
                        found[int(name)] = process_start(int(name))
            except OSError:
                continue  # ended meanwhile, or not ours to read
        return found

    def wait_ended(self, started):
        """Until none of the processes nor any new one of the run is alive
        (the Wine server stops a moment after it is told to).  A process is
        known by its id and start time: on a busy machine an ended one's id
        can soon be another program's."""
        def alive():
            return sorted(p for p, start in {**started, **self.run_processes()}.items()
                          if vxrun.process_alive(p) and process_start(p) == start)
        wait_for(lambda: 'every process of the run ended; still running:\n' +
                 '\n'.join(describe_process(p) for p in alive()), lambda: not alive(), 90)

    def close(self, run, window, supervisor):
        """Closing the client ends the run: every process it started (checked
        by process id), the servers and the hosts block go."""
        started = self.run_processes()
        self.assertIn(supervisor, started)
        self.xdotool('windowfocus', '--sync', window)
        self.xdotool('key', 'alt+F4')
        try:
            run.wait(30)
        except subprocess.TimeoutExpired:
            self.fail('the run did not end after the client was closed:\n' + self.output())
        self.wait_ended(started)
        self.assertNotIn('# vxrun %d begin' % supervisor, read_text('/etc/hosts'))


class Road(RoadDriver):
    goldens = True

    def test_login_select_and_play(self):
        self.drive(self.road)

    def road(self, run):
        window, password, supervisor = self.log_in()
        self.xdotool('key', 'Return')
        travel = wait_for('the travel request', lambda: [e for e in transcript(self.run_dir, 'login')
                                                         if e.get('dir') == 'recv' and e.get('id') in (37, 41)], 60)
        self.assertEqual(len(travel), 1, travel)
        key = vxrun.ident('character', 'Demo Wanderer').hex()
        wait_for('the map loaded', lambda: [e for e in transcript(self.run_dir, 'game')
                                            if e.get('dir') == 'recv' and e.get('id') == 142], 120)
        game = transcript(self.run_dir, 'game')
        greeting = [e for e in game if e.get('event') == 'greeting']
        self.assertEqual([g['character_key'] for g in greeting], [key])
        self.assertEqual([e['id'] for e in game if e.get('dir') == 'recv'][:2], [143, 142])

        self.walk(window)

        # A web page the program opens lands in run/urls.log, as given: the
        # launcher takes the address as one argument, so nothing in it runs.
        marker = os.path.join(self.logs, 'ran')
        url = 'https://vx.test/page?a=1&b=$(touch$IFS%s);touch$IFS%s' % (marker, marker)
        subprocess.run([os.path.join(ROOT, 'tools/wine-run'), 'winebrowser', url], env=self.env, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        urls = os.path.join(self.run_dir, 'urls.log')
        wait_for('the address in run/urls.log', lambda: os.path.exists(urls) and read_text(urls), 60)
        self.assertEqual(read_text(urls), url + '\n')
        self.assertFalse(os.path.exists(marker))

        self.close(run, window, supervisor)

        # No file of the program's folder but run/accounts.txt holds the
        # password, nor any file of the client's data folder (its log).
        forms = (password.encode(), password.encode('utf-16-le'))
        data = self.data_folder()
        self.assertTrue(data and os.path.exists(os.path.join(data, 'VxClient.log')), data)
        for folder in (self.folder, data):
            for base, _, names in os.walk(folder):
                for name in names:
                    path = os.path.join(base, name)
                    if path != os.path.join(self.run_dir, 'accounts.txt'):
                        self.assertFalse(any(f in read_bytes(path) for f in forms), path)


def vnc_greeting(port=5900):
    """The first bytes a VNC server on 127.0.0.1 says ("RFB 003.008\\n"), or
    None while nothing answers there."""
    import socket
    try:
        with socket.create_connection(('127.0.0.1', port), timeout=5) as s:
            return s.recv(12)
    except OSError:
        return None


class VncRun(RoadDriver):
    """`make run VNC=1`: the run serves its display on 127.0.0.1:5900 until
    the client ends, and closing the client stops the VNC server with the
    rest of the run."""
    hosts = road_hosts(62)
    prefix = 'wine-road-vnc'
    run_env = {'VNC': '1'}

    def test_the_display_is_served_until_the_client_ends(self):
        if not shutil.which('x11vnc'):
            self.skipTest('x11vnc is not installed (tools/deps.sh)')
        # One VNC server a machine on that port: another checkout's run waits.
        with vxpeer.hold_addresses(['vnc-5900']):
            self.assertIsNone(vnc_greeting(), 'something else serves VNC on 127.0.0.1:5900')
            self.drive(self.road)

    def road(self, run):
        summary = wait_for('the summary line', lambda: re.search(r'^run: (.*)$', self.output(), re.M), 180)
        self.assertTrue(summary.group(1).startswith('VNC 127.0.0.1:5900; account demo@vx.test password '),
                        summary.group(1))
        greeting = wait_for('the VNC server', vnc_greeting, 60)
        self.assertEqual(greeting[:4], b'RFB ', greeting)
        supervisor = int(re.search(r'ready pid (\d+)', read_text(os.path.join(self.run_dir, 'servers.log'))).group(1))
        window = wait_for('the game window', lambda: self.xdotool('search', '--onlyvisible', '--name',
                                                                  '^Vexholm$')[1], 240)[0]
        # Still served while the client runs, then gone with the run.
        self.assertEqual(vnc_greeting()[:4], b'RFB ')
        self.close(run, window, supervisor)
        self.assertIsNone(vnc_greeting())


class HeadlessRun(RoadDriver):
    """`make run` without a display: the run's own Xvfb, a picture of the
    screen in run.png beside the program after RUN_SECONDS, then the client
    is stopped and every process the run started ends with it."""
    hosts = road_hosts(65)
    prefix = 'wine-road-headless'
    run_env = {'DISPLAY': None, 'VX_HEADLESS': '1', 'RUN_SECONDS': '1'}

    def test_a_picture_of_the_screen_then_the_run_ends(self):
        self.drive(self.road)

    def road(self, run):
        summary = wait_for('the summary line', lambda: re.search(r'^run: (.*)$', self.output(), re.M), 180)
        self.assertRegex(summary.group(1), r'^display :\d+; account demo@vx.test password ')
        supervisor = int(re.search(r'ready pid (\d+)', read_text(os.path.join(self.run_dir, 'servers.log'))).group(1))
        started = self.run_processes()
        self.assertIn(supervisor, started)
        try:
            run.wait(120)
        except subprocess.TimeoutExpired:
            self.fail('the run did not end after RUN_SECONDS:\n' + self.output())
        self.assertEqual(run.returncode, 0, self.output())
        self.assertIn('run: still running after 1s; the screen is in %s' % os.path.join(self.folder, 'run.png'),
                      self.output())
        from PIL import Image
        with Image.open(os.path.join(self.folder, 'run.png')) as shot:
            self.assertEqual(shot.size, (1280, 1024))  # the run's own display
        self.wait_ended(started)
        self.assertNotIn('# vxrun %d begin' % supervisor, read_text('/etc/hosts'))


if __name__ == '__main__':
    unittest.main(verbosity=2)
