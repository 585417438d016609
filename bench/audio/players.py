#!/usr/bin/env python3
"""What each player costs the desktop: Vemro beside Audacious, cmus and mpv.

  bench/audio/players.py [--vemro build/bin/vemro] [--before OTHER/bin/vemro] [--also NAME=PROGRAM ...]
                         [--runs 3] [--window 10] [--no-idle] [--players vemro,audacious,cmus,mpv]
                         [--no-install] [--display :N]

'vemrosdl' in --players measures the same build through its SDL fallback, 'vemroflat' the
same build with its equalizer flat; --also adds another build of the player under NAME
(for instance one built with another server buffer), measured like 'vemro'.

Installs the peers (scripts/packages/bench/peers.txt), starts a private PulseAudio with a
null sink, and for every run and every player in turn (interleaved) measures from /proc:
  playing  - a 60 s MP3 (Vemro with its all-bands equalizer preset): the time from the
             start to the first non-zero sample at the sink's monitor; then over the window
             the player's CPU, the sound server's CPU, the player's wakeups (context
             switches of all its threads) and RSS; then SIGTERM and the time to exit;
  idle     - started with nothing to play: the same over the window, and the time to exit.
The peers share the machine with whatever else runs: keep the runs short and interleaved,
and quote the load. With --display the players show their windows on that X display (Audacious
without -H) and keep the session bus: run the bench under dbus-run-session. Figures are scaled to 30 s; medians of the runs are printed as a Markdown table, each run
as JSON on stderr.
"""
import argparse, json, os, shutil, signal, statistics, subprocess, sys, tempfile, threading, time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TCK = os.sysconf('SC_CLK_TCK')
DISPLAY = None  # --display: the X display the players show their windows on


def cpu(pid):
    try:
        f = open(f'/proc/{pid}/stat').read()
        f = f[f.rfind(')') + 2:].split()
        return (int(f[11]) + int(f[12])) / TCK
    except OSError:
        return None


def switches(pid):
    total = 0
    try:
        for task in os.listdir(f'/proc/{pid}/task'):
            try:
                for line in open(f'/proc/{pid}/task/{task}/status'):
                    if line.startswith(('voluntary_ctxt_switches', 'nonvoluntary_ctxt_switches')):
                        total += int(line.split()[1])
            except OSError:
                pass
    except OSError:
        return None
    return total


def rss_mb(pid):
    try:
        for line in open(f'/proc/{pid}/status'):
            if line.startswith('VmRSS:'):
                return int(line.split()[1]) / 1024
    except OSError:
        return None


def comm(pid):
    try:
        return open(f'/proc/{pid}/comm').read().strip()
    except OSError:
        return None


def alive(pid):
    try:
        stat = open(f'/proc/{pid}/stat').read()
        return stat[stat.rfind(')') + 2] != 'Z'
    except OSError:
        return False


def descendants(root):
    children = {}
    for d in filter(str.isdigit, os.listdir('/proc')):
        try:
            stat = open(f'/proc/{d}/stat').read()
            children.setdefault(int(stat[stat.rfind(')') + 2:].split()[1]), []).append(int(d))
        except OSError:
            pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo += children.get(pid, [])
    return found


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def make_mp3(path, seconds):
    if os.path.exists(path):
        return
    wav = path + '.wav'
    run(['sox', '-n', '-r', '44100', '-c', '2', '-b', '16', wav, 'synth', str(seconds), 'pinknoise', 'vol', '0.3',
         'tremolo', '3', '40'])
    run(['lame', '--quiet', '-b', '192', wav, path])
    os.remove(wav)


