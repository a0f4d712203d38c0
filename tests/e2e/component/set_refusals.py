"""The Set services refuse what the statements refuse, by the statements' own rules: through
`qor --serve` and the Python client, SetAnalysisInfo with SEED=2147483648 (above the 32-bit
count) or -1, SEED=2147483647 with the Lecuyer generator (above its 2147483398), NDRAW=2.5 (the
run drew 2) or a text, or with horizons (1 2.5) or (1 2147483647) (past the calendar's last day),
and SetProjectInfo with CFDIST=7, each answer status 1
with the statement's words naming the value, and the environment keeps what the statements
stored: saved and printed by a fresh qor process, the analysis still has seed 11 and the
horizons 1 and 2, the project still distributes by RATIO. A seed of 12 and CFDIST=2 (FORWARD),
NDRAW=30 and SEED=2147483398 with the Lecuyer generator, which the statements take, are taken;
NDRAW=3000000000 and 200000000 are taken as 100000000 draws, as NREP= of the statement is capped.

Exit 77 (skipped) when the build has no component services.

usage: set_refusals.py QOR CLIENT_DIR"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

qor, client_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, client_dir)
sys.path.insert(0, here)
import velmora_client as vc  # noqa: E402
from server_harness import Server, fail, result_list, run_directory  # noqa: E402

XSI = "http://www.w3.org/2001/XMLSchema-instance"
ElementTree.register_namespace("xsi", XSI)

run_dir, environment = run_directory("velmora-refusals-")

MAKE = """options generic;
data work.mkt; x1 = 100; output; run;
data work.cov; length _type_ $ 8 _name_ $ 32; _type_ = 'COV'; _name_ = 'x1'; x1 = 0.04; output; run;
proc zozu;
  environment new=rules 'data/scratch' autosave;
  declare rfvars=(x1) num var;
  marketdata mkt file=work.mkt type=current;
  marketdata cov file=work.cov type=covariance;
  simulation s1 method=covariance data=cov nrep=20 seed=11 horizon="1 2";
  project p1 analysis=(s1) marketdata=mkt cfdist=ratio;
run;
"""
SHOW = """options generic;
proc zozu;
  environment open=rules 'data/scratch';
  print analysis=s1;
  print project=p1;
