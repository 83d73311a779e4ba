#!/usr/bin/env python3
"""The road's wall times on loopback under Wine, as a player meets them:
"BtnLogin" clicked to character select shown, and Play clicked to the game
view shown, each against its peer: the login layer's GcLogin to its code 14
through the same local servers (vxnetdrv against the run's portal and login
server), and the map entry of tests/netpeer/test_mission.py (vxnetdrv's
mission travel to that test's map server), printed as ratios.

A screen is shown when a grab of the window first matches its golden picture
(tests/golden/road_select.png, road_game.png) under its mask, as the road
test compares them (tests/dx9/dx9golden.h's tolerance): the fades are over
and what the player waits for (the figure, the HUD) is drawn.  The grab's start is the moment;
the gap to the grab before says how fine it is.  The servers' transcripts
split each road time into where it went.

    road.py        (VX_BUILD_DIR: the build; VX_BENCH_QUICK=1: one round)

The short pass (VX_BENCH_QUICK) times the peers only: the road itself takes
a minute and a half more, and make test drives it already (netpeer_test_run);
VX_BENCH_ROAD=1 adds it.  Exits 1 when a round fails."""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NETPEER = os.path.join(os.path.dirname(HERE), 'tests', 'netpeer')
sys.path.insert(0, NETPEER)
import test_gclogin  # noqa: E402
import test_mission  # noqa: E402
import test_run  # noqa: E402
import vxpeer  # noqa: E402
from test_run import GOLDENS, golden_accepts, golden_stats, read_text, transcript, wait_for  # noqa: E402

QUICK = os.environ.get('VX_BENCH_QUICK') == '1'
WITH_ROAD = not QUICK or os.environ.get('VX_BENCH_ROAD') == '1'
ROAD_ROUNDS = 1 if QUICK else 3
PEER_ROUNDS = 1 if QUICK else 5
ACCOUNT, CHARACTER = 'demo@vx.test', 'Demo Wanderer'
# The peers' servers, apart from the road's and the tests' addresses.
PEER_HOSTS = test_run.road_hosts(55)


def golden_check(name):
    """A predicate on a window picture: whether it matches tests/golden/<name>.png
    under its mask as the road test compares it."""
    from PIL import Image
    golden = Image.open(os.path.join(GOLDENS, name + '.png')).convert('RGB')
    mask = Image.open(os.path.join(GOLDENS, name + '.mask.png')).convert('L')
    return lambda picture: picture.size == golden.size and golden_accepts(golden_stats(picture, golden, mask))


