#!/bin/sh
# Writes qorhost.txt beside this script: the functions of libqorhost.so that start-up executes,
# then those a run adds on the VM, then those its compiles add (LLVM's), each group in the order
# callgrind first saw them. The build links libqorhost with them laid out in that order, so that
# each phase's code lies together (docs/process-memory.md). Run it again when the runtime's
# start-up or LLVM's version changes much; a function that is no longer there is passed over.
#
# usage: tools/function_order/make_order.sh BUILD_DIR   (a build of this tree, with valgrind)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
qor=$(cd "$1" && pwd)/bin/qor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/profile/* "$work"/
cd "$work"
profile() {   # profile NAME TIER PROGRAM
    rm -rf scratch && mkdir scratch
    QOR_METHODS_TIER=$2 QORUSER=$work valgrind --tool=callgrind --demangle=no --callgrind-out-file="$1.out" \
        "$qor" --log "$1.log" --print "$1.lst" "$3" > "$1.valgrind" 2>&1
    python3 "$here/callgrind_functions.py" "$1.out" libqorhost.so > "$1.functions"
}
profile start vm start.qor
profile vm vm run.qor
profile native native run.qor
# Each function once, in its first group.
cat start.functions vm.functions native.functions | awk '!seen[$0]++' > "$here/qorhost.txt"
echo "$(wc -l < "$here/qorhost.txt") functions in $here/qorhost.txt"
