#!/usr/bin/env bash
# A SIGTERM or SIGINT that reaches qor in a program's last moments is never swallowed. Each round
# runs a program whose last statement saves an environment (a variable and a method of the
# round's own) and sends the signal at a random instant around that save: while the environment
# is held before it, just after "Saving environment", during the save, the end of the step and
# the run's end; a third of the rounds at a grid of instants up to a third of a second after the
# save. Rounds run with no load beside qor and with busy processes competing for the processors.
# A run that the signal reached ends by that signal with "ERROR: The run was stopped by ..." as
# the last line of its log, once, and leaves no WORK; a run that ends with 0 was already exiting
# when the signal was sent: the run is stopped (SIGSTOP) just before the signal, and /proc says
# whether it stopped alive or had begun to exit. After every round the environment opens and
# holds the round's variable and method both or neither; a run that ended with 0 kept both.
set -u
qor=$1
rounds=${2:-60}
. "$(dirname "$0")/isolated_work.sh"
command -v python3 > /dev/null || { echo "SKIP: python3 is needed to time the signals"; exit 77; }
mkdir tmp
export TMPDIR=$work/tmp

printf '%s\n' "proc zozu;" "  environment new=desk 'lib';" "  declare instvars=(base) num var;" \
  "  environment save;" "run;" > create.qor
"$qor" --log create.log create.qor > /dev/null 2>&1 || { echo "FAIL: the environment was not made"; cat create.log; exit 1; }

python3 - "$qor" "$rounds" <<'PY'
import os, random, re, signal, subprocess, sys, time

qor, rounds = sys.argv[1], int(sys.argv[2])
seed = int(os.environ.get("LATE_SIGNALS_SEED", str(int(time.time()))))
random.seed(seed)
failures = []
PF_EXITING = 0x4

def proc_state(pid):
    """The process's state letter and whether its exit has begun (PF_EXITING), from /proc."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return "X", True
    fields = stat[stat.rindex(")") + 2:].split()
    return fields[0], fields[0] in ("Z", "X") or (int(fields[6]) & PF_EXITING) != 0

def stopped_alive(pid):
    """Stops the process (SIGSTOP) and says whether it stopped alive: True once it is stopped
    before its exit began, False when its exit had begun. A stopped process cannot begin to exit,
    so a signal sent now reaches a run that has not ended: the classification is exact."""
    os.kill(pid, signal.SIGSTOP)
    end = time.monotonic() + 30
    while time.monotonic() < end:
        state, exiting = proc_state(pid)
        if exiting:
            return False
        if state in ("T", "t"):
            return True
        time.sleep(0.0005)
    return False

def wait_for(path, text, process, limit=120.0):
    """Polls the log until it holds `text`; False when the run ended first or never got there."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        try:
            with open(path) as f:
                if text in f.read():
                    return True
        except OSError:
            pass
        if process.poll() is not None:
            return False
        time.sleep(0.002)
    return False

def run(args, **kw):
    return subprocess.run([qor] + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw).returncode

