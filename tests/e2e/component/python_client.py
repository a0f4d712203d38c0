"""The Python client against `qor --serve` with the real component services: the work of
same_work.qor done through the client in a new environment, whose definitions are copied through
the services from the environment same_work.qor made (each Get's list is the Set's input), then
run; its SUMMARY, SCEN and INSTVALS equal the qor run's value for value. Then eight clients at once,
each in its own environment with its own project name, do the same: every result equals the qor
run's, each GetProjectsList names its own project only, each log shows its own session only.
After SIGTERM the server exits 0 with no worker and no WORK left.

Exit 77 (skipped) when the build has no component services.

usage: python_client.py QOR CLIENT_DIR"""
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import xml.etree.ElementTree as ElementTree

qor, client_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, client_dir)
sys.path.insert(0, here)
import velmora_client as vc  # noqa: E402
from server_harness import Server, fail, result_list, wait_until  # noqa: E402

XSI = "http://www.w3.org/2001/XMLSchema-instance"
ElementTree.register_namespace("xsi", XSI)

run_dir = tempfile.mkdtemp(prefix="velmora-client-")
os.makedirs(os.path.join(run_dir, "data", "scratch"))
os.makedirs(os.path.join(run_dir, "data", "fix"))
for name in ("fixtures.qor", "make_fixtures.qor", "same_work.qor", "fix_lin.csv", "fix_mkt.csv"):
    shutil.copy(os.path.join(here, name), run_dir)
environment = dict(os.environ, QORUSER=os.path.join(run_dir, "qoruser"))
for variable in ("RISKSAMP", "QORROOT"):
    environment.pop(variable, None)


def run_qor(program, *options):
    done = subprocess.run([qor] + list(options) + [program], cwd=run_dir, env=environment,
                          capture_output=True, text=True)
    if done.returncode != 0:
        fail("%s ended with %d:\n%s" % (program, done.returncode, done.stderr[-3000:]))
    return done


def export_results(path, tag):
    """The result members of an output directory as CSV rows (PROC EXPORT, raw)."""
    program = os.path.join(run_dir, "export_%s.qor" % tag)
    members = ("summary", "scen", "instvals")
    with open(program, "w") as f:
        f.write("libname r%s '%s';\n" % (tag[:6], path))
        for m in members:
            f.write('proc export data=r%s.%s outfile="data/scratch/%s_%s.csv" replace raw; run;\n'
                    % (tag[:6], m, tag, m))
    run_qor(program)
    rows = {}
    for m in members:
        with open(os.path.join(run_dir, "data", "scratch", "%s_%s.csv" % (tag, m))) as f:
            rows[m] = list(csv.reader(f))
    return rows


def same_values(expected, got, project):
    """Equal value for value: numbers as numbers, texts alike once the project's name is read as p1."""
    for member in expected:
        a, b = expected[member], got[member]
        if len(a) != len(b):
            return "%s has %d rows, not %d" % (member, len(b), len(a))
        for ra, rb in zip(a, b):
            if len(ra) != len(rb):
                return "%s: row %r against %r" % (member, rb, ra)
            for x, y in zip(ra, rb):
                y = "p1" if y == project else y
                try:
                    if float(x) != float(y):
                        return "%s: %r against %r" % (member, rb, ra)
                except ValueError:
                    if x != y:
                        return "%s: %r against %r" % (member, rb, ra)
    return ""


def set_item(document, name, value):
    root = ElementTree.fromstring(document)
    for child in root:
        if child.get("n") == name:
            child.text = value
            child.attrib.pop("{%s}nil" % XSI, None)
    text = ElementTree.tostring(root, encoding="unicode")
    if "xmlns:xsi" not in text.split(">", 1)[0]:
        text = '<L xmlns:xsi="%s"' % XSI + text[2:]
    return text


class NotYetAvailable(Exception):
    """A service this build does not carry yet."""