class Pulse:
    """A private PulseAudio server with one null sink."""

    def __init__(self, work):
        self.socket = os.path.join(work, 'pulse.sock')
        home = os.path.join(work, 'pulse-home')
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home)
        self.proc = subprocess.Popen(
            ['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--log-target=stderr',
             '-L', 'module-null-sink sink_name=null',
             '-L', f'module-native-protocol-unix socket={self.socket} auth-anonymous=1'],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = {'PULSE_SERVER': 'unix:' + self.socket}
        for _ in range(100):
            if subprocess.run(['pactl', 'info'], env=dict(os.environ, **self.env),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                return
            time.sleep(0.05)
        raise RuntimeError('pulseaudio did not start')

    def first_sound(self, started):
        """Starts listening to the sink's monitor; wait() gives seconds from `started`
        to the first non-zero sample, or None."""
        rec = subprocess.Popen(['parec', '--raw', '--latency-msec=5', '-d', 'null.monitor'],
                               env=dict(os.environ, **self.env), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        result = {}

        def listen():
            while True:
                block = rec.stdout.read1(4096)
                if not block:
                    return
                if block.strip(b'\0'):
                    result['t'] = time.monotonic() - started[0]
                    return

        # The monitor of a running null sink delivers silence at once: listening has
        # begun when the first block arrives.
        rec.stdout.read1(4096)
        thread = threading.Thread(target=listen, daemon=True)
        thread.start()

        def wait(timeout=10):
            thread.join(timeout)
            rec.kill()
            rec.wait()
            return result.get('t')
        return wait

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class Player:
    """One player: how to start it idle or with a file, and which process to watch."""

    def __init__(self, name, work, pulse_env):
        self.name = name
        self.home = tempfile.mkdtemp(prefix=name + '-', dir=work)
        runtime = os.path.join(self.home, 'run')
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=runtime, **pulse_env)
        for var in ('DISPLAY', 'WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS'):
            self.env.pop(var, None)
        if DISPLAY:
            self.env['DISPLAY'] = DISPLAY
            if 'DBUS_SESSION_BUS_ADDRESS' in os.environ:
                self.env['DBUS_SESSION_BUS_ADDRESS'] = os.environ['DBUS_SESSION_BUS_ADDRESS']
        self.proc = None

    def start(self, song):
        raise NotImplementedError

    def pid(self):
        return self.proc.pid

    def quit(self, pid):
        """SIGTERM; seconds until the process has ended (is gone or a zombie)."""
        t = time.monotonic()
        os.kill(pid, signal.SIGTERM)
        while alive(pid) and time.monotonic() - t < 10:
            time.sleep(0.001)
        return time.monotonic() - t

    def spawn(self, cmd, stdin=subprocess.DEVNULL):
        self.proc = subprocess.Popen(cmd, env=self.env, stdin=stdin, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)


class Vemro(Player):
    program = None
    settings = None  # Vemro.xml with the all-bands preset, made once
    settings_home = None  # the home it was made in

    def start(self, song):
        folder = os.path.join(self.home, 'Documents', 'vemro')
        os.makedirs(folder, exist_ok=True)
        if Vemro.settings:
            # The settings name the playlist by its full path: each player keeps its own.
            text = open(Vemro.settings, encoding='latin-1').read().replace(Vemro.settings_home, self.home)
            open(os.path.join(folder, 'Vemro.xml'), 'w', encoding='latin-1').write(text)
        self.output()
        self.spawn([self.program] + ([song] if song else []))

    def output(self):
        """The player's own choice: the sound server, natively."""
        for var in ('SDL_AUDIODRIVER', 'VEMRO_AUDIO_DRIVER'):
            self.env.pop(var, None)

    @classmethod
    def prepare(cls, work, pulse_env):
        """Lets the player write its settings once, then picks preset 2 (all ten bands)."""
        p = cls('vemro-settings', work, pulse_env)
        p.start(None)
        time.sleep(2)
        p.quit(p.pid())
        p.proc.wait()
        path = os.path.join(p.home, 'Documents', 'vemro', 'Vemro.xml')
        text = open(path, encoding='latin-1').read().replace('<EQ ID="0"/>', '<EQ ID="2"/>')
        cls.settings = os.path.join(work, 'Vemro.xml')
        cls.settings_home = p.home
        open(cls.settings, 'w', encoding='latin-1').write(text)


class Audacious(Player):
    def start(self, song):
        self.spawn(['audacious'] + ([] if DISPLAY else ['-H']) + ([song] if song else []))


class Mpv(Player):
    def start(self, song):
        self.spawn(['mpv', '--no-config', '--no-video', '--ao=pulse', '--really-quiet'] +
                   ([song] if song else ['--idle']))


class Cmus(Player):
    """cmus needs a terminal and takes its file through cmus-remote."""

    def start(self, song):
        self.socket = os.path.join(self.home, 'cmus.sock')
        self.env.update(TERM='xterm', CMUS_HOME=self.home)
        # Without D-Bus, cmus stops at its MPRIS warning until Enter is pressed.
        open(os.path.join(self.home, 'rc'), 'w').write('set mpris=false\nset output_plugin=pulse\n')
        # script ends the session when its input ends: give it one that stays open.
        self.spawn(['script', '-qfc', f'cmus --listen {self.socket}', '/dev/null'], stdin=subprocess.PIPE)
        while not os.path.exists(self.socket):
            time.sleep(0.005)
        if song:
            while subprocess.run(['cmus-remote', '--server', self.socket, '-C', 'echo'],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
                time.sleep(0.005)
            run(['cmus-remote', '--server', self.socket, '-f', song])

    def pid(self):
        for _ in range(200):
            found = [p for p in descendants(self.proc.pid) if comm(p) == 'cmus']
            if found:
                return found[0]
            time.sleep(0.01)
        raise RuntimeError('cmus did not start')


class VemroBefore(Vemro):
    """Another build of the player (--before), to compare two builds in the same run."""


class VemroFlat(Vemro):
    """The same build with the equalizer flat (its settings as a first start leaves them)."""

    def start(self, song):
        self.output()
        self.spawn([self.program] + ([song] if song else []))


class VemroSdl(Vemro):
    """The same build through its SDL fallback (SDL's PulseAudio driver)."""

    def output(self):
        self.env['SDL_AUDIODRIVER'] = 'pulseaudio'


KINDS = {'vemro': Vemro, 'vemrobefore': VemroBefore, 'vemroflat': VemroFlat, 'vemrosdl': VemroSdl,
         'audacious': Audacious, 'cmus': Cmus, 'mpv': Mpv}


def add_build(name, program):
    """Another build of the player, measured as NAME like 'vemro'."""
    KINDS[name] = type(name, (Vemro,), {'program': os.path.abspath(program)})


def measure(pulse, kind, work, song, window, settle):
    player = kind(kind.__name__.lower(), work, pulse.env)
    started = [time.monotonic()]
    heard = pulse.first_sound(started) if song else None
    started[0] = time.monotonic()
    player.start(song)
    try:
        result = {'player': player.name, 'state': 'playing' if song else 'idle'}
        if heard:
            result['first_sound_s'] = heard()
        time.sleep(settle)
        pid, server = player.pid(), pulse.proc.pid
        c0, s0, w0 = cpu(pid), cpu(server), switches(pid)
        time.sleep(window)
        c1, s1, w1 = cpu(pid), cpu(server), switches(pid)
        scale = 30 / window
        result.update(cpu_s=(c1 - c0) * scale, server_s=(s1 - s0) * scale, wakeups=(w1 - w0) / window,
                      rss_mb=rss_mb(pid), quit_s=player.quit(pid))
        return result
    finally:
        # Whatever happened, nothing of this player is left running.
        for left in descendants(player.proc.pid):
            try:
                os.kill(left, signal.SIGKILL)
            except ProcessLookupError:
                pass
        player.proc.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--vemro', default=os.path.join(ROOT, 'build', 'bin', 'vemro'))
    ap.add_argument('--before', help='another build of vemro, measured as "vemrobefore"')
    ap.add_argument('--also', action='append', default=[], metavar='NAME=PROGRAM')
    ap.add_argument('--runs', type=int, default=3)
    ap.add_argument('--window', type=float, default=10)
    ap.add_argument('--idle', action=argparse.BooleanOptionalAction, default=True,
                    help='also measure each player started with nothing to play')
    ap.add_argument('--players', default='vemro,audacious,cmus,mpv')
    ap.add_argument('--no-install', action='store_true')
    ap.add_argument('--display', help='show the windows on this X display')
    a = ap.parse_args()
    global DISPLAY
    DISPLAY = a.display
    if not a.no_install:
        subprocess.run([os.path.join(ROOT, 'scripts', 'deps.sh'), os.path.join(ROOT, 'scripts', 'packages', 'bench',
                                                                               'peers.txt')], check=True)
    Vemro.program = os.path.abspath(a.vemro)
    if a.before:
        VemroBefore.program = os.path.abspath(a.before)
        a.players = 'vemrobefore,' + a.players
    for extra in a.also:
        name, program = extra.split('=', 1)
        add_build(name, program)
        a.players = name + ',' + a.players
    work = tempfile.mkdtemp(prefix='vemro-players-')
    song = os.path.join(work, 'sixty.mp3')
    make_mp3(song, 60)
    pulse = Pulse(work)
    try:
        Vemro.prepare(work, pulse.env)
        kinds = [KINDS[n] for n in a.players.split(',')]
        rows = []
        for _ in range(a.runs):
            for state in (song, None) if a.idle else (song,):
                for kind in kinds:
                    r = measure(pulse, kind, work, state, a.window, settle=2 if state else 3)
                    print(json.dumps(r), file=sys.stderr)
                    rows.append(r)
    finally:
        pulse.stop()
        shutil.rmtree(work, ignore_errors=True)
    print('| player | state | CPU s / 30 s | server CPU s / 30 s | wakeups/s | RSS MB | first sound s | quit s |')
    print('|---|---|---|---|---|---|---|---|')
    for kind in kinds:
        for state in ('playing', 'idle') if a.idle else ('playing',):
            these = [r for r in rows if r['player'] == kind.__name__.lower() and r['state'] == state]

            def med(key, digits):
                values = [r[key] for r in these if r.get(key) is not None]
                return f'{statistics.median(values):.{digits}f}' if values else '-'
            print(f"| {kind.__name__.lower()} | {state} | {med('cpu_s', 2)} | {med('server_s', 2)} | "
                  f"{med('wakeups', 0)} | {med('rss_mb', 1)} | {med('first_sound_s', 3)} | {med('quit_s', 3)} |")


if __name__ == '__main__':
    main()
