"""The services answer as the statements do, through `qor --serve` and the Python client:

- GetOutputDetail finds the output of a run wherever its OUTPATH points: relative to the
  directory the run wrote from ('res'), nested ('sub/res') or absolute, and the output a
  RunProject call just wrote under a relative OUTPATH, each with its PATH and its DATASET labels
  as for an output under the environment.
- A currency code that names no currency (EURO, EUU, GPB) is refused by PROJECT and RUNPROJECT
  (step code 1) and by RunProject, GetPrices and SetProjectInfo (status 1) with the same words
  naming it; a known code in lower case is the currency on every path.
- The number of points of a P/L curve (N=) is a whole number: PLCURVE n=2.5 ends its step with
  code 1 and SetAnalysisInfo with N 2.5 answers status 1, with the same words naming it. A
  simulation's replications of 0 or less are drawn as 100: GetAnalysisInfo reads back 100 after
  SetAnalysisInfo stored NDRAW -5 or 0, as after the statement with NREP=-5; NDRAW 3000000000 is
  capped at 100000000. A count taken as another is said in the reply's message, in the words the
  statement logs (a negative count; 670/1165 for the cap), with status 0.

Exit 77 (skipped) when the build has no component services.

usage: service_answers.py QOR CLIENT_DIR"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

qor, client_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, client_dir)
sys.path.insert(0, here)
from server_harness import Server, fail, result_list, run_directory  # noqa: E402

XSI = "http://www.w3.org/2001/XMLSchema-instance"
ElementTree.register_namespace("xsi", XSI)

run_dir, environment = run_directory("velmora-answers-")
absolute = tempfile.mkdtemp(prefix="velmora-answers-abs-")
os.makedirs(os.path.join(run_dir, "sub"))   # the run makes the last directory of OUTPATH alone
env_path = os.path.join(run_dir, "data", "scratch", "desk")

# Two linear positions (value qty x, x = 2), one scenario, three projects whose OUTPATH is
# relative, nested and absolute; a P/L curve and a simulation for the counts.
MAKE = """options generic;
data work.lins; length InstID $8 desk $8; InstID = 'L1'; desk = 'LIN'; qty = 16; output;
  InstID = 'L2'; qty = 4; output; run;
libname lib 'data/scratch';
data lib.mkt; x = 2; run;
data work.cov; length _type_ $ 8 _name_ $ 32; _type_ = 'COV'; _name_ = 'x'; x = 0.04; output; run;
proc zozu;
  setpath 'data/scratch' save;
  environment new=desk 'data/scratch' autosave;
  declare instvars=(desk) char var instvars=(qty) num var rfvars=(x) num var;
  method lin kind=price; _value_ = qty * x; endmethod;
  instrument Lin variables=(qty desk) methods=(price lin);
  instdata lins file=work.lins type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata cur file=mkt type=current;
  marketdata cov file=work.cov type=covariance;
  scenario up x = 0.5 abs;
  plcurve c1 x (min=1 max=3 n=3);
  simulation s1 method=covariance data=cov nrep=20 seed=11;
  project prel portfolio=bookfile analysis=(up) marketdata=(cur) rundate='15MAR2021'd out=relres outpath='res';
  project pnest portfolio=bookfile analysis=(up) marketdata=(cur) rundate='15MAR2021'd out=nestres
          outpath='sub/res';
  project pabs portfolio=bookfile analysis=(up) marketdata=(cur) rundate='15MAR2021'd out=absres
          outpath='ABSOLUTE';
  runproject prel;
  runproject pnest;
  runproject pabs;