def ok(reply, what):
    """The reply of a call the client has checked already (it raises CallFailed on a failed
    status): a service this build lacks answers "not yet available"."""
    if reply.code == 0 and "not yet available" in (reply.message or ""):
        raise NotYetAvailable(what.split()[0])
    if reply.code != 0 or reply.status != 0:
        raise AssertionError("%s: code %d status %r message %r" % (what, reply.code, reply.status, reply.message))
    return reply


def desk_definitions(client):
    """The definitions of same_work.qor's environment, read through the services."""
    ok(client.OpenEnvironment(EnvironmentName="data/scratch/desk"), "OpenEnvironment desk")
    return {
        "qty": result_list(ok(client.GetVariable(varName="qty"), "GetVariable qty")),
        "x1": result_list(ok(client.GetVariable(varName="x1"), "GetVariable x1")),
        "lin_method": result_list(ok(client.GetGenTransformInfo(name="lin"), "GetGenTransformInfo")),
        "Lin": result_list(ok(client.GetTransactionType(className="Lin"), "GetTransactionType")),
        "tdata": result_list(ok(client.GetTdataInfo(name="lin"), "GetTdataInfo")),
        "tsource": result_list(ok(client.GetTsourceInfo(name="book"), "GetTsourceInfo")),
        # The portfolio file is made anew from its source, in a directory of each client's own:
        # the items CreateSetTfileInfo reads.
        "tfile": '<L xmlns:xsi="%s"><S n="NAME">bookfile</S><S n="PATH">data/scratch</S>'
                 '<S n="POSNAME">book</S></L>' % XSI,
        "inputds": result_list(ok(client.GetInputdsInfo(name="mkt"), "GetInputdsInfo")),
        "analysis": result_list(ok(client.GetAnalysisInfo(name="up"), "GetAnalysisInfo")),
        "project": result_list(ok(client.GetProjectInfo(name="p1"), "GetProjectInfo")),
    }


def do_the_work(server, definitions, tag, project, expected):
    """The whole work in a new environment of its own; '' when it matches the qor run."""
    empty = '<L xmlns:xsi="%s"/>' % XSI
    with server.client(timeout=300) as c:
        location = "data/scratch/env_%s" % tag
        files = "data/scratch/files_%s" % tag
        os.makedirs(os.path.join(run_dir, files), exist_ok=True)
        ok(c.NewEnvironment(inputXML='<L xmlns:xsi="%s"><S n="NAME">%s</S><S n="DESC">%s</S></L>'
                            % (XSI, location, tag)), "NewEnvironment")
        ok(c.OpenEnvironment(EnvironmentName=location), "OpenEnvironment")
        ok(c.SetVariable(classXML=definitions["qty"]), "SetVariable qty")
        ok(c.SetVariable(classXML=definitions["x1"]), "SetVariable x1")
        ok(c.SetGenTransformInfo(inputXML=definitions["lin_method"]), "SetGenTransformInfo")
        ok(c.SetCatalogEntryInfo(name="setTransactionType", inputXML=definitions["Lin"]), "setTransactionType")
        ok(c.SetTdataInfo(createFlag=1, inputXML=definitions["tdata"]), "SetTdataInfo")
        ok(c.SetTsourceInfo(createFlag=1, inputXML=definitions["tsource"]), "SetTsourceInfo")
        ok(c.CreateSetTfileInfo(createFlag=1, filterXML=empty, inputXML=set_item(definitions["tfile"], "PATH", files)),
           "CreateSetTfileInfo")
        ok(c.SetInputdsInfo(createFlag=1, inputXML=definitions["inputds"]), "SetInputdsInfo")
        ok(c.SetAnalysisInfo(newAnalysisFlag=1, returnXML=definitions["analysis"]), "SetAnalysisInfo")
        out = "res_%s" % tag
        project_xml = set_item(set_item(definitions["project"], "NAME", project), "OUT", out)
        ok(c.SetProjectInfo(newProjFlag=1, returnXML=project_xml), "SetProjectInfo")
        # The definitions live in the engine's working copy until they are saved.
        ok(c.SaveEnvironmentAs(EnvironmentName=""), "SaveEnvironmentAs")
        ok(c.RunProject(inputXML='<L xmlns:xsi="%s"><S n="PROJECT">%s</S></L>' % (XSI, project), reportsXML=empty),
           "RunProject")
        projects = ok(c.GetProjectsList(), "GetProjectsList")
        names = re.findall(r"CDATA\[([^\]]*)\]", projects.data.decode())
        if names != [project]:
            return "GetProjectsList of %s names %s" % (tag, names)
        outputs = ok(c.GetOutputsList(), "GetOutputsList")
        if out not in outputs.data.decode():
            return "GetOutputsList of %s lacks %s" % (tag, out)
        detail = ok(c.GetOutputDetail(name=out), "GetOutputDetail")
        path = [v for n, v in detail.items if n == "PATH"]
        if not path or not path[0]:
            return "GetOutputDetail of %s has no PATH" % tag
        # LIBNAME is a library of this session that holds the members: a data set is found by it.
        libname = [v for n, v in detail.items if n == "LIBNAME"]
        if not libname or not libname[0].strip():
            return "GetOutputDetail of %s has no LIBNAME" % tag
        found = c.CheckFile(fileName=libname[0].strip() + ".SUMMARY", type="D", inputOutputFlag="I",
                            autosearchFlag="D", check=False)
        if found.code != 0:
            return "GetOutputDetail of %s names LIBNAME %s, which does not find SUMMARY (%s)" % (
                tag, libname[0], found.message)
    exported = export_results(path[0].strip(), tag)
    problem = same_values(expected, exported, project)
    if problem:
        return problem
    # SUMMARY read both ways: the client's data set reader and PROC EXPORT.
    names, rows = vc.read_dataset(os.path.join(path[0].strip(), "summary.qor7bdat"))
    header = exported["summary"][0]
    if [n.lower() for n in names] != [n.lower() for n in header] or len(rows) != len(exported["summary"]) - 1:
        return "SUMMARY of %s reads %s against the export's %s" % (tag, names, header)
    for got, want in zip(rows, exported["summary"][1:]):
        for g, w in zip(got, want):
            same = (g == w) if isinstance(g, str) else (w in (".", "") if g is None else g == float(w))
            if not same:
                return "SUMMARY of %s: %r against the export's %r" % (tag, got, want)
    return ""


