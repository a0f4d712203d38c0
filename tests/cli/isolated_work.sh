# Sourced by the command-line tests: a fresh work directory (removed at exit) with a library
# folder, a user profile of its own and none of the engine's environment variables from outside.
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir lib
export QORUSER="$work/qoruser"
unset RISKSAMP QORROOT DEZERIVO SEARCH_PATH AUDIT_FILE PWPATH
failures=0
