"""The component server end to end with the echo services: every method over TCP and the Unix
socket answers exactly the document its arguments ask for; hostile clients, a table of them,
each get a refusal or a closed connection while the server goes on; the trace and the monitor
show in the connection's log; SIGTERM ends the server with no worker and no WORK left. Then who
is admitted: the token file's places, mode and removal; first frames that are not a good hello,
a slow hello and 200 silent connections, each refused "not authenticated" with no worker while
others are served; and, as root, another user's attempts against a server of the real services.

usage: server_checks.py QOR CLIENT_DIR"""
import os
import socket
import struct
import sys
import re
import select
import shutil
import subprocess
import tempfile
import threading
import time

qor, client_dir = sys.argv[1], sys.argv[2]
sys.path.insert(0, client_dir)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velmora_client as vc  # noqa: E402
from server_harness import Server, fail, read_listening_line, wait_until  # noqa: E402


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def echo_document(name, args):
    items = "".join('<S n="arg">%s</S>' % escape(a) for a in args)
    return ('<?xml version="1.0" encoding="UTF-8"?><L><N n="status">0</N><S n="message">%s</S>%s</L>'
            % (name, items)).encode()


NOT_IMPLEMENTED = {"BrowseModel", "CheckArraysElements", "CheckPath", "CheckTtypeForChild",
                   "CheckVarForTtypeUse", "ConvertReportList", "CopyProject", "CreateIniMetabase"}


def every_method(client):
    for name, (slot, params) in sorted(vc.METHODS.items(), key=lambda m: m[1][0]):
        if slot < 2:
            continue
        args, expected = [], []
        for i, (kind, _) in enumerate(params):
            if kind == "int32":
                args.append(-1 - i)
                expected.append("i:%d" % (-1 - i))
            else:
                text = "%s.%d <&> é" % (name, i)
                args.append(text)
                expected.append("s:" + text)
        reply = client.call(name, *args, check=False)
        if name in NOT_IMPLEMENTED:
            if reply.code != 3 or reply.data is not None:
                fail("%s answered %r, not 3 without reply" % (name, reply))
            continue
        if reply.code != 0 or reply.data != echo_document(name, expected):
            fail("%s answered %r %r" % (name, reply, reply.data))
        if reply.status != 0 or reply.message != name:
            fail("%s's document reads status %r message %r" % (name, reply.status, reply.message))


# The Unix socket goes in a private directory.
import tempfile  # noqa: E402
socket_dir = tempfile.mkdtemp(prefix="velmora-sock-")
socket_path = os.path.join(socket_dir, "risk.sock")
server = Server(qor, ["--listen", "unix:" + socket_path, "--max-clients", "3", "--max-request", "65536",
                      "--frame-timeout", "300", "--trace", "2", "--monitor"],
                env={"QOR_COMPONENT_ECHO_SERVICES": "1"})