# Rounds run under loads of their own: none, or busy processes beside qor (as many as the machine
# has processors, at most four, and half that), started before the round and ended after it.
cpus = max(1, min(4, os.cpu_count() or 1))
loads = [0, max(1, cpus // 2), cpus]
# Besides random instants, a grid of fixed ones a quarter of a second and so on after the save,
# where a loaded machine ends the step and the run.
grid = [0.15, 0.2, 0.23, 0.25, 0.28, 0.32]
busy = []
def start_load(n):
    for _ in range(n):
        busy.append(subprocess.Popen([sys.executable, "-c", "while True: pass"]))
def end_load():
    while busy:
        b = busy.pop()
        b.kill()
        b.wait()

kinds = {"hold": 0, "save": 0}
outcomes = {"signal": 0, "exit 0 after the end began": 0}
by_load = {n: 0 for n in loads}
for r in range(1, rounds + 1):
    with open("round.qor", "w") as f:
        f.write("proc zozu;\n  environment open=desk 'lib';\n"
                f"  declare instvars=(t{r}) num var;\n"
                f"  method m{r} kind=price; _value_ = t{r}; endmethod;\n"
                "  environment save;\nrun;\n")
    log = f"round{r}.log"
    which = signal.SIGINT if random.random() < 0.25 else signal.SIGTERM
    # Most rounds count from "Saving environment"; some from the environment being held, which
    # comes a little before it.
    anchor = "670/1019" if random.random() < 0.25 else "598/3047"
    kinds["hold" if anchor == "670/1019" else "save"] += 1
    # Half the rounds within the first tenth of a second, where the save and the run's end fall;
    # a third of the rounds at an instant of the grid instead.
    delay = random.uniform(0.0, 0.1 if random.random() < 0.5 else 0.35)
    if anchor == "598/3047" and r % 3 == 0:
        delay = grid[(r // 3) % len(grid)]
    load = loads[r % len(loads)]
    by_load[load] += 1
    start_load(load)
    p = subprocess.Popen([qor, "--msgids", "--log", log, "round.qor"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seen = wait_for(log, anchor, p)
    time.sleep(delay)
    already_ending = not stopped_alive(p.pid)
    p.send_signal(which)
    p.send_signal(signal.SIGCONT)
    code = p.wait()
    end_load()
    with open(log) as f:
        lines = f.read().splitlines()
    stops = [l for l in lines if "The run was stopped by" in l]
    name = signal.Signals(which).name
    where = f"round {r} ({name} {delay:.3f} s after {anchor}, {load} busy processes)"
    if not seen and code == 0 and not already_ending:
        failures.append(f"{where}: the log never showed {anchor}")
    if code == -which:
        outcomes["signal"] += 1
        if len(stops) != 1 or not lines or not re.fullmatch(
                rf"ERROR: The run was stopped by {name} (during|between|after|before) .*\.", lines[-1]):
            failures.append(f"{where}: ended by the signal, but the log ends: {lines[-3:]}")
    elif code == 0:
        if not already_ending:
            failures.append(f"{where}: exit 0 although the signal came before the run began to end")
        else:
            outcomes["exit 0 after the end began"] += 1
        if stops:
            failures.append(f"{where}: exit 0 with the line {stops[0]}")
    else:
        failures.append(f"{where}: ended with {code}; log ends {lines[-3:]}")
    left = os.listdir(os.environ["TMPDIR"])
    if left:
        failures.append(f"{where}: left {left} in the temporary directory")
        for entry in left:
            subprocess.run(["rm", "-rf", os.path.join(os.environ["TMPDIR"], entry)])
    staging = [n for n in os.listdir("lib") if n.endswith(".qortmp")]
    if staging:
        failures.append(f"{where}: left staging files {staging}")
    # The environment opens and holds the round's two changes both or neither.
    with open("check.qor", "w") as f:
        f.write("proc zozu;\n  environment open=desk 'lib';\n  print variables;\n  print methods;\nrun;\n")
    check = run(["--log", "check.log", "--print", "check.lst", "check.qor"])
    listing = open("check.lst").read() if os.path.exists("check.lst") else ""
    has_variable = re.search(rf"\bt{r}\b", listing) is not None
    has_method = re.search(rf"\bm{r}\b", listing, re.IGNORECASE) is not None
    if check != 0:
        failures.append(f"{where}: the environment does not open after it: {open('check.log').read()[-600:]}")
    elif has_variable != has_method:
        failures.append(f"{where}: the environment holds the variable {has_variable}, the method {has_method}")
    elif code == 0 and not has_variable:
        failures.append(f"{where}: the run ended with 0 but its save is not in the environment")

# The seed repeats a run's instants: LATE_SIGNALS_SEED=<seed>.
print(f"{rounds} rounds (seed {seed}): {kinds}, {outcomes}, rounds by busy processes {by_load}")
for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
PY
