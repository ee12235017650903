#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test program of the Windows build under Wine; CTest calls it for
# every test there (the build's CROSSCOMPILING_EMULATOR):
#
#     run_under_wine.sh PROGRAM.exe [Qt Test arguments...]
#
# The windows stage of scripts/test makes the Wine prefix and the X server
# and exports WINEPREFIX, DISPLAY and QUARN_WINDOWS_DLL_DIRS (the folders of
# Qt's and MinGW's DLLs, as Linux paths separated by ':'); without them the
# test fails, saying which is missing.
set -uo pipefail
for needed in WINEPREFIX DISPLAY QUARN_WINDOWS_DLL_DIRS; do
    if [ -z "${!needed:-}" ]; then
        echo "run_under_wine.sh: $needed is not set: run the windows stage of scripts/test" >&2
        exit 1
    fi
done
program="$1"
shift

# Wine passes no QT_ variable on to a Windows program unless it is spelled
# WINEQT_..., so the test's QT_QPA_PLATFORM=offscreen would be lost.
while IFS= read -r -d '' entry; do
    name="${entry%%=*}"
    [[ "$name" == QT_* ]] && export "WINE$name=${entry#*=}"
done < <(env -0)

# Drive Z: is the Linux root in every Wine prefix.
dll_path=""
IFS=: read -r -a dll_dirs <<<"$QUARN_WINDOWS_DLL_DIRS"
for dir in "${dll_dirs[@]}"; do
    dll_path+="${dll_path:+;}Z:${dir//\//\\}"
done
export WINEPATH="$dll_path" WINEDEBUG="${WINEDEBUG:--all}"


# A Windows program's console output does not reliably reach us: the test
# writes its report to a file, shown afterwards.
report="$(mktemp -p . "$(basename "$program" .exe)-XXXXXX.txt")"
trap 'rm -f "$report"' EXIT
# In a process group of its own, to be ended whole; its output (Wine's own
# complaints) into a file, so that nothing left of it holds CTest's pipe.
wine_output="$report.wine"
trap 'rm -f "$report" "$wine_output"' EXIT
setsid wine "$program" -o "$(basename "$report"),txt" "$@" >"$wine_output" 2>&1 &
pid=$!
# Under Wine a test program whose jobs ran tools now and then stays in its
# DLLs' detaching for good after its last test, its report complete (the
# program itself ends its process after its own cleanup for that reason).
# Once the report is finished, a program still there after a grace period
# is ended, and the report's verdict stands for its exit status.
finished_since=""
while kill -0 "$pid" 2>/dev/null; do
    if grep -aq '^\*\*\*\*\*\*\*\*\* Finished testing of' "$report" 2>/dev/null; then
        finished_since="${finished_since:-$SECONDS}"
        if ((SECONDS - finished_since >= 10)); then
            kill -KILL -- "-$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            cat "$report"
            echo "run_under_wine.sh: the program did not end 10 s after its report; ended it" >&2
            grep -aq '^Totals: [0-9]* passed, 0 failed' "$report"
            exit $?
        fi
    fi
    sleep 0.5
done
wait "$pid"
status=$?
cat "$report"
if ((status != 0)); then
    tail -n 50 "$wine_output" >&2
fi
exit "$status"
