"""What the end-to-end tests of the player program share: bounded waits, s3rver, the fake
management server, and a player home with its key, managed configuration and settings."""

import hashlib
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

SOURCE = os.environ.get("OBLANTO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


def rerun_in_own_network_namespace(marker, required=False):
    """Runs the calling script again in a network namespace of its own with its loopback up, so no
    other test's server holds its ports; `marker` names the variable that tells the second run it
    is there. Only root can: without root or unshare the script runs where it is, unless
    `required`."""
    if os.environ.get(marker) == "1":
        return
    if not required and (os.geteuid() != 0 or not shutil.which("unshare")):
        return
    env = dict(os.environ, **{marker: "1"})
    script = 'ip link set lo up && exec "$0" "$@"'
    result = subprocess.run(["unshare", "--net", "sh", "-c", script, sys.executable, os.path.abspath(sys.argv[0])]
                            + sys.argv[1:], env=env)
    sys.exit(result.returncode)


def fail(message, log=None):
    print("FAIL:", message)
    if log and os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as f:
            print(f.read()[-4000:])
    sys.exit(1)


def screen_pixels(display=None):
    """The private X server's screen (or that of `display`): width, height and its RGB bytes, row by
    row."""
    data = subprocess.run(["import"] + (["-display", display] if display else []) +
                          ["-window", "root", "-depth", "8", "ppm:-"], check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def readme_demo(name):
    """The README's lines that start a demo: its demo() shell function and the demo's own command
    from the table of demos (the last `demo ...` of its Start column)."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    function = next((line.strip() for line in lines if line.strip().startswith("demo() {")), None)
    row = next((line for line in lines if line.startswith("| %s |" % name)), None)
    if function is None or row is None:
        fail("the README has no demo() function or no row of %s" % name)
    commands = [c for c in re.findall(r"`([^`]+)`", row.split("|")[2]) if c.startswith("demo ")]
    if not commands:
        fail("the README's row of %s names no demo command: %s" % (name, row))
    return function, commands[-1]


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def environment_of(pid):
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            return dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
    except OSError:
        return {}


class Started:
    """The player the README's shell line started: the shell's child."""

    def __init__(self, shell):
        self.shell = shell
        self.pid = 0

    def find(self):
        for child in children(self.shell.pid):
            try:
                if os.path.basename(os.readlink("/proc/%d/exe" % child)) == "oblanto":
                    self.pid = child
            except OSError:
                pass
        return self.pid

    def send_signal(self, number):
        os.kill(self.pid, number)


def start_readme_line(function, command, binary, work, log, env=None):
    """Runs a README line (its demo() function and a command) in bash from the top of the sources,
    with the build's player in place of an installed one as `oblanto` on the PATH, fresh homes
    under `work` and what it prints in `log`; `env` adds to the environment. Returns the shell."""
    run_dir = os.path.join(work, "run")
    os.makedirs(run_dir, mode=0o700, exist_ok=True)
    environment = dict(os.environ, PATH=os.path.dirname(binary) + os.pathsep + os.environ["PATH"],
                       QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=run_dir, TMPDIR=work)
    environment.pop("OBLANTO_HOME", None)
    environment.update(env or {})
    with open(log, "w") as out:
        return subprocess.Popen(["bash", "-c", function + "\n" + command], cwd=SOURCE, env=environment,
                                stdout=out, stderr=subprocess.STDOUT)


def wait_for(condition, limit):
    end = time.time() + limit
    while time.time() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return condition()


def end_processes(*processes):
    """Ends those of the processes (None is passed over) that still run: terminated, killed when
    they outlast 10 s."""
    for p in processes:
        if p and p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()


def start_pulse(work):
    """A PulseAudio server of the test's own whose default sink is a null sink: its process and its
    address, for PULSE_SERVER."""
    folder = os.path.join(work, "pulse")
    os.makedirs(folder, exist_ok=True)
    socket = os.path.join(folder, "native")
    config = os.path.join(folder, "default.pa")
    with open(config, "w") as f:
        f.write("load-module module-null-sink sink_name=oblanto_test\n"
                "load-module module-native-protocol-unix socket=%s auth-anonymous=1\n"
                "set-default-sink oblanto_test\n" % socket)
    env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder)
    server = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                               "--use-pid-file=no", "--log-target=stderr", "--log-level=error", "-F", config],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    address = "unix:" + socket
    if not wait_for(lambda: "oblanto_test" in subprocess.run(["pactl", "-s", address, "info"], capture_output=True,
                                                              text=True).stdout, 30):
        server.kill()
        fail("the test's PulseAudio server did not start")
    return server, address


def veth_pair(first, second):
    """A veth pair with one end in each of two namespaces (a process id or a namespace's name);
    returns the ends' names. The pair is named after this test's process, with a number after it
    when a run killed before its clean-up left a pair of that name; a pair whose ends cannot be
    moved is removed again, so that it does not stay behind for a later run."""
    base = "obl%d" % (os.getpid() % 10000)
    for attempt in range(20):
        stem = base if attempt == 0 else "%sx%d" % (base, attempt)
        a, b = stem + "a", stem + "b"
        added = subprocess.run(["ip", "link", "add", a, "type", "veth", "peer", "name", b],
                               capture_output=True, text=True)
        if added.returncode == 0:
            break
        if "File exists" not in added.stderr:
            raise RuntimeError("no veth pair: " + added.stderr.strip())
    else:
        raise RuntimeError("no free veth pair name after %s" % base)
    try:
        subprocess.run(["ip", "link", "set", a, "netns", str(first)], check=True)
        subprocess.run(["ip", "link", "set", b, "netns", str(second)], check=True)
    except subprocess.CalledProcessError:
        # Whichever end is still here takes its peer with it.
        for end in (b, a):
            subprocess.run(["ip", "link", "del", end], capture_output=True)
        raise
    return a, b


def start_s3rver(folder, address="127.0.0.1", prefix=(), bucket="content"):
    """s3rver on `address` (in a network namespace when `prefix` is `ip netns exec <name>`), with
    one bucket; its process and its endpoint on that address."""
    tools = os.environ.get("OBLANTO_TOOLS_DIR") or os.path.join(os.environ.get("HOME", "/root"), ".cache/oblanto-test-tools")
    program = os.path.join(tools, "node_modules", ".bin", "s3rver")
    if not os.path.exists(program):
        subprocess.run([os.path.join(SOURCE, "scripts", "install-test-tools")], check=False)
    env = dict(os.environ, NODE_OPTIONS="--openssl-legacy-provider")
    process = subprocess.Popen(list(prefix) + [program, "-d", folder, "-a", address, "-p", "0", "--no-vhost-buckets",
                                               "--configure-bucket", bucket], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    output, end = b"", time.time() + 20
    while time.time() < end and process.poll() is None:
        ready, _, _ = select.select([process.stdout], [], [], 0.2)
        if ready:
            output += os.read(process.stdout.fileno(), 4096)
            match = re.search(rb"listening on [0-9.]+:(\d+)", output)
            if match:
                return process, "http://%s:%s" % (address, match.group(1).decode())
    process.kill()
    fail("s3rver did not start: %r" % output[-500:])


def put_object(endpoint, key, path):
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    r = subprocess.run(["curl", "-sSf", "-X", "PUT", "--aws-sigv4", "aws:amz:eu-central-1:s3", "--user", "S3RVER:S3RVER",
                        "-H", "x-amz-content-sha256: " + digest, "--data-binary", "@" + path,
                        "%s/content/%s" % (endpoint, key)], capture_output=True)
    if r.returncode != 0:
        fail("could not put %s: %s" % (key, r.stderr.decode()))


def write_json(path, value):
    """Replaces the file whole, so a reader never sees half of it."""
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(value, f)
    os.rename(path + ".tmp", path)


class FakeServer:
    """The fake management server on loopback, with its script, its request log and its key."""

    def __init__(self, folder, script=None, prefix=()):
        os.makedirs(folder, exist_ok=True)
        self.folder = folder
        self.script_path = os.path.join(folder, "script.json")
        self.log = os.path.join(folder, "requests.jsonl")
        self.set_script(script or {})
        port_file = os.path.join(folder, "port")
        self.process = subprocess.Popen(
            list(prefix) + ["/usr/bin/python3", os.path.join(SOURCE, "tests", "server", "fake_management_server.py"),
             "--port-file", port_file, "--script", self.script_path, "--log", self.log,
             "--key", os.path.join(folder, "server.pem")], stdout=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(port_file), 30):
            fail("the fake server did not start")
        with open(port_file, encoding="utf-8") as f:
            self.port = int(f.read())
        self.url = "http://127.0.0.1:%d" % self.port

    def set_script(self, script):
        write_json(self.script_path, script)

    def requests(self):
        out = []
        if os.path.exists(self.log):
            with open(self.log, encoding="utf-8") as f:
                for line in f:
                    try:
                        out.append(json.loads(line))
                    except ValueError:
                        pass  # a line being written
        return out

    def beats(self):
        return [r for r in self.requests() if r.get("path") == "/1.0/heartbeat" and r.get("heartbeat")]

    def reported(self, uuid):
        state = None
        for beat in self.beats():
            state = (beat["heartbeat"].get("tasks") or {}).get(uuid, state)
        return state

    def stop(self):
        self.process.terminate()
        self.process.wait()


ANSWER_OPTIONS = ("mode", "delay", "delay_when_reported", "error", "public_key")


def answer(tasks=None, **fields):
    """One signed answer of the server: a registered player, every second a heartbeat. Fields
    named in ANSWER_OPTIONS shape the answer (see the fake server), the others go into the payload."""
    body = {"registration_status": 1, "heartbeat_frequency": 1, "contentgroups": [], "tasks": tasks or []}
    out = {}
    for key, value in fields.items():
        if key in ANSWER_OPTIONS:
            out[key] = value
        else:
            body[key] = value
    out["payload"] = body
    return out


class Player:
    """The player program on a home of its own: the fixed test key, a managed configuration and
    the settings that point it at a server (none without a server URL), optionally in a network
    namespace."""

    def __init__(self, binary, work, server_url, managed=None, extra_env=None, netns=None, settings=None):
        self.binary = binary
        self.home = os.path.join(work, "home")
        self.work = work
        keys = os.path.join(self.home, "config", "keys")
        os.makedirs(keys, exist_ok=True)
        shutil.copy(os.path.join(SOURCE, "tests", "fixtures", "heartbeat", "player_test_key.pem"),
                    os.path.join(keys, "HeartBeat.key"))
        os.chmod(os.path.join(keys, "HeartBeat.key"), 0o600)
        self.managed = os.path.join(work, "managed.json")
        write_json(self.managed, dict({"MDMSerial": "FAULTS-E2E"}, **(managed or {})))
        os.chmod(self.managed, 0o600)
        initial = {"serverHost": server_url, "RegisteredBefore": True, "playerisRegistered": True} if server_url else {}
        initial.update(settings or {})
        write_json(self.settings_file(), initial)
        self.netns = netns
        self.env = dict(os.environ, OBLANTO_HOME=self.home, OBLANTO_MANAGED_CONFIG=self.managed, QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=os.path.join(work, "run"))
        self.env.update(extra_env or {})
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.stderr = os.path.join(work, "stderr")
        self.process = None

    def settings_file(self):
        return os.path.join(self.home, "config", "settings.json")

    def settings(self):
        try:
            with open(self.settings_file(), encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def log_text(self):
        folder = os.path.join(self.home, "state", "Logs")
        text = ""
        if os.path.isdir(folder):
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    text += f.read()
        return text

    def start(self):
        # In a network namespace the player is still the process started: ip execs it.
        command = (["ip", "netns", "exec", self.netns] if self.netns else []) + [self.binary]
        self.process = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=open(self.stderr, "ab"))

    def kill(self):
        if self.process:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
            self.process = None

    def stop(self, limit=30):
        if not self.process:
            return 0
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            fail("the player did not end within %d s of SIGTERM" % limit, self.stderr)
        self.process = None
        return status
