#!/bin/sh
# Runs an optimisation with the module qornlobr missing: a copy of qor and of every library beside
# it but that one, in an empty directory, with no module path, runs
# tests/nlobridge/without_bridge/optimisation_run.qor through the e2e runner, which compares its
# log with the expected one ("could not load qornlobr bridge: Bye.", the analysis disabled).
# usage: analysis_without_bridge.sh <qor>
set -eu
bin=$(cd "$(dirname "$1")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/bin"
for file in "$bin"/*; do
  case "$(basename "$file")" in libqornlobr*) continue ;; esac
  [ -f "$file" ] && cp "$file" "$dir/bin/"
done
# The sample library the build writes beside bin/, so that the run assigns it as usual.
[ -d "$bin/../share" ] && cp -r "$bin/../share" "$dir/share"
unset QOR_MODULE_PATH
# The program with its expected log and the data of the e2e programs.
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir/case"
cp "$here"/without_bridge/optimisation_run.* "$dir/case/"
cp -r "$here/../e2e/data" "$dir/case/data"
"$here/../e2e/run_e2e.sh" "$dir/bin/$(basename "$1")" "$dir/case/optimisation_run.qor"
