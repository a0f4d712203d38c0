"""Starting and stopping `qor --serve` for the component tests: a private TMPDIR (so that no
WORK is left unnoticed), the address and token file it announces, clients that say the hello
with that token, the logs of its connections, and the check that after SIGTERM it exits 0 with
no worker, no WORK and no token file left; the reply of a Get service as the document a Set
service takes; and the directory a test's programs run in."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree


class Server:
    def __init__(self, qor, args, env=None, cwd=None):
        self.tmp = tempfile.mkdtemp(prefix="velmora-serve-")
        self.logs = os.path.join(self.tmp, "logs")
        os.mkdir(self.logs)
        self.work_root = os.path.join(self.tmp, "tmp")
        os.mkdir(self.work_root)
        environment = dict(os.environ, TMPDIR=self.work_root)
        environment.update(env or {})
        if "--token-file" not in args and "--no-token" not in args:
            args = ["--token-file", os.path.join(self.tmp, "serve.token")] + args
        listen = [] if "--no-token" in args else ["--listen", "127.0.0.1:0"]
        self.process = subprocess.Popen(
            [qor, "--serve"] + listen + ["--log-dir", self.logs] + args,
            stdout=subprocess.PIPE, stderr=open(os.path.join(self.tmp, "server.err"), "w"),
            env=environment, cwd=cwd or self.tmp, text=True)
        self.lines = [self.process.stdout.readline()]
        self.address, self.token_file = read_listening_line(self.lines[0])
        if not self.address.startswith(("127.0.0.1:", "unix:")):
            raise RuntimeError("unexpected first line: %r" % self.lines[0])

    def client(self, timeout=10, address=None, **options):
        """A client of this server that says the hello with its token."""
        import velmora_client  # noqa: PLC0415 - the test puts the client's directory on the path
        return velmora_client.Client(address or self.address, timeout=timeout, token_file=self.token_file,
                                     **options)

    def errors(self):
        """What the listener wrote to standard error (its log, unless --log says otherwise)."""
        with open(os.path.join(self.tmp, "server.err"), errors="replace") as f:
            return f.read()

    def workers(self):
        """The server's worker processes (children of the listener, ended ones not yet reaped
        included). A ps that fails (a loaded machine refusing it a process) is asked again: its
        empty output is no count."""
        for _ in range(100):
            done = subprocess.run(["ps", "-o", "pid=", "--ppid", str(self.process.pid)],
                                  capture_output=True, text=True)
            if done.returncode in (0, 1):   # 1: no such process
                return [int(p) for p in done.stdout.split()]
            time.sleep(0.1)
        raise RuntimeError("ps cannot list the server's workers: %s" % done.stderr)

    def admitted_client(self, seconds=60, **options):
        """A client admitted by the server's own count of workers: while the server answers that
        it already serves its clients (a worker that ended is reaped only when the next client
        comes), the client asks again, up to `seconds`."""
        import velmora_client  # noqa: PLC0415
        end = time.time() + seconds
        while True:
            try:
                return self.client(**options)
            except velmora_client.Refused as refusal:
                if refusal.reply.code != velmora_client.SERVER_BUSY or time.time() > end:
                    raise
                time.sleep(0.05)

    def work_directories(self):
        return [n for n in os.listdir(self.work_root) if "work" in n.lower()]

    def log_texts(self):
        texts = []
        for name in sorted(os.listdir(self.logs)):
            with open(os.path.join(self.logs, name), errors="replace") as f:
                texts.append(f.read())
        return texts

    def stop(self):
        """SIGTERM: the server must exit 0 and leave no worker and no WORK."""
        workers = self.workers()
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=20)
        problems = []
        if code != 0:
            problems.append("server exit code %d" % code)
        for pid in workers:
            if os.path.exists("/proc/%d" % pid):
                try:
                    with open("/proc/%d/stat" % pid) as f:
                        if f.read().split()[2] != "Z":
                            problems.append("worker %d still runs" % pid)
                except OSError:
                    pass
        if self.work_directories():
            problems.append("WORK left: %s" % self.work_directories())
        if self.token_file and os.path.exists(self.token_file):
            problems.append("the token file %s is left" % self.token_file)
        with open(os.path.join(self.tmp, "server.err"), errors="replace") as f:
            errors = f.read()
        if "Sanitizer" in errors or "runtime error:" in errors:
            problems.append("a sanitizer reported:\n" + errors[:4000])
        return problems


def read_listening_line(line):
    """(address, token file) of a "listening on ADDRESS (token file PATH)" line; the token file
    is None when the server runs without a token."""
    words = line.rstrip("\n").split(" ", 3)
    if len(words) < 3 or words[:2] != ["listening", "on"]:
        raise RuntimeError("unexpected line: %r" % line)
    rest = words[3] if len(words) > 3 else ""
    marker = "(token file "
    token_file = rest[len(marker):-1] if rest.startswith(marker) and rest.endswith(")") else None
    return words[2], token_file


def wait_until(condition, seconds=10.0):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


XSI = "http://www.w3.org/2001/XMLSchema-instance"


def result_list(reply):
    """The result items of a reply as a document a Set service takes."""
    root = ElementTree.fromstring(reply.data)
    items = [child for child in root if child.get("n") not in ("status", "message")]
    if len(items) == 1 and items[0].tag == "L" and items[0].get("n") is None:
        items = list(items[0])
    document = ElementTree.Element("L")
    document.extend(items)
    text = ElementTree.tostring(document, encoding="unicode")
    if "xmlns:xsi" not in text.split(">", 1)[0]:
        text = '<L xmlns:xsi="%s"' % XSI + text[2:]
    return text


def run_directory(prefix):
    """A new directory for a test's programs, with its data/scratch, and the environment they run
    in: a QORUSER of its own, and neither the sample library nor an installation root from the
    caller's environment. Answers (directory, environment)."""
    directory = tempfile.mkdtemp(prefix=prefix)
    os.makedirs(os.path.join(directory, "data", "scratch"))
    environment = dict(os.environ, QORUSER=os.path.join(directory, "qoruser"))
    for variable in ("RISKSAMP", "QORROOT"):
        environment.pop(variable, None)
    return directory, environment


def fail(message):
    sys.stderr.write("FAIL: %s\n" % message)
    sys.exit(1)
