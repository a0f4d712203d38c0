"""The counterparty and mitigation documents through qor, each program a new process: the models
saved with an environment, opened and saved again, run and saved again, give the same stored
VALUE, byte for byte, cycle after cycle. Then the stored counterparty entry is damaged on disk: an
entry without VALUE, and a VALUE cut short, each opened by a new process, which goes on without
the counterparty model (the mitigation model stays) and says why, naming the entry, and for the
cut one the line and column the parser stopped at, and fails the statement; the run that needs
the model's variables names the variable, the model and that reason, and its step fails.

Usage: counterparty_documents.py QOR SOURCE_DIR (tests/e2e)."""
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import zlib

QOR, SOURCE = sys.argv[1], sys.argv[2]
PROGRAMS = os.path.join(SOURCE, "counterparty_documents")
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def run(work, name):
    """Runs one program in a new process: its exit code and log."""
    log = os.path.join(work, name + ".log")
    env = dict(os.environ, QORUSER=os.path.join(work, "qoruser"))
    for var in ("RISKSAMP", "QORROOT", "SEARCH_PATH", "AUDIT_FILE", "PWPATH"):
        env.pop(var, None)
    code = subprocess.call([QOR, "--msgids", "--log", log, "--print", os.path.join(work, name + ".lst"),
                            os.path.join(PROGRAMS, name + ".qor")], cwd=work, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(log, encoding="utf-8", errors="replace") as f:
        return code, f.read()


def catalog(work):
    return os.path.join(work, "data", "scratch", "cd.qor7bcat")


def entries(work):
    """The stored list of each model's entry, by entry type."""
    db = sqlite3.connect(catalog(work))
    try:
        return {t: bytes(d) for t, d in db.execute("select type, data from entries where type in ('RISK26', 'RISK27')")}
    finally:
        db.close()


def value_item(blob):
    """Where the character item VALUE of a one-list stored list starts and ends, and its text."""
    at = blob.index(b"C\x05\x00VALUE")
    length = struct.unpack_from("<Q", blob, at + 8)[0]
    return at, at + 16 + length, blob[at + 16:at + 16 + length]


def with_crc(body):
    return body + struct.pack("<I", zlib.crc32(body) & 0xFFFFFFFF)


def store(work, entry_type, blob):
    db = sqlite3.connect(catalog(work))
    try:
        db.execute("update entries set data = ? where type = ?", (blob, entry_type))
        db.commit()
    finally:
        db.close()


work = tempfile.mkdtemp(prefix="qor_cpty_docs_")
try:
    shutil.copytree(os.path.join(SOURCE, "data"), os.path.join(work, "data"))
    shutil.rmtree(os.path.join(work, "data", "scratch"), ignore_errors=True)
    os.makedirs(os.path.join(work, "data", "scratch"))

    code, log = run(work, "1_define")
    check(code == 0, "1_define exits 0 (%d):\n%s" % (code, log))
    first = entries(work)
    check(set(first) == {"RISK26", "RISK27"}, "both models are stored: %s" % sorted(first))
    text26 = value_item(first["RISK26"])[2]
    # The label is stored escaped, its UTF-8 as it is.
    check(b'label="a ]]&gt; b &lt;c&gt; &amp; &quot;d&quot; \'e\' \xc3\xa9"' in text26,
          "the counterparty label escaped: %r" % text26)
    check(b"<cptytype name=\"BANK\"" in text26 and b"super" in text26, "the sub-type and its super-type stored")

    for cycle in range(2):
        for name in ("2_resave", "3_rerun"):
            code, log = run(work, name)
            check(code == 0, "%s exits 0 in cycle %d (%d):\n%s" % (name, cycle, code, log))
            check(entries(work) == first, "%s in cycle %d stores the same documents" % (name, cycle))
            if name == "3_rerun":
                with open(os.path.join(work, name + ".lst")) as f:
                    listing = f.read()
                check("745" in listing and "740" in listing, "the stored models run again:\n" + listing)

    # An entry without VALUE (the item renamed), then a VALUE cut in the middle of an element.
    blob = first["RISK26"]
    start, end, text = value_item(blob)
    nameless = with_crc(blob[:start + 3] + b"VALUX" + blob[start + 8:-4])
    cut = len(text) // 2
    truncated = with_crc(blob[:start + 8] + struct.pack("<Q", cut) + text[:cut] + blob[end:-4])
    for label, damaged in (("no VALUE", nameless), ("cut VALUE", truncated)):
        store(work, "RISK26", damaged)
        shutil.rmtree(os.path.join(work, "data", "scratch", "res"), ignore_errors=True)
        os.makedirs(os.path.join(work, "data", "scratch", "res"))
        code, log = run(work, "4_open")
        with open(os.path.join(work, "4_open.lst")) as f:
            listing = f.read()
        check(code != 0, "%s: the open fails (%d)" % (label, code))
        check("RSKCPTYCON" in log, "%s: the log names the entry:\n%s" % (label, log))
        # Without the counterparty model the loans' methods read variables that have no storage:
        # the run is refused and writes no values.
        check("985" not in listing and "could not be generated" in log,
              "%s: the environment opens without the counterparty model:\n%s\n%s" % (label, log, listing))
        # The run names the variable its methods read, the model and why it was not loaded.
        reason = "the entry holds no document (VALUE)" if label == "no VALUE" else "unclosed token at line 1, column"
        flat = " ".join(log.split())   # the log wraps long lines
        check("598/3096 ERROR: The counterparty variable _PD_ has no value: the environment's counterparty model "
              "(entry RSKCPTYCON) could not be loaded: " + reason in flat and "Unable to link" not in log,
              "%s: the run says which model was not loaded and why:\n%s" % (label, log))
        check("ended with code 1" in log, "%s: the step ends with a non-zero code:\n%s" % (label, log))
        if label == "cut VALUE":
            check("line 1" in log and "column" in log, "the parse error's line and column:\n" + log)
        store(work, "RISK26", blob)
    code, log = run(work, "2_resave")
    check(code == 0 and entries(work) == first, "the entry put back opens and saves as before")
finally:
    shutil.rmtree(work, ignore_errors=True)

print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
