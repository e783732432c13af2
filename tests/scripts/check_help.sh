#!/usr/bin/env bash
# Every script under scripts/ answers -h and --help with its usage and exit 0,
# and an argument it does not take with the usage on standard error and exit
# 2, all before it builds, installs or writes anything: no file of the
# checkout (build trees aside) changes, and git sees no change. A script
# that would go to work is stopped after a minute.
# Usage: check_help.sh SOURCE_DIR
set -euo pipefail
root=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git_status() { git -C "$root" status --porcelain 2>/dev/null || true; }
before=$(git_status)
touch "$work/stamp"
sleep 0.1  # a file written from here on is newer than the stamp

failed=0
count=0
for script in "$root"/scripts/*; do
    [ -f "$script" ] && [ -x "$script" ] || continue
    name=scripts/${script##*/}
    count=$((count + 1))
    for help in -h --help; do
        code=0
        timeout 60 "$script" "$help" >"$work/out" 2>"$work/err" </dev/null || code=$?
        if [ "$code" -ne 0 ] || ! grep -q "^usage: $name" "$work/out"; then
            echo "$name $help: exit $code, output: $(head -c 300 "$work/out" "$work/err")"
            failed=1
        fi
    done
    code=0
    timeout 60 "$script" --no-such-option >"$work/out" 2>"$work/err" </dev/null || code=$?
    if [ "$code" -ne 2 ] || ! grep -q "^usage: $name" "$work/err"; then
        echo "$name --no-such-option: exit $code (expected 2 and the usage on standard error)"
        failed=1
    fi
done
[ "$count" -ge 7 ] || { echo "found $count scripts in $root/scripts, expected at least 7"; exit 1; }

# Build trees (a CMakeCache.txt in them) and .git are where other work writes.
changed=$(find "$root" -path "$root/.git" -prune -o -type d -exec test -f '{}/CMakeCache.txt' ';' -prune \
               -o -newer "$work/stamp" -print)
if [ -n "$changed" ]; then
    echo "the scripts wrote into the checkout: $changed"
    failed=1
fi
if [ "$(git_status)" != "$before" ]; then
    echo "git status changed: $(diff <(echo "$before") <(git_status) | head -5)"
    failed=1
fi
[ "$failed" -eq 0 ] && echo "the $count scripts answer --help and refuse an unknown argument: ok"
exit "$failed"
