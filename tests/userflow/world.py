"""What one run of the suite stands on: a display under openbox, a private Firebird server with a pristine
demo database and the users LUIS and ANA, and the program started on a fresh copy of that database."""

import os
import re
import secrets
import select
import shutil
import signal
import subprocess
import tempfile
import time

import stored
from xwin import Display, Input

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = {"Xvfb": "xvfb", "openbox": "openbox", "xdotool": "xdotool", "xclip": "xclip",
         "isql-fb": "firebird3.0-utils", "/usr/sbin/firebird": "firebird3.0-server"}
USERS = {"LUIS": "OVANTA_ADMIN", "ANA": "OVANTA_USUARIO"}
# The keysyms (lower, upper case) of the letters and signs Spanish users type, put on spare keys: ñ, á, é,
# í, ó, ú, ü, ¿, ¡, €, š, œ, “ ”, –.
SPANISH_KEYS = [(0xF1, 0xD1), (0xE1, 0xC1), (0xE9, 0xC9), (0xED, 0xCD), (0xF3, 0xD3), (0xFA, 0xDA),
                (0xFC, 0xDC), (0xBF, 0xBF), (0xA1, 0xA1), (0x20AC, 0x20AC), (0x1B9, 0x1A9), (0x13BD, 0x13BC),
                (0xAD2, 0xAD2), (0xAD3, 0xAD3), (0xAA9, 0xAA9)]


def missing_tools():
    return [f"{tool} (Debian package {package})" for tool, package in TOOLS.items()
            if not (os.path.exists(tool) if tool.startswith("/") else shutil.which(tool))]