try:
    if oct(os.stat(socket_path).st_mode & 0o777) != "0o600":
        fail("the socket's mode is %s" % oct(os.stat(socket_path).st_mode & 0o777))

    # Every method, both transports.
    for address in (server.address, "unix:" + socket_path):
        with server.client(address=address) as c:
            every_method(c)

    with server.client() as c:
        baseline = c.call("GetEnvNameList")
    if baseline.code != 0:
        fail("GetEnvNameList answered %r" % baseline)

    # The client as a command line.
    import subprocess  # noqa: E402
    done = subprocess.run([sys.executable, "-m", "velmora_client", "--connect", server.address,
                           "--token-file", server.token_file, "call",
                           "SetCurrencyDisplay", "currencyCode=USD", "displayFlag=-1"],
                          capture_output=True, text=True, env=dict(os.environ, PYTHONPATH=client_dir))
    if done.returncode != 0 or done.stdout.rstrip("\n").encode() != echo_document("SetCurrencyDisplay", ["s:USD", "i:-1"]):
        fail("the command line answered %d: %r %r" % (done.returncode, done.stdout, done.stderr))

    # A wrong token on the command line is said in one line and ends with code 2, no traceback.
    wrong_token = os.path.join(tempfile.mkdtemp(prefix="velmora-wrong-"), "wrong.token")
    with open(wrong_token, "w") as f:
        f.write("0" * 64 + "\n")
    done = subprocess.run([sys.executable, "-m", "velmora_client", "--connect", server.address,
                           "--token-file", wrong_token, "call", "GetEnvNameList"],
                          capture_output=True, text=True, env=dict(os.environ, PYTHONPATH=client_dir))
    if done.returncode != 2 or done.stderr != "velmora_client: not authenticated: wrong token\n":
        fail("the command line with a wrong token answered %d: %r %r" % (done.returncode, done.stdout, done.stderr))

    def refused(reply, code):
        return reply.code == code and reply.reason

    def closed_after(client):
        try:
            client.sock.settimeout(5)
            while client.sock.recv(4096):
                pass
            return True
        except (ConnectionError, OSError):
            return True
        except socket.timeout:
            return False

    def frame_then_close(frame):
        def case(c):
            c.send_raw(frame)
            reply = c.read_reply()
            return refused(reply, vc.BAD_FRAME) and closed_after(c)
        return case

    def bad_request(method, values, expected_kind=0):
        def case(c):
            reply = c.request(method, values, expected_kind)
            # The connection stays: the next call is served.
            return refused(reply, vc.BAD_REQUEST) and c.call("GetEnvNameList").data == baseline.data
        return case

    def raw_bad_request(frame):
        def case(c):
            c.send_raw(frame)
            return refused(c.read_reply(), vc.BAD_REQUEST) and c.call("GetEnvNameList").data == baseline.data
        return case

    def truncated_then_close(c):
        c.send_raw(struct.pack("<I", 100) + b"\x01\x00")
        c.close()
        return True

    def half_frame_then_silence(c):
        c.send_raw(struct.pack("<I", 100) + b"\x01\x00\x00")
        reply = c.read_reply()   # the frame time limit passes
        return refused(reply, vc.BAD_FRAME) and closed_after(c)

    def random_bytes(c):
        c.send_raw(os.urandom(4096))
        try:
            reply = c.read_reply()
        except (ConnectionError, OSError):
            return True
        return reply.code in (vc.BAD_FRAME, vc.BAD_REQUEST)

    def release_below_own_count(c):
        return refused(c.release(), vc.BAD_REQUEST) and c.add_ref().count == 2 and c.release().count == 1 \
            and refused(c.release(), vc.BAD_REQUEST)

    def hang_up_during_a_call(c):
        # The call lasts a minute; the worker must end within its grace time once the client goes.
        c.send_raw(vc.encode_request(vc.METHODS["RunProject"][0] + 2, [(1, "sleep:60000"), (1, "<L/>")]))
        time.sleep(0.3)
        if len(server.workers()) != 1:
            return False
        started = time.time()
        c.close()
        ended = wait_until(lambda: len(server.workers()) == 0, 15)
        return ended and time.time() - started < 10

    def methods_interface(c):
        reply = c.request(3, [])
        return reply.code == 0 and reply.data is None

    good_head = struct.pack("<BhhhH", 1, 0, vc.METHODS["GetEnvNameList"][0] + 2, 0, 0)
    open_env = vc.METHODS["OpenEnvironment"][0] + 2
    cases = [
        ("length 0xFFFFFFFF", frame_then_close(struct.pack("<I", 0xFFFFFFFF))),
        ("length over the limit", frame_then_close(struct.pack("<I", 65537) + b"\x00" * 16)),
        ("length 0", frame_then_close(struct.pack("<I", 0))),
        ("truncated body then close", truncated_then_close),
        ("method 2 (SetParent)", bad_request(2, [(1, "x")])),
        ("method 158", bad_request(158, [])),
        ("method -1", bad_request(-1, [])),
        ("interface 1", raw_bad_request(struct.pack("<I", len(good_head)) +
                                        struct.pack("<BhhhH", 1, 1, 9, 0, 0))),
        ("version 2", raw_bad_request(struct.pack("<I", len(good_head)) + struct.pack("<BhhhH", 2, 0, 9, 0, 0))),
        ("wrong arity", bad_request(open_env, [])),
        ("an integer for a string", bad_request(open_env, [(2, 7)])),
        ("a string for an integer", bad_request(vc.METHODS["SetCurrencyDisplay"][0] + 2, [(1, "USD"), (1, "-1")])),
        ("NUL in a string", bad_request(open_env, [(1, "DE\x00SK")])),
        ("trailing bytes", frame_then_close(struct.pack("<I", len(good_head) + 3) + good_head + b"abc")),
        ("unknown value tag", frame_then_close(struct.pack("<I", len(good_head) + 5) +
                                               struct.pack("<BhhhH", 1, 0, open_env, 0, 1) + b"\x09abcd")),
        ("4 KiB of random bytes", random_bytes),
        ("half a frame then silence", half_frame_then_silence),
        ("Release below the connection's own count", release_below_own_count),
        ("GetMethodsInterface over the wire", methods_interface),
        ("hang-up during RunProject", hang_up_during_a_call),
    ]
    for what, case in cases:
        with server.admitted_client() as c:
            if not case(c):
                fail("hostile case: %s" % what)
        # The server allows 3 clients here: the hostile client's worker is let go first.
        if not wait_until(lambda: len(server.workers()) == 0):
            fail("after %s its worker did not end" % what)
        with server.admitted_client() as fresh:
            answer = fresh.call("GetEnvNameList")
            if answer.data != baseline.data:
                fail("after %s a fresh client is not served: %r %r" % (what, answer, answer.data))
        # The fresh client's worker ends too before the next case counts workers (a worker of the
        # address sanitizer's build takes a while to exit on a loaded machine).
        if not wait_until(lambda: len(server.workers()) == 0):
            fail("after %s the fresh client's worker did not end" % what)

    # Over --max-clients: the fourth connection is refused while three are open.
    if not wait_until(lambda: len(server.workers()) == 0):
        fail("workers did not end: %s" % server.workers())
    held = [server.admitted_client() for _ in range(3)]
    for h in held:
        h.call("GetEnvNameList")
    try:
        server.client().close()
        fail("a fourth client was not refused")
    except vc.Refused as refusal:
        if refusal.reply.code != vc.SERVER_BUSY:
            fail("a fourth client was refused with %r" % refusal.reply)
    for h in held:
        h.close()
    if not wait_until(lambda: len(server.workers()) == 0):
        fail("workers did not end: %s" % server.workers())

    # Eight clients at once, each in its own worker: every reply echoes its own client's
    # arguments, and each connection's log shows its own session only.
    errors = []

    def one_client(crowd, n):
        try:
            with crowd.client(timeout=30) as c:
                for i in range(40):
                    text = "client%d-call%d" % (n, i)
                    reply = c.call("OpenEnvironment", EnvironmentName=text)
                    if reply.data != echo_document("OpenEnvironment", ["s:" + text]):
                        errors.append("client %d got %r" % (n, reply.data))
                        return
        except Exception as e:  # noqa: BLE001
            errors.append("client %d: %s" % (n, e))

    crowd = Server(qor, ["--max-clients", "8", "--trace", "1"], env={"QOR_COMPONENT_ECHO_SERVICES": "1"})
    try:
        threads = [threading.Thread(target=one_client, args=(crowd, n)) for n in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        wait_until(lambda: len(crowd.workers()) == 0)
    finally:
        crowd_problems = crowd.stop()
    if errors:
        fail("; ".join(errors[:5]))
    if crowd_problems:
        fail("; ".join(crowd_problems))
    logs = crowd.log_texts()
    if len(logs) != 8:
        fail("%d connection logs, not 8" % len(logs))
    for text in logs:
        sessions = set(re.findall(r"EnvironmentName=client(\d+)-", text))
        if len(sessions) != 1:
            fail("a connection's log shows the sessions %s" % sorted(sessions))

    # Trace and monitor: one OpenEnvironment call.
    for name in os.listdir(server.logs):
        os.unlink(os.path.join(server.logs, name))
    with server.client() as c:
        c.call("OpenEnvironment", EnvironmentName="DESK")
    wait_until(lambda: len(server.workers()) == 0)
    log = "\n".join(server.log_texts())
    for expected in ("UVQ ENTRY RiskU_MAIN() : monitor={",
                     "}->Risk::OpenEnvironment():  EnvironmentName=DESK ",
                     "UVQ RETURN 0={compRef:",
                     "Risk::OpenEnvironment 1 "):
        if expected not in log:
            fail("the log lacks %r:\n%s" % (expected, log))

    # Only loopback addresses and Unix sockets are served.
    import subprocess  # noqa: E402
    for address in ("0.0.0.0:0", "10.1.2.3:0", "localhost:0", "[::1]:0"):
        done = subprocess.run([qor, "--serve", "--listen", address], capture_output=True, text=True, timeout=30)
        if done.returncode != 2 or done.stdout:
            fail("--listen %s answered %d %r" % (address, done.returncode, done.stdout))

    # A session's start-up program runs in its worker, and an idle connection ends.
    init = os.path.join(socket_dir, "init.qor")
    with open(init, "w") as f:
        f.write("libname sessinit '%s';\n" % socket_dir)
    timed = Server(qor, ["--session-init", init, "--idle-timeout", "300"], env={"QOR_COMPONENT_ECHO_SERVICES": "1"})
    try:
        with timed.client() as c:
            c.call("GetEnvNameList")
            time.sleep(1.0)
            try:
                c.call("GetEnvNameList")
                fail("an idle connection was still served")
            except (ConnectionError, OSError):
                pass
        wait_until(lambda: len(timed.workers()) == 0)
        if not any("SESSINIT" in text.upper() for text in timed.log_texts()):
            fail("the session's start-up program did not run: %r" % timed.log_texts())
    finally:
        timed_problems = timed.stop()
    if timed_problems:
        fail("; ".join(timed_problems))
finally:
    problems = server.stop()
if problems:
    fail("; ".join(problems))
if os.path.exists(socket_path):
    fail("the socket file is left")

# ---- Who is admitted: the token file, the hello, the peer's user ---------------------------------
ECHO = {"QOR_COMPONENT_ECHO_SERVICES": "1"}
HELLO_TIMEOUT_MS = 1000


def encode_hello(token):
    return vc.encode_request(vc.HELLO, [(vc.TAG_STRING, token)])


def refusal(client):
    """The reason of the "not authenticated" answer, once the server has closed; else None."""
    try:
        reply = client.read_reply()
    except (ConnectionError, OSError):
        return None
    if reply.code != vc.NOT_AUTHENTICATED or not closed_after(client):
        return None
    return reply.reason


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def start_listening(arguments, env):
    """Starts qor --serve as it is given (no token file chosen for it): the process and its first line."""
    process = subprocess.Popen([qor, "--serve"] + arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=dict(os.environ, **env), text=True)
    return process, process.stdout.readline()


def stop_listening(process):
    process.terminate()
    process.wait(timeout=20)


# Where the token file goes by default, its mode and contents; it is removed at a clean end.
places = tempfile.mkdtemp(prefix="velmora-token-")
runtime_dir, home = os.path.join(places, "run"), os.path.join(places, "home")
os.mkdir(runtime_dir)
os.mkdir(home)
for env, where in (({"XDG_RUNTIME_DIR": runtime_dir, "HOME": home}, runtime_dir + "/velmora/serve-%s.token"),
                   ({"XDG_RUNTIME_DIR": "", "HOME": home}, home + "/.cache/qor/serve-%s.token"),
                   ({"HOME": home}, "beside the socket")):
    arguments = ["--listen", "127.0.0.1:0"]
    if where == "beside the socket":
        arguments = ["--listen", "unix:" + os.path.join(places, "s.sock")] + arguments
    process, line = start_listening(arguments, env)
    try:
        address, path = read_listening_line(line)
        expected = os.path.join(places, "s.sock.token") if where == "beside the socket" \
            else where % address.rpartition(":")[2]
        if path != expected:
            fail("the token file is %r, not %r" % (path, expected))
        with open(path) as f:
            token = f.read()
        mode = os.stat(path).st_mode & 0o777
        if mode != 0o600 or not re.fullmatch(r"[0-9a-f]{64}\n", token) or token.strip() in line:
            fail("the token file %s: mode %o, %r" % (path, mode, token))
        if os.stat(os.path.dirname(path)).st_mode & 0o077 and where != "beside the socket":
            fail("the token's directory %s is open to others" % os.path.dirname(path))
    finally:
        stop_listening(process)
    if os.path.exists(path):
        fail("the token file %s is left after a clean end" % path)

# A default place already there that is not the user's own (others may write in it, or another user
# owns it) is passed over, as the methods cache passes such a directory over: whoever may write
# there could take the token file's name or replace the file. The next place serves; with none
# left, the server refuses to start and says why.
shared = os.path.join(places, "shared")
os.makedirs(os.path.join(shared, "velmora"))
os.chmod(os.path.join(shared, "velmora"), 0o1777)
foreign = os.path.join(places, "foreign")
os.makedirs(os.path.join(foreign, "velmora"))
if os.geteuid() == 0:
    os.chown(os.path.join(foreign, "velmora"), 65534, 65534)
refusals = [(shared, "others than its owner may write in it")]
if os.geteuid() == 0:
    refusals.append((foreign, "owned by another user"))
for runtime, reason in refusals:
    process, line = start_listening(["--listen", "127.0.0.1:0"], {"XDG_RUNTIME_DIR": runtime, "HOME": home})
    try:
        address, path = read_listening_line(line)
        if path != home + "/.cache/qor/serve-%s.token" % address.rpartition(":")[2]:
            fail("with %s/velmora open to others the token file is %r" % (runtime, path))
    finally:
        stop_listening(process)
    done = subprocess.run([qor, "--serve", "--listen", "127.0.0.1:0"], capture_output=True, text=True, timeout=30,
                          env=dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=""))
    if done.returncode != 2 or reason not in done.stderr or os.listdir(os.path.join(runtime, "velmora")):
        fail("with %s/velmora not the user's own and no HOME: %d %r" % (runtime, done.returncode, done.stderr))