run;
"""


def run_qor(name, text):
    program = os.path.join(run_dir, name)
    with open(program, "w") as f:
        f.write(text)
    done = subprocess.run([qor, "--msgids", program], cwd=run_dir, env=environment, capture_output=True, text=True)
    if done.returncode != 0:
        fail("%s ended with %d:\n%s%s" % (name, done.returncode, done.stdout[-3000:], done.stderr[-3000:]))
    return done.stdout + done.stderr


def with_item(document, path, tag, value):
    """A copy of the document whose item at `path` (names, sublists first) is `tag` with `value`
    (a list of (tag, text) items for a sublist)."""
    copy = ElementTree.fromstring(ElementTree.tostring(document))
    parent = copy
    for name in path[:-1]:
        parent = next(child for child in parent if child.get("n") == name)
    old = next(child for child in parent if child.get("n") == path[-1])
    new = ElementTree.Element(tag, {"n": path[-1]})
    if isinstance(value, list):
        for item_tag, text in value:
            ElementTree.SubElement(new, item_tag).text = text
    else:
        new.text = value
    parent[list(parent).index(old)] = new
    text = ElementTree.tostring(copy, encoding="unicode")
    if "xmlns:xsi" not in text.split(">", 1)[0]:
        text = '<L xmlns:xsi="%s"' % XSI + text[2:]
    return text


def refused(reply, what, words):
    if reply.code != 0 or reply.status != 1 or words not in (reply.message or ""):
        fail("%s answered code %d status %r message %r, not a refusal saying %r" % (
            what, reply.code, reply.status, reply.message, words))


def taken(reply, what):
    if reply.code != 0 or reply.status != 0:
        fail("%s answered code %d status %r message %r" % (what, reply.code, reply.status, reply.message))


run_qor("make.qor", MAKE)
server = Server(qor, [], env={"QORUSER": environment["QORUSER"]}, cwd=run_dir)
try:
    with server.client(timeout=60) as c:
        probe = c.GetEnvNameList(check=False)
        if probe.code == 1 or "not yet available" in (probe.message or ""):
            print("skipped: this build has no component services")
            server.stop()
            sys.exit(77)
        taken(c.OpenEnvironment(EnvironmentName="data/scratch/rules", check=False), "OpenEnvironment")
        analysis = ElementTree.fromstring(result_list(c.GetAnalysisInfo(name="s1")))
        project = ElementTree.fromstring(result_list(c.GetProjectInfo(name="p1")))
        lecuyer = ElementTree.fromstring(with_item(analysis, ["DETAILS", "GENERATOR"], "S", "Lecuyer"))
        cases = [
            ("SetAnalysisInfo", "newAnalysisFlag", with_item(analysis, ["DETAILS", "SEED"], "N", "2147483648"),
             "SEED=2147483648 of the analysis s1 is not a whole number from 0 to 2147483647"),
            ("SetAnalysisInfo", "newAnalysisFlag", with_item(analysis, ["DETAILS", "SEED"], "N", "-1"),
             "SEED=-1 of the analysis s1 is not a whole number from 0 to 2147483647"),
            ("SetAnalysisInfo", "newAnalysisFlag",
             with_item(analysis, ["DETAILS", "HLIST"], "L", [("N", "1"), ("N", "2.5")]),
             'HLIST=(1 2.5) of the analysis s1: the item "2.5" is not a whole number'),
            ("SetAnalysisInfo", "newAnalysisFlag", with_item(analysis, ["DETAILS", "NDRAW"], "N", "2.5"),
             "The number of replications 2.5 (NREP=, NDRAW=) of the analysis s1 is not a whole number"),
            ("SetAnalysisInfo", "newAnalysisFlag", with_item(analysis, ["DETAILS", "NDRAW"], "S", "many"),
             "The number of replications many (NREP=, NDRAW=) of the analysis s1 is not a whole number"),
            ("SetAnalysisInfo", "newAnalysisFlag",
             with_item(lecuyer, ["DETAILS", "SEED"], "N",
                       "2147483647"),
             "SEED=2147483647 of the analysis s1 is not a whole number from 0 to 2147483398, the seeds the Lecuyer "
             "generator takes"),
            ("SetAnalysisInfo", "newAnalysisFlag",
             with_item(analysis, ["DETAILS", "HLIST"], "L", [("N", "1"), ("N", "2147483647")]),
             "HLIST= of the analysis s1: the horizon 2147483647 takes its date past 26 December 20000"),
            ("SetAnalysisInfo", "newAnalysisFlag", with_item(analysis, ["DETAILS", "INTERVAL"], "S", "FORTNIGHT"),
             "The interval FORTNIGHT of analysis s1 is not known."),
            ("SetProjectInfo", "newProjFlag", with_item(project, ["CFDIST"], "N", "7"),
             'The value "7" of the option CFDIST is not known'),
        ]
        for method, flag, document, words in cases:
            refused(c.call(method, check=False, **{flag: 0, "returnXML": document}), method, words)
        taken(c.SaveEnvironmentAs(EnvironmentName="", check=False), "SaveEnvironmentAs")
    shown = run_qor("show.qor", SHOW)
    for words in ("Seed: 11", "Horizons: 2, the largest 2", "Cash-flow distribution: Ratio"):
        if words not in shown:
            fail("after the refusals the stored objects do not show %r:\n%s" % (words, shown[-3000:]))
    # What the statements take, the services take.
    with server.client(timeout=60) as c:
        taken(c.OpenEnvironment(EnvironmentName="data/scratch/rules", check=False), "OpenEnvironment")
        taken(c.SetAnalysisInfo(newAnalysisFlag=0, returnXML=with_item(analysis, ["DETAILS", "SEED"], "N", "12"),
                                check=False), "SetAnalysisInfo SEED=12")
        taken(c.SetAnalysisInfo(newAnalysisFlag=0, returnXML=with_item(analysis, ["DETAILS", "NDRAW"], "N", "30"),
                                check=False), "SetAnalysisInfo NDRAW=30")
        taken(c.SetAnalysisInfo(newAnalysisFlag=0,
                                returnXML=with_item(lecuyer, ["DETAILS", "SEED"], "N", "2147483398"), check=False),
              "SetAnalysisInfo SEED=2147483398 with the Lecuyer generator")
        # A count above 100000000 is capped to it, as NREP= of the statement is, also past the
        # 32-bit range (read as an integer it wrapped round to a negative count, which drew 100).
        for written in ("3000000000", "200000000"):
            taken(c.SetAnalysisInfo(newAnalysisFlag=0, returnXML=with_item(analysis, ["DETAILS", "NDRAW"], "N", written),
                                    check=False), "SetAnalysisInfo NDRAW=" + written)
            stored = ElementTree.fromstring(result_list(c.GetAnalysisInfo(name="s1")))
            draws = [float(item.text) for item in stored.iter("N") if item.get("n") == "NDRAW"]
            if draws != [100000000.0]:
                fail("SetAnalysisInfo NDRAW=%s stored NDRAW %r, not 100000000" % (written, draws))
        taken(c.SetProjectInfo(newProjFlag=0, returnXML=with_item(project, ["CFDIST"], "N", "2"), check=False),
              "SetProjectInfo CFDIST=2")
finally:
    leftovers = server.stop()
if leftovers:
    fail("; ".join(leftovers))
print("set refusal checks passed")