def wait_for(condition, timeout, step=0.05):
    """condition()'s first true value within timeout seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value or None
        time.sleep(step)


class Screen:
    """Xvfb (the first free display) with openbox on it."""

    def __init__(self, width, height, folder):
        self.fbdir = os.path.join(folder, "fb")
        os.makedirs(self.fbdir, exist_ok=True)
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
                                      "-fbdir", self.fbdir, "-nolisten", "tcp", "-noreset"],
                                     pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.display = Display(self.name)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env={**os.environ, "DISPLAY": self.name},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: self.display.ids(self.display.root, "_NET_SUPPORTING_WM_CHECK"), 20):
            raise RuntimeError("openbox did not start")
        self.display.map_keys(SPANISH_KEYS)

    def screenshot(self, path):
        """The screen as an XWD file (Xvfb keeps its frame buffer in one)."""
        shutil.copyfile(os.path.join(self.fbdir, "Xvfb_screen0"), path)

    def stop(self):
        for p in (self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


class Server:
    """The suite's own Firebird server on loopback (scripts/fbserver), stopped and started at will."""

    def __init__(self):
        self.root = subprocess.run(["bash", f"{SOURCE}/scripts/fbserver", "prepare"], check=True,
                                   capture_output=True, text=True).stdout.strip()
        self.port = open(f"{self.root}/port").read().strip()
        self.password = open(f"{self.root}/password").read().strip()
        self.process = None
        self.reader = None
        self.start()

    def start(self):
        self.process = subprocess.Popen(["bash", f"{SOURCE}/scripts/fbserver", "run", self.root],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        subprocess.run(["bash", f"{SOURCE}/scripts/fbserver", "wait", self.root, str(self.process.pid)],
                       check=True, stdout=subprocess.DEVNULL)

    def kill(self):
        """The server goes away at once (kill -9), as when its machine fails."""
        self.close_reader()
        if self.process:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            self.process = None

    def stop(self):
        self.close_reader()
        if self.process:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.kill()
            self.process = None
        shutil.rmtree(self.root, ignore_errors=True)

    def connection(self, path):
        return f"127.0.0.1/{self.port}:{path}"

    def isql_args(self, path, user="SYSDBA", password=None, role=None):
        args = ["isql-fb", "-q", "-ch", "UTF8", "-user", user, "-password", password or self.password]
        return args + (["-role", role] if role else []) + [self.connection(path)]

    def isql(self, path, sql, user="SYSDBA", password=None, role=None):
        result = subprocess.run(self.isql_args(path, user, password, role), input=sql, capture_output=True,
                                text=True, env=ISQL_ENV, timeout=60)
        if result.returncode != 0 or failed(result.stderr):
            raise RuntimeError(f"isql: {result.stderr.strip()}")
        return result.stdout

    def close_reader(self):
        if self.reader:
            self.reader.close()
            self.reader = None

    def rows(self, path, select):
        """The rows of a select as tuples of texts (None for null), each column cast to text. Read through
        an isql kept open on the database: starting one costs ten times the read."""
        if not self.reader:
            self.reader = Reader(self, path)
        # Another copy of the demo: the same isql connects to it.
        connect = "" if self.reader.path == path else \
            f"connect '{self.connection(path)}' user 'SYSDBA' password '{self.password}';\n"
        self.reader.path = path
        try:
            out = self.reader.read(f"{connect}set list on;\n{select};\n")
        except RuntimeError:
            self.close_reader()
            raise
        rows, row = [], []
        for line in out.splitlines() + [""]:
            if not line.strip():
                if row:
                    rows.append(tuple(row))
                    row = []
                continue
            value = re.sub(r"^\S+\s+", "", line, count=1) if re.match(r"^\S+\s+", line) else ""
            row.append(None if value == "<null>" else value.rstrip())
        return rows[:-1]  # the marker's


ISQL_ENV = {**os.environ, "LC_ALL": "C.UTF-8"}


def failed(output):
    return "Statement failed" in output or "SQLSTATE" in output


class Reader:
    """An isql kept open on one database; each read is a transaction of its own, its end a marker row."""

    MARK = "OV_USERFLOW_END"

    def __init__(self, server, path):
        self.path = path
        self.process = subprocess.Popen(server.isql_args(path), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, env=ISQL_ENV)

    def read(self, sql, timeout=60):
        """What isql printed for the statements, the marker's row last."""
        try:
            self.process.stdin.write(f"{sql}commit;\nselect '{self.MARK}' as M from RDB$DATABASE;\ncommit;\n"
                                     .encode())
            self.process.stdin.flush()
        except OSError as e:
            raise RuntimeError(f"isql: {e}") from None
        chunks, fd = [b""], self.process.stdout.fileno()
        deadline = time.monotonic() + timeout
        # Only the end is searched for the marker: the output may be megabytes.
        while not re.search(rb"\b" + self.MARK.encode() + rb"\s*\n", chunks[-2][-64:] + chunks[-1]
                            if len(chunks) > 1 else chunks[-1]):
            left = deadline - time.monotonic()
            chunk = os.read(fd, 1 << 20) if left > 0 and select.select([fd], [], [], left)[0] else b""
            if not chunk:
                raise RuntimeError(f"isql: no answer: {b''.join(chunks).decode(errors='replace').strip()}")
            chunks.append(chunk)
        text = b"".join(chunks).decode("utf-8", "replace")
        if failed(text):
            raise RuntimeError(f"isql: {text.strip()}")
        return text

    def close(self):
        self.process.kill()
        self.process.wait()


class Demo:
    """The pristine demo database made once per run, copied for each program start."""

    def __init__(self, server, folder):
        self.server, self.folder = server, folder
        self.pristine = os.path.join(server.root, "pristine.fdb")
        env = {**os.environ, "ISC_PASSWORD": server.password}
        subprocess.run(["bash", f"{SOURCE}/scripts/create-db", server.connection(self.pristine)], env=env,
                       check=True, stdout=subprocess.DEVNULL)
        self.passwords = {user: secrets.token_hex(8) for user in USERS}
        server.isql(self.pristine, "".join(f"create or alter user {u} password '{p}';\n"
                                           for u, p in self.passwords.items()) + "commit;\n")
        self.copies = 0

    def copy(self):
        self.copies += 1
        path = os.path.join(self.server.root, f"run{self.copies}.fdb")
        shutil.copyfile(self.pristine, path)
        return path


class Program:
    """The built program started as a user does: its own HOME and configuration, trace on."""

    def __init__(self, executable, screen, server, database, user, password, folder, settings=None):
        self.screen, self.server, self.database, self.user = screen, server, database, user
        self.home = tempfile.mkdtemp(prefix="home-", dir=folder)
        data = os.path.join(self.home, ".local", "share")
        config = os.path.join(data, "ovanta")
        os.makedirs(config)
        runtime = os.path.join(self.home, "run")
        os.makedirs(runtime, mode=0o700)
        attrs = {"Conexion": server.connection(database), "Usuario": user, "Grupo": USERS[user], "Clave": password,
                 **(settings or {})}
        quoted = " ".join(f'{k}="{v}"' for k, v in attrs.items())
        with open(os.path.join(config, "ovanta.xml"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<CONFIG>\n'
                    f'  <BASE_DE_DATOS {quoted}/>\n  <DEBUG Desarrollando="S"/>\n</CONFIG>\n')
        self.trace = os.path.join(config, "ovanta.log")
        self.stderr = open(os.path.join(self.home, "stderr.txt"), "w")
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "XDG_", "ISC_"))}
        env.update(HOME=self.home, XDG_DATA_HOME=data, XDG_RUNTIME_DIR=runtime, DISPLAY=screen.name,
                   XDG_CONFIG_DIRS=os.path.join(self.home, "etc"), QT_QPA_PLATFORM="xcb", LANG="es_ES.UTF-8")
        self.process = subprocess.Popen([executable, "-d"], env=env, cwd=self.home, stdout=self.stderr,
                                        stderr=subprocess.STDOUT)
        self.display = screen.display
        self.main = wait_for(self._main_window, 60)
        if not self.main:
            raise RuntimeError(f"the program showed no main window within 60 s{self.trace_tail()}")

    def _main_window(self):
        for w in self.windows():
            if not w.is_box and w.title.startswith("Ovanta"):
                return w.wid
        return None

    def windows(self):
        return [w for w in self.display.windows() if w.pid == self.process.pid]

    def alive(self):
        return self.process.poll() is None

    def cpu_seconds(self):
        """The processor time the program used so far (user and system)."""
        fields = open(f"/proc/{self.process.pid}/stat").read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def memory_mb(self):
        """The program's resident memory."""
        status = open(f"/proc/{self.process.pid}/status").read()
        return int(re.search(r"VmRSS:\s+(\d+)", status).group(1)) / 1024

    def answers(self, timeout=2.0):
        return self.alive() and self.display.ping(self.main, timeout)

    def traced(self, text):
        """Whether the program's trace holds the text."""
        try:
            return text in open(self.trace, encoding="utf-8", errors="replace").read()
        except OSError:
            return False

    def trace_tail(self, lines=15):
        try:
            text = open(self.trace, encoding="utf-8", errors="replace").read().splitlines()
        except OSError:
            return ""
        return "\n  trace: " + "\n  trace: ".join(text[-lines:])

    def stop(self):
        if self.alive():
            self.process.kill()
        self.process.wait()
        self.stderr.close()