class Road(test_run.RoadDriver):
    """The road test's driver on addresses and a Wine prefix of the
    benchmark's own."""
    hosts = test_run.road_hosts(52)
    prefix = 'wine-roadbench'
    scenario = 'road-scenario.json'

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Each round starts from the archive as built: a round's client
        # keeps preferences in it (the account name it logged in with).
        cls.archive = os.path.join(cls.folder, 'Vx.dat')
        cls.fresh = os.path.join(cls.logs, 'Vx.dat')
        shutil.copy(cls.archive, cls.fresh)

    def bbox(self, window):
        words = self.xdotool('getwindowgeometry', window)[1]
        x, y = (int(v) for v in words[words.index('Position:') + 1].split(','))
        width, height = self.size(window)
        return x, y, x + width, y + height

    def until_shown(self, window, name, timeout):
        """Grabs the window until it matches the golden: (the grab's start,
        the gap to the grab before)."""
        from PIL import ImageGrab
        matches = golden_check(name)
        box = self.bbox(window)
        end = time.time() + timeout
        last = None
        while time.time() < end:
            at = time.time()
            picture = ImageGrab.grab(bbox=box, xdisplay=self.display).convert('RGB')
            if matches(picture):
                return at, at - last if last else 0.0
            last = at
            time.sleep(0.02)  # the client draws on the same display
        picture.save(self.kept_path('bench-%s.png' % name))
        raise AssertionError('%s was not shown within %d s (last grab kept in testdata)' % (name, timeout))

    def press(self, window, rect, rest):
        """A click at the centre of a control's rectangle (left, top, right,
        bottom on the screen), the pointer then back where it rests (where
        the goldens were grabbed): the moment of the click."""
        self.xdotool('mousemove', '--window', window, (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2)
        time.sleep(0.3)  # the button lights under the pointer first, as for a player
        at = time.time()
        self.xdotool('click', 1)
        self.xdotool('mousemove', *rest)
        return at

    def event_time(self, server, test, what):
        found = [e for e in transcript(self.run_dir, server) if test(e)]
        if not found:
            raise AssertionError('no %s in the %s transcript' % (what, server))
        return found[0]['time']

    def round(self):
        """One road: the times and where they went, in seconds."""
        shutil.copy(self.fresh, self.archive)
        run = self.start_run()
        try:
            wait_for('the summary line', lambda: re.search(r'^run: ', self.output(), re.M), 180)
            lines = [l for l in read_text(os.path.join(self.run_dir, 'accounts.txt')).split('\n')
                     if l and not l.startswith('#')]
            account, password = lines[0].split()
            supervisor = int(re.search(r'ready pid (\d+)', read_text(os.path.join(self.run_dir, 'servers.log')))
                             .group(1))
            wait_for('the login connection', lambda: [e for e in transcript(self.run_dir, 'login')
                                                       if e.get('id') == 23], 240)
            window = wait_for('the game window', lambda: self.xdotool('search', '--onlyvisible', '--name',
                                                                       '^Vexholm$')[1], 60)[0]
            self.xdotool('windowfocus', '--sync', window)
            self.check_login_drawn(window)
            size = self.size(window)
            login_button = self.place(size, [('ActFrLogin', 'Login'), ('ActDlgLogin', 'BtnLogin')])
            play_button = self.place(size, [('UiCharSelect', 'Play')])
            words = self.xdotool('getmouselocation')[1]
            rest = [w.split(':')[1] for w in words[:2]]
            self.xdotool('type', '--delay', 30, '--window', window, account)
            self.xdotool('key', '--window', window, 'Tab')
            self.xdotool('type', '--delay', 30, '--window', window, password)
            pressed = self.press(window, login_button, rest)
            shown, login_step = self.until_shown(window, 'road_select', 120)
            portal = self.event_time('portal', lambda e: e.get('request', [''])[0] == 'login', 'portal login')
            token = self.event_time('login', lambda e: e.get('event') == 'login', 'login message (56)')
            answered = self.event_time('login', lambda e: e.get('dir') == 'send' and e.get('id') == 27,
                                       "account's end (27)")
            refresh = self.event_time('login', lambda e: e.get('dir') == 'recv' and e.get('id') == 14,
                                      'account refresh (14)')
            login = {'road': shown - pressed, 'step': login_step, 'to portal': portal - pressed,
                     'to 56': token - pressed, 'to 27 sent': answered - pressed, 'to 14': refresh - pressed}

            played = self.press(window, play_button, rest)
            shown, play_step = self.until_shown(window, 'road_game', 180)
            travel = self.event_time('login', lambda e: e.get('dir') == 'recv' and e.get('id') in (37, 41),
                                     'travel (41)')
            greeting = self.event_time('game', lambda e: e.get('event') == 'greeting', 'greeting')
            loaded = self.event_time('game', lambda e: e.get('dir') == 'recv' and e.get('id') == 142,
                                     'map loaded (142)')
            agent = self.event_time('game', lambda e: e.get('dir') == 'send' and e.get('id') == 170,
                                    'agent reporting (170)')
            play = {'road': shown - played, 'step': play_step, 'to 41': travel - played,
                    'to greeting': greeting - played, 'to 142': loaded - played, 'to 170 sent': agent - played}
            closing = time.time()
            self.close(run, window, supervisor)
            play['close'] = time.time() - closing
            return login, play
        finally:
            if run.poll() is None:
                os.killpg(run.pid, signal.SIGKILL)
                run.wait(10)


def step_clocks(lines):
    """Microseconds between the driver's two "step clock" lines."""
    clocks = [int(l.split()[2]) for l in lines if l.startswith('step clock ')]
    if len(clocks) != 2:
        raise AssertionError('the driver printed %d clock lines: %s' % (len(clocks), lines[-20:]))
    return (clocks[1] - clocks[0]) / 1e6


def login_peer(rounds):
    """GcLogin to its code 14 through the run's own servers (a supervisor of
    the benchmark's, the demo account): vxnetdrv, a program a round."""
    folder = tempfile.mkdtemp(prefix='vxbenchpeer')
    run_dir = os.path.join(folder, 'run')
    login, portal = PEER_HOSTS['VX_RUN_LOGIN_HOST'], PEER_HOSTS['VX_RUN_PORTAL']
    lock = vxpeer.hold_addresses([login, PEER_HOSTS['VX_RUN_FILE_HOST'], PEER_HOSTS['VX_RUN_GAME_HOST']])
    os.makedirs(run_dir)
    log = open(os.path.join(folder, 'servers.log'), 'w')
    servers = subprocess.Popen(['/usr/bin/python3', os.path.join(NETPEER, 'vxrun.py'), '--run-dir', run_dir,
                                '--scenario', os.path.join(NETPEER, 'road-scenario.json'),
                                '--login-host', login, '--file-host', PEER_HOSTS['VX_RUN_FILE_HOST'],
                                '--game-host', PEER_HOSTS['VX_RUN_GAME_HOST'], '--portal', portal,
                                '--port', PEER_HOSTS['VX_RUN_PORT'], '--watch-pid', str(os.getpid())],
                               stdout=log, stderr=subprocess.STDOUT)
    test_gclogin.GcLogin.setUpClass()
    try:
        wait_for('the servers', lambda: 'vxrun: ready' in read_text(os.path.join(folder, 'servers.log')), 60)
        password = [l for l in read_text(os.path.join(run_dir, 'accounts.txt')).split('\n')
                    if l and not l.startswith('#')][0].split()[1]
        case = test_gclogin.GcLogin('test_full_login_and_the_account_requests')
        times = []
        for _ in range(rounds):
            lines = case.drive('authsrv=%s:%s' % (login, PEER_HOSTS['VX_RUN_PORT']), 'portal=' + portal,
                               'dll=' + test_gclogin.wine_path(case.dll),
                               'wait:51,clock,login:%s:%s:%s,clock' % (ACCOUNT, password, CHARACTER))
            result = case.codes(lines, 14)
            if len(result) != 1 or result[0][:4] != bytes(4):
                raise AssertionError('the login did not succeed: %s' % lines[-20:])
            times.append(step_clocks(lines))
        return times
    finally:
        test_gclogin.GcLogin.tearDownClass()
        servers.send_signal(signal.SIGTERM)
        servers.wait(30)
        log.close()
        lock.close()
        shutil.rmtree(folder, ignore_errors=True)


def map_entry_peer(rounds):
    """test_mission.py's map entry: after the login and the selection, the
    mission client's travel to its entry in the map server's map."""
    case = test_mission.Mission('test_map_entry')
    times = []
    for _ in range(rounds):
        lines, _ = test_mission.drive_to_map(case, test_mission.MapServer(),
                                             'clock,mission:6:%d,clock,missionleft' % test_mission.MAP_ID)
        if not any(l.startswith('step mission entered %d ' % test_mission.MAP_ID) for l in lines):
            raise AssertionError('the map was not entered: %s' % lines[-20:])
        times.append(step_clocks(lines))
    return times


def spread(values):
    return '%.3f s (%.3f-%.3f, %d)' % (statistics.median(values), min(values), max(values), len(values))


def main():
    sys.stdout.reconfigure(line_buffering=True)  # each figure as it comes
    print('road: wall times on loopback under Wine (median, range, rounds); load %.1f' % os.getloadavg()[0])
    logins = login_peer(PEER_ROUNDS)
    print('road: peer GcLogin to code 14 (the run\'s portal and login server): %s' % spread(logins))
    entries = map_entry_peer(PEER_ROUNDS)
    print('road: peer map entry (test_mission.py, travel to entered): %s' % spread(entries))
    if not WITH_ROAD:
        print('road: the road itself left out of the short pass (VX_BENCH_ROAD=1 adds it; netpeer_test_run drives it)')
        return 0
    why = test_run.can_run_road()
    if why:
        print('road: the road cannot run here: %s' % why)
        return 0
    Road.setUpClass()
    try:
        driver = Road()
        rounds = []
        for n in range(ROAD_ROUNDS):
            login, play = driver.round()
            rounds.append((login, play))
            print('road: round %d: login %.3f s (grab gap %.3f; portal %+.3f, 56 %+.3f, 27 sent %+.3f, 14 %+.3f), '
                  'play %.3f s (grab gap %.3f; 41 %+.3f, greeting %+.3f, 142 %+.3f, 170 sent %+.3f); '
                  'closing to every process of the run ended %.1f s' % (
                      n + 1, login['road'], login['step'], login['to portal'], login['to 56'], login['to 27 sent'],
                      login['to 14'], play['road'], play['step'], play['to 41'], play['to greeting'],
                      play['to 142'], play['to 170 sent'], play['close']))
    finally:
        Road.tearDownClass()
    login_times = [r[0]['road'] for r in rounds]
    play_times = [r[1]['road'] for r in rounds]
    print('road: BtnLogin to character select shown: %s = %.1f x the GcLogin round trip' % (
        spread(login_times), statistics.median(login_times) / statistics.median(logins)))
    print('road: Play to the game view shown: %s = %.1f x the map entry' % (
        spread(play_times), statistics.median(play_times) / statistics.median(entries)))
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main())
    except (AssertionError, subprocess.SubprocessError, OSError) as e:
        print('road: FAILED: %s' % e)
        sys.exit(1)