run_qor("make_fixtures.qor")
run_qor("same_work.qor", "--msgids")
expected = export_results(os.path.join(run_dir, "data", "scratch", "res"), "qor")

# The server works in the run's directory, where the environments and the fixture library are.
server = Server(qor, ["--session-init", os.path.join(run_dir, "fixtures.qor"), "--max-clients", "9",
                      "--trace", "1"], env={"QORUSER": environment["QORUSER"]}, cwd=run_dir)
try:
    with server.client(timeout=60) as probe:
        names = probe.GetEnvNameList(check=False)
    if names.code == 1 or (names.message or "").find("not yet available") >= 0:
        print("skipped: this build has no component services")
        server.stop()
        sys.exit(77)

    # A name of bytes that are not UTF-8 comes back in the reply's message as it was sent (the
    # server writes it in base64, the client decodes it); the failed open raises unless the reply
    # is asked for, and leaves the session on its temporary environment, whether it had none open
    # or another one.
    def current_environment(client):
        return [value for key, value in client.GetEnvInfo().items if key == "NAME"]

    with server.client(timeout=60) as c:
        name = b"data/scratch/no-such-\xff\xfe"
        message = b"ERROR: Failed to open the environment " + name + b"."
        try:
            c.OpenEnvironment(EnvironmentName=name)
            fail("a failed OpenEnvironment did not raise")
        except vc.CallFailed as failed:
            if failed.reply.status != 1 or failed.reply.message != message:
                fail("a failed OpenEnvironment answered %r" % failed.reply.data)
        if current_environment(c) != ["TEMP___"]:
            fail("after a failed open the session holds %s" % current_environment(c))
        ok(c.OpenEnvironment(EnvironmentName="data/scratch/desk"), "OpenEnvironment desk")
        reply = c.OpenEnvironment(EnvironmentName=name, check=False)
        if reply.status != 1 or reply.message != message:
            fail("OpenEnvironment(check=False) answered %r" % reply.data)
        if current_environment(c) != ["TEMP___"]:
            fail("after a failed open the session holds %s, not its temporary environment" % current_environment(c))
    # docs/component.md, "Clients": each call of the command line is a session of its own, which
    # starts with no environment, so GetEnvNameList there says to open one first; the page's
    # program opens the environment and lists its names in one connection, and prints what the
    # page shows.
    done = subprocess.run([sys.executable, "-m", "velmora_client", "--connect", server.address,
                           "--token-file", server.token_file, "call", "GetEnvNameList"],
                          capture_output=True, text=True, env=dict(os.environ, PYTHONPATH=client_dir))
    if done.returncode != 1 or "no environment is open in this session; call OpenEnvironment first" not in done.stdout:
        fail("GetEnvNameList from the command line answered %d: %r %r" % (done.returncode, done.stdout, done.stderr))
    with vc.Client(server.address, token_file=server.token_file) as risk:
        risk.OpenEnvironment(EnvironmentName="data/scratch/desk")
        shown = repr([value for key, value in risk.GetEnvNameList().items if key == "S"])
    page = open(os.path.join(here, "..", "..", "..", "docs", "component.md")).read()
    if "\n" + shown + "\n" not in page:
        fail("docs/component.md does not show what GetEnvNameList printed: %s" % shown)

    try:
        with server.client(timeout=60) as c:
            definitions = desk_definitions(c)
        problem = do_the_work(server, definitions, "one", "p1", expected)
    except (NotYetAvailable, vc.CallFailed) as missing:
        if isinstance(missing, vc.CallFailed) and "not yet available" not in str(missing.reply.message or ""):
            raise
        lacking = missing.method if isinstance(missing, vc.CallFailed) else missing
        print("skipped: this build's component services have no %s yet" % lacking)
        leftovers = server.stop()
        if leftovers:
            fail("; ".join(leftovers))
        sys.exit(77)
    if problem:
        fail(problem)

    for name in os.listdir(server.logs):
        os.unlink(os.path.join(server.logs, name))
    problems = []

    def client(n):
        try:
            problem = do_the_work(server, definitions, "c%d" % n, "p%d" % n, expected)
        except Exception as e:  # noqa: BLE001
            problem = "client %d: %s" % (n, e)
        if problem:
            problems.append(problem)

    threads = [threading.Thread(target=client, args=(n,)) for n in range(1, 9)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if problems:
        fail("; ".join(problems))
    wait_until(lambda: len(server.workers()) == 0)
    for text in server.log_texts():
        seen = set(re.findall(r"env_(c\d)", text))
        if len(seen) > 1:
            fail("a connection's log shows the sessions %s" % sorted(seen))

    # A client that hangs up during RunProject: its worker ends, and the environment still opens
    # with every object saved before.
    with server.client(timeout=60) as c:
        ok(c.OpenEnvironment(EnvironmentName="data/scratch/env_one"), "OpenEnvironment before a hang-up")
        c.send_raw(vc.encode_request(vc.METHODS["RunProject"][0] + 2,
                                     [(vc.TAG_STRING, '<L xmlns:xsi="%s"><S n="PROJECT">p1</S></L>' % XSI),
                                      (vc.TAG_STRING, "<L/>")]))
        # ... and the connection closes at once, while the run goes on
    if not wait_until(lambda: len(server.workers()) == 0, 60):
        fail("the worker of a client that hung up did not end")
    with server.client(timeout=60) as c:
        ok(c.OpenEnvironment(EnvironmentName="data/scratch/env_one"), "OpenEnvironment after a hang-up")
        names = re.findall(r"CDATA\[([^\]]*)\]", ok(c.GetProjectsList(), "GetProjectsList").data.decode())
        if names != ["p1"]:
            fail("after a hang-up env_one lists the projects %s" % names)
finally:
    leftovers = server.stop()
if leftovers:
    fail("; ".join(leftovers))
print("python client checks passed")
