"""The component server end to end with the echo services: every method over TCP and the Unix
socket answers exactly the document its arguments ask for; hostile clients, a table of them,
each get a refusal or a closed connection while the server goes on; the trace and the monitor
show in the connection's log; SIGTERM ends the server with no worker and no WORK left.

usage: server_checks.py QOR CLIENT_DIR"""
import os
import socket
import struct
import sys
import re
import threading
import time

qor, client_dir = sys.argv[1], sys.argv[2]
sys.path.insert(0, client_dir)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velmora_client as vc  # noqa: E402
from server_harness import Server, fail, wait_until  # noqa: E402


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
        reply = client.call(name, *args)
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
        with vc.Client(address, timeout=10) as c:
            every_method(c)

    with vc.Client(server.address, timeout=10) as c:
        baseline = c.call("GetEnvNameList")
    if baseline.code != 0:
        fail("GetEnvNameList answered %r" % baseline)

    # The client as a command line.
    import subprocess  # noqa: E402
    done = subprocess.run([sys.executable, "-m", "velmora_client", "--connect", server.address, "call",
                           "SetCurrencyDisplay", "currencyCode=USD", "displayFlag=-1"],
                          capture_output=True, text=True, env=dict(os.environ, PYTHONPATH=client_dir))
    if done.returncode != 0 or done.stdout.rstrip("\n").encode() != echo_document("SetCurrencyDisplay", ["s:USD", "i:-1"]):
        fail("the command line answered %d: %r %r" % (done.returncode, done.stdout, done.stderr))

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
        with vc.Client(server.address, timeout=10) as c:
            if not case(c):
                fail("hostile case: %s" % what)
        # The server allows 3 clients here: the hostile client's worker is let go first.
        if not wait_until(lambda: len(server.workers()) == 0):
            fail("after %s its worker did not end" % what)
        with vc.Client(server.address, timeout=10) as fresh:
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
    held = [vc.Client(server.address, timeout=10) for _ in range(3)]
    for h in held:
        h.call("GetEnvNameList")
    with vc.Client(server.address, timeout=10) as extra:
        reply = extra.read_reply()
        if reply.code != vc.SERVER_BUSY:
            fail("a fourth client was not refused: %r" % reply)
    for h in held:
        h.close()
    if not wait_until(lambda: len(server.workers()) == 0):
        fail("workers did not end: %s" % server.workers())

    # Eight clients at once, each in its own worker: every reply echoes its own client's
    # arguments, and each connection's log shows its own session only.
    errors = []

    def one_client(address, n):
        try:
            with vc.Client(address, timeout=30) as c:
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
        threads = [threading.Thread(target=one_client, args=(crowd.address, n)) for n in range(8)]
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
    with vc.Client(server.address, timeout=10) as c:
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
        with vc.Client(timed.address, timeout=10) as c:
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
print("server checks passed")
