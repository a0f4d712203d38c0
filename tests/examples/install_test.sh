#!/usr/bin/env bash
# Installs the build to a temporary prefix, moves the prefix elsewhere and runs the installed
# worked example with the installed qor: the printed summary must be the one of
# tests/examples/book_risk.expected (the part after "--- print").
set -u
build=$1; expected=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/first" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "install failed"; exit 1; }
mv "$work/first" "$work/moved"
# Everything the installed qor reads lies under the prefix (the build tree is a fallback that
# would hide a missing file).
for f in bin/qor lib/velmora/libqorhost.so lib/velmora/libtolvane.so lib/velmora/libtolvanea.so \
         lib/velmora/libtolvanec.so lib/velmora/libtolvix.so share/velmora/messages/598.msg \
         share/velmora/samples/risk/currencies.qor7bdat share/velmora/examples/book_risk.qor \
         share/velmora/examples/results/.gitignore; do
  [ -e "$work/moved/$f" ] || { echo "not installed: $f"; exit 1; }
done
cp -r "$work/moved/share/velmora/examples" "$work/run"
unset RISKSAMP QORROOT DEZERIVO SEARCH_PATH AUDIT_FILE PWPATH
export QORUSER="$work/qoruser"
(cd "$work/run" && "$work/moved/bin/qor" --log "$work/log" book_risk.qor >"$work/print")
status=$?
[ "$status" = 0 ] || { cat "$work/log"; echo "the installed qor ended with code $status"; exit 1; }
sed -n '/^--- print$/,$p' "$expected" | tail -n +2 >"$work/want"
diff -u "$work/want" "$work/print"
