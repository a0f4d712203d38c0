#!/usr/bin/env bash
# A program piped into `qor -`, or redirected into qor without a file name, runs as a file would:
# its output, its line numbers in messages and its exit status are those of the same program
# in a file.
set -u
qor=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
export QORUSER=$work/qoruser
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
printf '%%put first line;\nlibnme x "data";\n%%put last line;\n' > program.qor

"$qor" program.qor > from_file.out 2>&1; file_status=$?
printf '%%put first line;\nlibnme x "data";\n%%put last line;\n' | "$qor" - > from_pipe.out 2>&1; pipe_status=$?
"$qor" < program.qor > redirected.out 2>&1; redirected_status=$?

[ "$file_status" = 1 ] || fail "the program file ended with $file_status, not 1"
for run in from_pipe redirected; do
  [ "$run" = from_pipe ] && status=$pipe_status || status=$redirected_status
  [ "$status" = "$file_status" ] || fail "$run ended with $status, the file with $file_status"
  cmp -s from_file.out "$run.out" || { fail "$run wrote other output than the file"; diff from_file.out "$run.out"; }
done
grep -qF "Statement LIBNME on line 2" from_pipe.out || fail "the piped program's error lacks its line"
grep -qF "last line" from_pipe.out || fail "the piped program did not run to its end"
[ $failures = 0 ] && echo "all cases passed"
exit $((failures > 0))
