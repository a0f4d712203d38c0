#!/usr/bin/env bash
# Regenerates tests/e2e/data/older_release/: runs older_release.qor with qor (the first
# argument), then rewrites the name forms of the portfolio files as the older release's second
# library engine wrote them (length and capacity in the address word) and copies `desk` to
# `damaged`, whose scenario entry is then overwritten with bytes that are no list.
set -eu
qor=$1
here=$(cd "$(dirname "$0")" && pwd)
e2e=$(dirname "$here")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT; [ -n "${KEEP:-}" ] && trap - EXIT && echo "$work"
cp -r "$e2e/data" "$work/data"; rm -rf "$work/data/scratch" "$work/data/older_release"; mkdir -p "$work/data/scratch"
cp "$here/older_release.qor" "$work/"
(cd "$work" && QORUSER="$work/qoruser" "$qor" --msgids --log "$work/log" --print "$work/print" older_release.qor) ||
  { cat "$work/log"; exit 1; }
python3 "$here/older_release.py" "$work/data/scratch"
out="$e2e/data/older_release"
rm -rf "$out"; mkdir -p "$out"
cp -r "$work/data/scratch/." "$out/"