run;
""".replace("ABSOLUTE", absolute)


def run_qor(name, text):
    """Runs a program in the run directory: its exit code and its log."""
    program = os.path.join(run_dir, name)
    with open(program, "w") as f:
        f.write(text)
    done = subprocess.run([qor, "--msgids", program], cwd=run_dir, env=environment, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def with_item(document, path, tag, value):
    """A copy of the document whose item at `path` (names, sublists first) is `tag` with `value`;
    a name "#k" takes the k-th item (from 1) of a list."""
    copy = ElementTree.fromstring(ElementTree.tostring(document))
    parent = copy
    for name in path[:-1]:
        parent = list(parent)[int(name[1:]) - 1] if name.startswith("#") else \
            next(child for child in parent if child.get("n") == name)
    old = next((child for child in parent if child.get("n") == path[-1]), None)
    new = ElementTree.Element(tag, {"n": path[-1]})
    new.text = value
    if old is None:
        parent.append(new)
    else:
        parent[list(parent).index(old)] = new
    text = ElementTree.tostring(copy, encoding="unicode")
    if "xmlns:xsi" not in text.split(">", 1)[0]:
        text = '<L xmlns:xsi="%s"' % XSI + text[2:]
    return text


def request(**items):
    body = "".join('<S n="%s">%s</S>' % (name, value) for name, value in items.items())
    return '<L xmlns:xsi="%s">%s</L>' % (XSI, body)


def item(reply, name):
    root = ElementTree.fromstring(reply.data)
    for element in root.iter():
        if element.get("n") == name:
            return element
    return None


code, log = run_qor("make.qor", MAKE)
if code != 0:
    fail("make.qor ended with %d:\n%s" % (code, log[-4000:]))

server = Server(qor, [], env={"QORUSER": environment["QORUSER"]}, cwd=run_dir)
try:
    with server.client(timeout=120) as c:
        probe = c.GetEnvNameList(check=False)
        if probe.code == 1 or "not yet available" in (probe.message or ""):
            print("skipped: this build has no component services")
            server.stop()
            sys.exit(77)
        opened = c.OpenEnvironment(EnvironmentName=env_path, check=False)
        if opened.status != 0:
            fail("OpenEnvironment answered %r %r" % (opened.status, opened.message))

        # ---- GetOutputDetail over the three OUTPATH forms, and a RunProject output -------------
        ran = c.RunProject(inputXML=request(PROJECT="prel", OUT="svcres", OUTPATH="res"), reportsXML="<L/>",
                           check=False)
        if ran.status != 0:
            fail("RunProject into svcres answered %r %r:\n%s" % (ran.status, ran.message, server.log_texts()[-1][-3000:]))
        for output, directory in (("relres", os.path.join(run_dir, "res", "relres")),
                                  ("nestres", os.path.join(run_dir, "sub", "res", "nestres")),
                                  ("absres", os.path.join(absolute, "absres")),
                                  ("svcres", os.path.join(run_dir, "res", "svcres"))):
            detail = c.GetOutputDetail(name=output, check=False)
            path = item(detail, "PATH")
            data_sets = item(detail, "DATASET")
            labels = [e.text for e in data_sets] if data_sets is not None else []
            if detail.status != 0 or path is None or path.text != directory or \
                    labels != ["Summary Results", "Scenario Results"]:
                fail("GetOutputDetail %s answered status %r %r, PATH %r, DATASET %r; expected %s" % (
                    output, detail.status, detail.message, path.text if path is not None else None, labels,
                    directory))

        # ---- One currency rule: the statements and the services refuse the same codes --------
        def currency_words(code):
            return "The currency %s is not the three-letter code of a currency of the environment; it is refused." \
                % code

        project = ElementTree.fromstring(result_list(c.GetProjectInfo(name="prel")))
        for code in ("EURO", "EUU", "GPB"):
            for method, reply in (
                    ("RunProject", c.RunProject(inputXML=request(PROJECT="prel", CURRENCY=code), reportsXML="<L/>",
                                                check=False)),
                    ("GetPrices", c.GetPrices(inputXML=request(TFILE="bookfile", OUT="prices", OUTPATH="res",
                                                               CURRENCY=code), check=False)),
                    ("SetProjectInfo", c.SetProjectInfo(newProjFlag=0, returnXML=with_item(
                        project, ["NUMERAIRE"], "S", code), check=False))):
                if reply.code != 0 or reply.status != 1 or currency_words(code) not in (reply.message or ""):
                    fail("%s with the currency %s answered code %d status %r message %r" % (
                        method, code, reply.code, reply.status, reply.message))
        for method, reply in (
                ("RunProject", c.RunProject(inputXML=request(PROJECT="prel", OUT="ineur", OUTPATH="res",
                                                             CURRENCY="eur"), reportsXML="<L/>", check=False)),
                ("GetPrices", c.GetPrices(inputXML=request(TFILE="bookfile", OUT="prices", OUTPATH="res",
                                                           CURRENCY="eur"), check=False))):
            if reply.code != 0 or reply.status != 0:
                fail("%s with the currency eur answered %r %r" % (method, reply.status, reply.message))

        # ---- Counts as written: N= of a curve, NDRAW of a simulation ---------------------------
        curve = ElementTree.fromstring(result_list(c.GetAnalysisInfo(name="c1")))
        points_words = "The number of points 2.5 (N=) of factor x of the analysis c1 is not a whole number; it is " \
                       "refused."
        reply = c.SetAnalysisInfo(newAnalysisFlag=0, returnXML=with_item(curve, ["DETAILS", "FACTORS", "#1", "N"],
                                                                         "N", "2.5"), check=False)
        if reply.code != 0 or reply.status != 1 or points_words not in (reply.message or ""):
            fail("SetAnalysisInfo with N 2.5 answered code %d status %r message %r" % (
                reply.code, reply.status, reply.message))
        simulation = ElementTree.fromstring(result_list(c.GetAnalysisInfo(name="s1")))
        # A count taken as another is said in the reply, in the statement's words (status 0).
        said = {"-5": "WARNING: The number of replications -5 (NREP=, NDRAW=) of the analysis s1 is negative; it is "
                      "taken as none given.",
                "0": "",
                "3000000000": "WARNING: The count 3e+09 is above 100000000 and was capped."}
        for draws, drawn in (("-5", 100), ("0", 100), ("3000000000", 100000000)):
            reply = c.SetAnalysisInfo(newAnalysisFlag=0, returnXML=with_item(simulation, ["DETAILS", "NDRAW"], "N",
                                                                             draws), check=False)
            if reply.code != 0 or reply.status != 0 or (reply.message or "") != said[draws]:
                fail("SetAnalysisInfo with NDRAW %s answered %r %r" % (draws, reply.status, reply.message))
            read = item(c.GetAnalysisInfo(name="s1"), "NDRAW")
            if read is None or float(read.text) != drawn:
                fail("after SetAnalysisInfo with NDRAW %s, GetAnalysisInfo reads NDRAW %r, not the %d the run draws"
                     % (draws, read.text if read is not None else None, drawn))
finally:
    leftovers = server.stop()
if leftovers:
    fail("; ".join(leftovers))

# The statements refuse what the services refuse, in the same words, and end their step with code
# 1; a known code in lower case is taken.
STATEMENTS = [
    ("project pc portfolio=bookfile analysis=(up) marketdata=(cur) currency=EURO;", currency_words("EURO")),
    ("runproject prel currency=EUU;", currency_words("EUU")),
    ("project pc portfolio=bookfile analysis=(up) marketdata=(cur) currency=GPB;", currency_words("GPB")),
    ("plcurve c1 x (min=1 max=3 n=2.5);", points_words),
]
for number, (statement, words) in enumerate(STATEMENTS):
    code, log = run_qor("statement%d.qor" % number, "proc zozu;\n  environment open=desk 'data/scratch';\n  %s\nrun;\n"
                        % statement)
    if code == 0 or "ERROR: " + words not in log or "ended with code 1" not in log:
        fail("%s ended with %d, its log:\n%s" % (statement, code, log[-3000:]))
code, log = run_qor("taken.qor", "proc zozu;\n  environment open=desk 'data/scratch';\n"
                    "  project pc portfolio=bookfile analysis=(up) marketdata=(cur) currency=eur out=pcres "
                    "outpath='res';\n  runproject pc;\nrun;\n")
if code != 0:
    fail("PROJECT and RUNPROJECT with currency=eur ended with %d:\n%s" % (code, log[-3000:]))
print("service answer checks passed")
