"""An ordinary day away from the run's own directory, through qor programs and through
`qor --serve` with the Python client:

- Where an output is. Environments a and b each run a project p from a directory of their own
  with the relative OUTPATH='res' (as the tutorial does), so both write res/p, in different
  directories. A program in a third directory opens a and prints its output p: step code 0, the
  directory the run wrote (A/res/p) and no error. With b's results moved away, opening b from
  there is still code 0 and says once (598/1429) that its output's directory is not found. The
  service, running in b's directory, answers for a's p the directory a's run wrote (never
  B/res/p); once that directory is gone it answers status 1 "Cannot find the directory for output
  p." rather than b's.
- A save that cannot be made is told. Three sessions open one environment (AUTOSAVE on) and each
  stores its options again (SetEnvOptions); the first to end saves it. The second's SaveEnvironmentAs then answers status
  1 with the reason (598/3075: another save since it was opened), and the third's close, whose save
  at the end of the session is refused so, raises CallFailed with that reason.

Exit 77 (skipped) when the build has no component services.

usage: sessions_elsewhere.py QOR CLIENT_DIR"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

qor, client_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, client_dir)
sys.path.insert(0, here)
import velmora_client as vc  # noqa: E402
from server_harness import Server, fail, result_list, run_directory  # noqa: E402

root, environment = run_directory("velmora-elsewhere-")
places = {name: os.path.join(root, name) for name in ("a", "b", "other", "envs")}
for place in places.values():
    os.makedirs(place)

# One linear position (value qty x, x = 2) and a scenario; the project writes into res/p.
MAKE = """libname lib 'ENVS';
data work.lins; length InstID $8; InstID = 'L1'; qty = 16; output; run;
data lib.mkt; x = 2; run;
proc zozu;
  environment new=NAME 'ENVS' autosave;
  setoptions autosave;
  declare instvars=(qty) num var rfvars=(x) num var;
  method lin kind=price; _value_ = qty * x; endmethod;
  instrument Lin variables=(qty) methods=(price lin);
  instdata lins file=work.lins type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata cur file=lib.mkt type=current;
  scenario up x = 0.5 abs;
  project p portfolio=bookfile analysis=(up) marketdata=(cur) rundate='15MAR2021'd out=p outpath='res';
  runproject p;
run;
"""


def run_qor(where, name, text):
    """Runs a program from directory `where`: its exit code and its log and listing."""
    program = os.path.join(where, name)
    with open(program, "w") as f:
        f.write(text)
    done = subprocess.run([qor, "--msgids", program], cwd=where, env=environment, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def item(reply, name):
    for element in ElementTree.fromstring(reply.data).iter():
        if element.get("n") == name:
            return element
    return None


for name in ("a", "b"):
    code, log = run_qor(places[name], "make.qor", MAKE.replace("ENVS", places["envs"]).replace("NAME", name))
    if code != 0 or not os.path.isdir(os.path.join(places[name], "res", "p")):
        fail("make.qor of %s ended with %d:\n%s" % (name, code, log[-4000:]))

# ---- The statement: opening from another directory -------------------------------------------
SHOW = "proc zozu; environment open=NAME 'ENVS'; print output=p; run;\n".replace("ENVS", places["envs"])
code, log = run_qor(places["other"], "show_a.qor", SHOW.replace("NAME", "a"))
written = os.path.join(places["a"], "res", "p")
if code != 0 or "ERROR" in log or written not in log:
    fail("opening a from another directory ended with %d (the directory %s expected in its print):\n%s"
         % (code, written, log[-4000:]))

os.rename(os.path.join(places["b"], "res"), os.path.join(places["b"], "moved"))
code, log = run_qor(places["other"], "show_b.qor", SHOW.replace("NAME", "b"))
notes = re.findall(r"^598/1429 NOTE: .*$", log, re.M)
if code != 0 or "ERROR" in log or len(notes) != 1 or "(1): p." not in notes[0]:
    fail("opening b with its output's directory gone ended with %d, notes %r:\n%s" % (code, notes, log[-4000:]))
os.rename(os.path.join(places["b"], "moved"), os.path.join(places["b"], "res"))

# ---- The service: GetOutputDetail in b's directory for a's output --------------------------------
server = Server(qor, [], env={"QORUSER": environment["QORUSER"]}, cwd=places["b"])
try:
    with server.client(timeout=120) as c:
        probe = c.GetEnvNameList(check=False)
        if probe.code == 1 or "not yet available" in (probe.message or ""):
            print("skipped: this build has no component services")
            server.stop()
            sys.exit(77)
        c.OpenEnvironment(EnvironmentName=os.path.join(places["envs"], "a"))
        detail = c.GetOutputDetail(name="p", check=False)
        path = item(detail, "PATH")
        if detail.status != 0 or path is None or path.text != written:
            fail("GetOutputDetail p of a from b's directory answered status %r %r, PATH %r; expected %s" % (
                detail.status, detail.message, path.text if path is not None else None, written))

    os.rename(os.path.join(places["a"], "res"), os.path.join(places["a"], "moved"))
    with server.client(timeout=120) as c:
        c.OpenEnvironment(EnvironmentName=os.path.join(places["envs"], "a"))
        detail = c.GetOutputDetail(name="p", check=False)
        path = item(detail, "PATH")
        if detail.status != 1 or detail.message != "Cannot find the directory for output p." or \
                path is None or path.text != "Non-existent":
            fail("GetOutputDetail p of a with its directory gone answered status %r %r, PATH %r" % (
                detail.status, detail.message, path.text if path is not None else None))
    os.rename(os.path.join(places["a"], "moved"), os.path.join(places["a"], "res"))

    # ---- A save that cannot be made is told to the session it ends ---------------------------
    desk = os.path.join(places["envs"], "a")
    sessions = [server.client(timeout=120) for _ in range(3)]
    for session in sessions:
        session.OpenEnvironment(EnvironmentName=desk)
        session.SetEnvOptions(returnedXML=result_list(session.GetEnvOptions()))
    first, second, third = sessions
    ended = first.close()
    if ended is None or ended.failed:
        fail("the first session's end answered %r" % ended)
    refused = "was changed by another save since it was opened here"
    saved = second.SaveEnvironmentAs(EnvironmentName="", check=False)
    if saved.status != 1 or not saved.message.startswith("ERROR: Fail to save the environment: ") or \
            refused not in saved.message:
        fail("SaveEnvironmentAs after another session's save answered %r %r" % (saved.status, saved.message))
    second.close(check=False)
    try:
        third.close()
        fail("the third session's close did not say that its save was refused")
    except vc.CallFailed as failure:
        message = failure.reply.message or ""
        if failure.method != "close" or failure.reply.status != 1 or refused not in message or \
                not message.startswith("ERROR: The changes of this session to environment a were not saved: "):
            fail("the third session's close raised %s" % failure)
finally:
    leftovers = server.stop()
if leftovers:
    fail("the server left: %s" % leftovers)
print("sessions elsewhere checks passed")
