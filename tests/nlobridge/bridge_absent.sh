#!/bin/sh
# Runs the bridge's tests from a copy of their program in an empty directory, with no module
# path: the module qornlobr is then nowhere to be found and its load must fail by name.
# usage: bridge_absent.sh <nlobridge_tests>
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$1" "$dir/"
unset QOR_MODULE_PATH
"$dir/$(basename "$1")" --gtest_also_run_disabled_tests --gtest_filter='NloBridgeAbsent.*'
