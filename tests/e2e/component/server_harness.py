"""Starting and stopping `qor --serve` for the component tests: a private TMPDIR (so that no
WORK is left unnoticed), the address it announces, the logs of its connections, and the check
that after SIGTERM it exits 0 with no worker and no WORK left."""
import os
import signal
import subprocess
import sys
import tempfile
import time


class Server:
    def __init__(self, qor, args, env=None, cwd=None):
        self.tmp = tempfile.mkdtemp(prefix="velmora-serve-")
        self.logs = os.path.join(self.tmp, "logs")
        os.mkdir(self.logs)
        self.work_root = os.path.join(self.tmp, "tmp")
        os.mkdir(self.work_root)
        environment = dict(os.environ, TMPDIR=self.work_root)
        environment.update(env or {})
        self.process = subprocess.Popen(
            [qor, "--serve", "--listen", "127.0.0.1:0", "--log-dir", self.logs] + args,
            stdout=subprocess.PIPE, stderr=open(os.path.join(self.tmp, "server.err"), "w"),
            env=environment, cwd=cwd or self.tmp, text=True)
        first = self.process.stdout.readline().split()
        if len(first) != 3 or first[:2] != ["listening", "on"] or not first[2].startswith("127.0.0.1:"):
            raise RuntimeError("unexpected first line: %r" % first)
        self.address = first[2]

    def workers(self):
        """The server's worker processes (children of the listener)."""
        out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(self.process.pid)],
                             capture_output=True, text=True).stdout
        return [int(p) for p in out.split()]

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
        with open(os.path.join(self.tmp, "server.err"), errors="replace") as f:
            errors = f.read()
        if "Sanitizer" in errors or "runtime error:" in errors:
            problems.append("a sanitizer reported:\n" + errors[:4000])
        return problems


def wait_until(condition, seconds=10.0):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def fail(message):
    sys.stderr.write("FAIL: %s\n" % message)
    sys.exit(1)
