#!/bin/sh
# Runs a test in a session bus of its own with a private runtime folder, so the
# accessibility bus that GTK starts in one test never meets another test's.
runtime=$(mktemp -d) || exit 1
chmod 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" dbus-run-session -- "$@"
status=$?
rm -rf "$runtime"
exit $status