class Run:
    """One run: the screen, the server and the demo database, with an input and an artifact folder."""

    def __init__(self, executable, width, height, artifacts, log=print):
        problems = missing_tools()
        if problems:
            raise SystemExit("userflow: missing tools: " + ", ".join(problems) +
                             " (bash scripts/install-deps installs them)")
        if not os.access(executable, os.X_OK):
            raise SystemExit(f"userflow: no program at {executable} (build it first)")
        self.executable, self.artifacts, self.log = os.path.abspath(executable), artifacts, log
        os.makedirs(artifacts, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix="userflow-")
        self.screen = self.server = None
        self.tables = self.first_store = None  # the demo's tables and rows, read at the first start
        try:
            self.screen = Screen(width, height, self.folder)
            self.server = Server()
            self.demo = Demo(self.server, self.folder)
        except BaseException:
            self.close()
            raise
        self.input = Input(self.screen.name, lambda text: None)

    def program(self, user, settings=None, setup=""):
        """The program started on a fresh copy of the demo, after the setup statements ran on it."""
        if not self.server.process:
            self.server.start()
        database = self.demo.copy()
        if setup:
            self.server.isql(database, setup + "\ncommit;\n")
        return Program(self.executable, self.screen, self.server, database, user, self.demo.passwords[user],
                       self.folder, settings)

    def store(self, rows):
        """The rows of a program's database as it starts (rows reads a select on it). The tables and
        the rows of the first start are kept: a later one reads whole only the tables that differ."""
        if not self.tables:
            self.tables = stored.schema(rows)
        store = stored.Store(rows, self.tables, self.first_store)
        self.first_store = self.first_store or store
        return store

    def close(self):
        if self.screen:
            self.screen.stop()
        if self.server:
            self.server.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