# A token file named by --token-file goes only into a directory of the user's own, checked as the
# default places are: in one others may write in (0777, 1777) or another user owns, the server
# refuses to start, naming the directory, and writes nothing there.
open_dirs = []
for mode in (0o777, 0o1777):
    directory = os.path.join(places, "open-%o" % mode)
    os.mkdir(directory)
    os.chmod(directory, mode)
    open_dirs.append((directory, "others than its owner may write in it"))
if os.geteuid() == 0:
    directory = os.path.join(places, "owned-by-another")
    os.mkdir(directory, 0o700)
    os.chown(directory, 65534, 65534)
    open_dirs.append((directory, "it is owned by another user"))
for directory, reason in open_dirs:
    try:
        done = subprocess.run([qor, "--serve", "--listen", "127.0.0.1:0", "--token-file",
                               os.path.join(directory, "tok")], capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        fail("--token-file in %s: the server started and wrote %r" % (directory, os.listdir(directory)))
    if done.returncode != 2 or done.stdout or "directory %s is not used: %s" % (directory, reason) not in done.stderr \
            or os.listdir(directory):
        fail("--token-file in %s answered %d %r %r, left %r" % (directory, done.returncode, done.stdout, done.stderr,
                                                                 os.listdir(directory)))

# A token file already there is never replaced; --no-token is refused for TCP.
taken = os.path.join(places, "taken.token")
with open(taken, "w") as f:
    f.write("someone else's\n")
for arguments, expected in ((["--listen", "127.0.0.1:0", "--token-file", taken], "exists already"),
                            (["--listen", "127.0.0.1:0", "--no-token"], "Unix-socket listeners only"),
                            (["--listen", "unix:" + os.path.join(places, "n.sock"), "--listen", "127.0.0.1:0",
                              "--no-token"], "Unix-socket listeners only")):
    done = subprocess.run([qor, "--serve"] + arguments, capture_output=True, text=True, timeout=30)
    if done.returncode != 2 or done.stdout or expected not in done.stderr:
        fail("qor --serve %s answered %d %r %r" % (" ".join(arguments), done.returncode, done.stdout, done.stderr))
with open(taken) as f:
    if f.read() != "someone else's\n":
        fail("a token file already there was changed")

# --no-token on a Unix socket: the hello need not carry the token; the peer is the server's user.
bare = Server(qor, ["--no-token", "--listen", "unix:" + os.path.join(places, "bare.sock")], env=ECHO)
try:
    if bare.token_file is not None:
        fail("--no-token announced a token file: %r" % bare.lines)
    with vc.Client(bare.address, timeout=10) as c:
        if c.call("GetEnvNameList").data != baseline.data:
            fail("a client of the server without a token was not served")
finally:
    bare_problems = bare.stop()
if bare_problems:
    fail("; ".join(bare_problems))

gate = Server(qor, ["--hello-timeout", str(HELLO_TIMEOUT_MS)], env=ECHO)
try:
    with open(gate.token_file) as f:
        token = f.read().strip()

    def served_now():
        with gate.client() as c:
            return c.call("GetEnvNameList").data == baseline.data

    # First frames that are not a hello with the token: each answered "not authenticated" with its
    # reason and closed, the peer's address logged, no worker forked.
    good = encode_hello(token)
    with_junk = struct.pack("<I", len(good) - 4 + 4) + good[4:] + b"junk"
    hello_cases = [
        ("a call before the hello", vc.encode_request(vc.METHODS["GetEnvNameList"][0] + 2, []),
         "the first frame is not a hello"),
        ("a hello without a token", encode_hello(""), "the hello carries no token"),
        ("a wrong token", encode_hello("0" * 64), "wrong token"),
        ("the token less its last digit", encode_hello(token[:-1]), "wrong token"),
        ("the token in capitals", encode_hello(token.upper()) if token.upper() != token else encode_hello("x"),
         "wrong token"),
        ("the token plus trailing junk", with_junk, "the hello does not read: 4 bytes follow the last value"),
        ("a hello of 2^31 bytes", struct.pack("<I", 1 << 31) + b"\0" * 65536,
         "the first frame has 2147483648 bytes, a hello 1 to 256"),
        ("a hello of two values", vc.encode_request(vc.HELLO, [(vc.TAG_STRING, token), (vc.TAG_INT32, 1)]),
         "a hello carries one string, the token"),
        ("an HTTP request", b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "the first frame has"),
    ]
    for what, frame, reason in hello_cases:
        logs_before = len(gate.log_texts())
        with vc.Client(gate.address, timeout=10, hello=False) as c:
            port = c.sock.getsockname()[1]
            try:
                c.send_raw(frame)
            except OSError:
                pass   # refused before the whole frame went
            got = refusal(c)
        if got is None or reason not in got:
            fail("%s: answered %r, not %r" % (what, got, reason))
        logged = "from 127.0.0.1:%d: not authenticated, %s." % (port, got)
        if not wait_until(lambda: logged in " ".join(gate.errors().split()), 5):
            fail("%s: the refusal is not logged with the peer's address:\n%s" % (what, gate.errors()[-2000:]))
        if gate.workers() or len(gate.log_texts()) != logs_before:
            fail("%s: a worker was started" % what)
    if not served_now():
        fail("after the refused hellos a client with the token is not served")

    # A hello one byte per 100 ms runs out of time; others are served meanwhile.
    with vc.Client(gate.address, timeout=10, hello=False) as slow:
        started, sent, served_meanwhile = time.time(), 0, False
        for byte in good:
            try:
                slow.send_raw(bytes([byte]))
            except OSError:
                break
            sent += 1
            if sent == 3:
                served_meanwhile = served_now()
            if select.select([slow.sock], [], [], 0.1)[0]:
                break
        got = refusal(slow)
        took = time.time() - started
    if got != "no hello within %d ms" % HELLO_TIMEOUT_MS or not served_meanwhile:
        fail("a slow hello: answered %r after %.1f s, others served meanwhile: %s" % (got, took, served_meanwhile))
    # The server's clock starts at its accept, a moment before the client's own.
    if not HELLO_TIMEOUT_MS / 1000 - 0.05 <= took < HELLO_TIMEOUT_MS / 1000 + 2:
        fail("a slow hello was closed after %.2f s, not its %d ms" % (took, HELLO_TIMEOUT_MS))

    # 200 connections that say nothing cost no worker, and a client with the token is served at
    # once; they are closed once their time for the hello has passed, the oldest beyond the cap
    # of waiting ones at once.
    if not wait_until(lambda: not gate.workers()):
        fail("workers left before the silent connections: %s" % gate.workers())
    idle_kib = resident_kib(gate.process.pid)
    quiet = []
    for _ in range(3):
        started = time.time()
        served_now()
        quiet.append(time.time() - started)
    quiet_s = sorted(quiet)[1]
    logs_before = len(gate.log_texts())
    host, _, port = gate.address.rpartition(":")
    silent = []
    try:
        opened = time.time()
        for _ in range(200):
            silent.append(socket.create_connection((host, int(port)), timeout=10))
        started = time.time()
        with gate.client() as c:
            reply = c.call("GetEnvNameList")
        served_in = time.time() - started
        busy_kib = resident_kib(gate.process.pid)
        # 100 ms; on a machine so loaded that a quiet connection takes over 50 ms, twice that.
        if reply.data != baseline.data or served_in > max(0.1, 2 * quiet_s):
            fail("with 200 silent connections a client was served in %.0f ms (%.0f ms without them): %r"
                 % (served_in * 1000, quiet_s * 1000, reply))
        if busy_kib >= 2 * idle_kib:
            fail("the listener grew from %d KiB to %d KiB" % (idle_kib, busy_kib))
        print("200 silent connections: a client with the token served in %.1f ms (%.1f ms without them); the "
              "listener %d KiB, %d KiB idle" % (served_in * 1000, quiet_s * 1000, busy_kib, idle_kib))
        reasons = {}
        for sock in silent:
            sock.settimeout(max(0.1, opened + HELLO_TIMEOUT_MS / 1000 + 5 - time.time()))
            data = b""
            try:
                while True:
                    part = sock.recv(4096)
                    if not part:
                        break
                    data += part
            except OSError:
                pass
            reason = data[13:].decode(errors="replace") if len(data) >= 13 else "not closed"
            reasons[reason] = reasons.get(reason, 0) + 1
        expected = {"more than 64 connections wait for their hello", "no hello within %d ms" % HELLO_TIMEOUT_MS}
        if set(reasons) != expected or reasons["no hello within %d ms" % HELLO_TIMEOUT_MS] > 64:
            fail("the silent connections ended: %s" % reasons)
        if time.time() - opened < HELLO_TIMEOUT_MS / 1000:
            fail("silent connections were closed before their time")
    finally:
        for sock in silent:
            sock.close()
    wait_until(lambda: not gate.workers())
    if len(gate.log_texts()) != logs_before + 1:
        fail("%d workers were started for 200 silent connections and one client" % (len(gate.log_texts()) - logs_before))
    if token in gate.errors() or any(token in text for text in gate.log_texts()):
        fail("the token shows in a log")
finally:
    gate_problems = gate.stop()
if gate_problems:
    fail("; ".join(gate_problems))

# The Python client reads values and names the writer sent in base64 (bytes that are not UTF-8),
# and raises on a failed status unless asked for the reply.
document = (b'<?xml version="1.0" encoding="UTF-8"?><L xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            b'<N n="status">1</N><S n="message" encoding="base64">//4=</S>'
            b'<S n="YQFi" name-encoding="base64" encoding="base64">DQo=</S><S n="plain">text</S></L>')
decoded = vc.Reply(0, document)
if decoded.message != b"\xff\xfe" or ("a\x01b", "\r\n") not in decoded.items or ("plain", "text") not in decoded.items:
    fail("base64 items read as %r %r" % (decoded.message, decoded.items))
if not decoded.failed:
    fail("a reply of status 1 does not read as failed")


def security_table():
    """Another user (uid 65534 by setpriv) against a server of the real services with a Unix socket
    and TCP: over TCP without the token, with a wrong token, with the token file it cannot read,
    and over the Unix socket, reachable or not: each refused, no worker started, nothing written.
    The server's own user with the token is served, and the same call writes."""
    setpriv = shutil.which("setpriv")
    if not setpriv or os.geteuid() != 0:
        print("skipped: the other user's security table needs %s" % ("setpriv" if not setpriv else "root"))
        return
    as_nobody = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]
    # A Python the other user can run (one under root's home is not).
    python = next((p for p in (sys.executable, "/usr/bin/python3") if p and subprocess.run(
        as_nobody + [p, "-c", "pass"], capture_output=True).returncode == 0), None)
    if python is None:
        print("skipped: the other user's security table finds no Python that user can run")
        return
    home = tempfile.mkdtemp(prefix="velmora-security-")
    os.chmod(home, 0o711)   # the other user may pass through, not list or write
    target = os.path.join(home, "target")
    os.mkdir(target)
    os.chmod(target, 0o777)   # what a refused client wrote would show here
    clients = os.path.join(home, "clients")
    os.mkdir(clients)
    for name in ("velmora_client.py", "velmora_methods.py"):
        shutil.copy(os.path.join(client_dir, name), clients)
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "other_user_client.py"), clients)
    os.chmod(clients, 0o755)
    socket_file = os.path.join(home, "risk.sock")
    secure = Server(qor, ["--listen", "unix:" + socket_file, "--token-file", socket_file + ".token"], cwd=home)
    try:
        def as_other_user(address, way):
            done = subprocess.run(as_nobody + [python, os.path.join(clients, "other_user_client.py"), clients,
                                               address, way, target, secure.token_file],
                                  capture_output=True, text=True, timeout=60,
                                  env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
            return (done.stdout + done.stderr).strip()

        table = [
            ("TCP without the token", secure.address, "no-token", "refused: the hello carries no token"),
            ("TCP with a wrong token", secure.address, "wrong-token", "refused: wrong token"),
            ("TCP with the token file it cannot read", secure.address, "token-file", "cannot: [Errno 13]"),
            ("the Unix socket (mode 0600)", "unix:" + socket_file, "unix", "cannot: [Errno 13]"),
        ]
        for what, address, way, expected in table + [(None, None, None, None)]:
            if what is None:
                # The socket opened to everyone: the peer's user is still checked.
                os.chmod(socket_file, 0o666)
                what, address, way = "the Unix socket opened to others", "unix:" + socket_file, "unix"
                expected = "refused: the peer's user 65534 is not the server's user"
            workers_before, logs_before = secure.workers(), len(secure.log_texts())
            said = as_other_user(address, way)
            if not said.startswith(expected):
                fail("another user, %s: %r, not %r" % (what, said, expected))
            if secure.workers() != workers_before or len(secure.log_texts()) != logs_before:
                fail("another user, %s: a worker was started" % what)
            if os.listdir(target):
                fail("another user, %s: wrote %s" % (what, os.listdir(target)))
        if "from unix:%s (process" % socket_file not in secure.errors():
            fail("the refused Unix peer is not logged:\n%s" % secure.errors()[-2000:])

        # The server's own user with the token is served, and the same call writes.
        with secure.client() as own:
            name = os.path.join(target, "own")
            own.call("NewEnvironment", inputXML='<L xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
                     '<S n="NAME">%s</S></L>' % name, check=False)
            own.call("SaveEnvironmentAs", EnvironmentName=name, check=False)
        if not os.listdir(target):
            fail("the server's own user wrote nothing with the same calls")
    finally:
        problems = secure.stop()
    if problems:
        fail("; ".join(problems))

security_table()
print("server checks passed")
