#!/usr/bin/env bash
# A SIGTERM that reaches a run while it puts its result set into place never leaves a stopped
# run's set to pass for a kept one. Each round runs into one output with a book of its own size
# and sends SIGTERM at a random instant: most rounds a few milliseconds after the record of its
# switch (or that record's staging file) appears, the rest anywhere while it stages. Then:
# - a run whose log says its results are kept (598/4772, or 598/4793 from the signal that waited
#   for the switch) left its own set in place: INSTVALS has its book's rows;
# - any other run left the set in place before it, untouched, and nothing for the next run to
#   finish: the next round's run does not say it finished a switch (598/4775) unless this run said
#   its switch stopped part way (598/4778 or 4794).
# The size of INSTVALS tells the sets apart: it grows by the same number of bytes per row, which two
# calibration runs measure. The seed of the random instants is printed; SWITCH_SIGNALS_SEED
# repeats a sequence.
set -u
qor=$1
rounds=${2:-50}
. "$(dirname "$0")/isolated_work.sh"
command -v python3 > /dev/null || { echo "SKIP: python3 is needed to time the signals"; exit 77; }
mkdir out

. "$(dirname "$0")/desk_book.sh"
desk_environment sig

python3 - "$qor" "$rounds" <<'PY'
import os, random, signal, subprocess, sys, time

qor, rounds = sys.argv[1], int(sys.argv[2])
seed = int(os.environ.get("SWITCH_SIGNALS_SEED", str(int(time.time()))))
random.seed(seed)
print(f"seed {seed}")
stage = "out/res/.qor7ostage"
failures = []

def write_run(n, x):
    with open("run.qor", "w") as f:
        f.write(f"""libname keep 'lib';
data work.lins; length InstID $8 desk $8; do i = 1 to {n}; InstID = cats('L', i); desk = cats('D', mod(i, 7)); qty = i; output; end; drop i; run;
data keep.mkt; x = {x}; y = 1; run;
proc zozu;
  environment open=sig 'lib';
  instdata lins file=work.lins type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata cur file=keep.mkt type=current;
  project p1 portfolio=bookfile analysis=(sens up) crossclass=byDesk marketdata=(cur) rundate='15MAR2021'd
          out=res outpath='out' instvals allprice;
  runproject p1;
run;
""")

def instvals_size():
    sizes = [os.path.getsize(os.path.join("out/res", f)) for f in os.listdir("out/res")
             if f.startswith("instvals.")]
    return sizes[0] if len(sizes) == 1 else None

def log_of(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""

staged_for = []                    # how long calibration runs held their staging directory
def calibrate(n):
    write_run(n, 2)
    p = subprocess.Popen([qor, "--msgids", "--log", "calibrate.log", "run.qor"], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    while p.poll() is None and not os.path.isdir(stage):
        pass
    began = time.monotonic()
    rc = p.wait(timeout=300)
    staged_for.append(time.monotonic() - began)
    if rc != 0 or "598/4772" not in log_of("calibrate.log"):
        print("FAIL: a calibration run failed"); print(log_of("calibrate.log")); sys.exit(1)
    return instvals_size()

s1, s2 = calibrate(100), calibrate(200)
per_row = (s2 - s1) / 100
def expected_size(n):
    return s1 + per_row * (n - 100)
if calibrate(150) != expected_size(150):
    print("FAIL: INSTVALS does not grow by the same bytes per row"); sys.exit(1)

def switch_record_seen():
    try:
        return any(name.startswith(".qor7oswitch") for name in os.listdir(stage))
    except OSError:
        return False

in_place = 150                     # the book size of the set in place
finish_owed = False                # a run's switch stopped part way: the next run finishes it
counts = {"kept by the signal": 0, "kept before the signal": 0, "not kept": 0, "in part": 0, "ended first": 0}
deadline = time.monotonic() + 900
for r in range(1, rounds + 1):
    if time.monotonic() > deadline:
        failures.append(f"round {r}: out of time"); break
    n = 300 + r
    write_run(n, 2 + r)
    log = f"round{r}.log"
    # Most rounds aim at the switch itself: a few milliseconds after its record appears. The rest
    # aim anywhere while the run stages its results, before the switch as well.
    at_switch = random.random() < 0.7
    delay = random.uniform(0, 0.004) if at_switch else random.uniform(0, max(staged_for))
    p = subprocess.Popen([qor, "--msgids", "--log", log, "run.qor"], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    end = time.monotonic() + 300
    # The output's note (598/1400) comes just before the run stages; a stopped run's staging
    # directory stays until then.
    while p.poll() is None and not (switch_record_seen() if at_switch else "598/1400" in log_of(log)) and \
            time.monotonic() < end:
        time.sleep(0 if at_switch else 0.0005)
    time.sleep(delay)
    try:
        p.send_signal(signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        rc = p.wait(timeout=120)
    except subprocess.TimeoutExpired:
        p.kill(); p.wait()
        failures.append(f"round {r}: the run did not end after SIGTERM"); continue
    text = log_of(log)
    stopped = rc == -signal.SIGTERM
    said_kept = "598/4772" in text or "598/4793" in text or "598/4798" in text
    said_in_part = "598/4778" in text or "598/4794" in text
    finished = "598/4775" in text
    if finished and not finish_owed:
        failures.append(f"round {r}: finished a switch no run had left to finish (seed {seed})")
    if finish_owed and not finished and not stopped:
        failures.append(f"round {r}: did not finish the switch the run before left")
    if rc == 0:
        counts["ended first"] += 1
    elif not stopped:
        failures.append(f"round {r}: ended with status {rc}, not by the signal")
    size = instvals_size()
    if said_in_part:
        counts["in part"] += 1
        finish_owed = True
        in_place = n
        continue
    finish_owed = False
    if said_kept:
        if stopped:
            counts["kept by the signal" if "598/4793" in text else "kept before the signal"] += 1
        if size != expected_size(n):
            failures.append(f"round {r}: says its results are kept, but INSTVALS has {size} bytes, "
                            f"not {expected_size(n)} (seed {seed})")
        in_place = n
    else:
        counts["not kept"] += 1
        if size != expected_size(in_place):
            failures.append(f"round {r}: stopped without keeping its results, but INSTVALS has {size} bytes, "
                            f"not the earlier set's {expected_size(in_place)} (seed {seed})")
        if os.path.exists(os.path.join(stage, ".qor7oswitch")):
            failures.append(f"round {r}: stopped without keeping its results, but left its switch for the next run")
    lines = text.rstrip().splitlines()
    if stopped and (not lines or not lines[-1].startswith("ERROR: The run was stopped by SIGTERM")):
        failures.append(f"round {r}: the log does not end with the stop line: {lines[-3:]} (rc {rc})")
print("outcomes:", ", ".join(f"{k} {v}" for k, v in counts.items()))
for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
PY
