#!/usr/bin/env bash
# A user's C function that faults ends qor by its signal, and the log's last line names the
# function and the method that called it: a null pointer read (SIGSEGV), an overflow of the
# thread's stack by endless recursion (SIGSEGV, named from the handler's own stack) and an abort (SIGABRT),
# for a function the compiler calls at its C address (one double), one called through its
# wrapper (an int argument, not THREADSAFE) and one machine code calls directly (three doubles),
# each on the interpreter and as machine code, with the faulting position priced by a pricing
# thread among many. The staging files the run left are swept by the next start.
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

command -v "${QOR_CC:-cc}" > /dev/null || { echo "SKIP: no C compiler"; exit 77; }

# Each function faults only for the position whose x is 1500, so the others are priced first.
program() {   # function call, then the C definitions
  cat <<QOR
options generic;
proc extfuncs out=work.models.faults label='functions that fault';
$2
run;
data work.pos; length InstID \$8; do i = 1 to 3000; InstID = cats('P', i); x = i; output; end; drop i; run;
data work.mkt; level = 1; run;
proc zozu;
  environment new=fx 'lib';
  declare rfvars=(level) num var instvars=(x) num var;
  method pricer kind=price; _value_ = level * $1; endmethod;
  instrument Fn variables=(x) methods=(price pricer);
  instdata pos file=work.pos type=Fn format=simple;
  sources book pos;
  read book out=bookfile;
  marketdata mkt file=work.mkt type=current;
  price portfolio=bookfile data=(mkt) out=v outpath='lib';
run;
QOR
}
direct='  threadsafe;
  double nullread(double x);
  source;
  double nullread(double x) { volatile double *p = 0; return x > 1499.5 && x < 1500.5 ? *p : x; }
  endsource;'
wrapped='  double nullreadn(double x, int n);
  source;
  double nullreadn(double x, int n) { volatile double *p = 0; return x > 1499.5 && x < 1500.5 ? *p : x + n; }
  endsource;'
three='  threadsafe;
  double nullread3(double x, double a, double b);
  source;
  double nullread3(double x, double a, double b) { volatile double *p = 0; return x > 1499.5 && x < 1500.5 ? *p : x + a + b; }
  endsource;'
overflow='  threadsafe;
  double deepdown(double x);
  source;
  double deepdown(double x) {
    volatile char frame[4096];
    frame[0] = (char)x;
    if (x > 1499.5 && x < 1500.5) return deepdown(x) + frame[0];
    return x;
  }
  endsource;'
aborting='  threadsafe;
  double stopper(double x);
  source;
  void abort(void);
  double stopper(double x) { if (x > 1499.5 && x < 1500.5) abort(); return x; }
  endsource;'

# case: name, call, definitions, signal number, signal name
check() {
  local name=$1 call=$2 defs=$3 number=$4 signal=$5 function=$6 tier
  for tier in vm native; do
    rm -rf lib; mkdir lib
    program "$call" "$defs" > "$name.qor"
    QOR_METHODS_TIER=$tier "$qor" --log "$name.$tier.log" "$name.qor" > /dev/null 2>&1
    local status=$?
    [ "$status" = $((128 + number)) ] || fail "$name ($tier): exit status $status, not the signal's $((128 + number))"
    local last
    last=$(tail -n 1 "$name.$tier.log")
    case "$last" in
      "ERROR: The external C function $function called by method PRICER ended the run with signal $signal"*) ;;
      *) fail "$name ($tier): the log's last line is: $last" ;;
    esac
    # The next start sweeps what the run was writing when it ended.
    printf "libname lib 'lib';\nlibname v 'lib/v';\n" > next.qor
    "$qor" --log next.log next.qor > /dev/null 2>&1 || fail "$name ($tier): the next run failed: $(cat next.log)"
    local left
    left=$(find . -name '*.qortmp' | head -3)
    [ -z "$left" ] || fail "$name ($tier): staging files survived the next start: $left"
  done
}

check direct 'nullread(x)' "$direct" 11 SIGSEGV nullread
check wrapped 'nullreadn(x, 2)' "$wrapped" 11 SIGSEGV nullreadn
check three 'nullread3(x, 1, 2)' "$three" 11 SIGSEGV nullread3
check overflow 'deepdown(x)' "$overflow" 11 SIGSEGV deepdown
check aborting 'stopper(x)' "$aborting" 6 SIGABRT stopper

[ "$failures" = 0 ] && echo "external function faults: all cases passed"
[ "$failures" = 0 ]
