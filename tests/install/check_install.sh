#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the tool as a user gets it:
# bin/lexoconv runs, share/man/man1/lexoconv.1 renders without warnings, and
# the manual names every option of the usage text and every dictionary of the
# list. Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
binary="$prefix/bin/lexoconv"
manual="$prefix/share/man/man1/lexoconv.1"
[ -x "$binary" ] || { echo "no executable bin/lexoconv"; exit 1; }
[ -f "$manual" ] || { echo "no share/man/man1/lexoconv.1"; exit 1; }

"$binary" -V >/dev/null || { echo "bin/lexoconv -V failed"; exit 1; }

warnings=$(preconv "$manual" | tbl | groff -man -Tutf8 -ww -z 2>&1 || true)
[ -z "$warnings" ] || { echo "groff: $warnings"; exit 1; }

# Every option letter of the usage text has its own entry (.B \-x).
letters=$(LC_ALL=C "$binary" -? | LC_ALL=C sed -n 's/^  -\(.\)  .*  -\(.\)  .*/\1 \2/p')
count=0
for letter in $letters; do
    count=$((count + 1))
    grep -qxF ".B \\-$letter" "$manual" || { echo "the manual has no entry for -$letter"; exit 1; }
done
[ "$count" -eq 22 ] || { echo "read $count options from the usage text, expected 22"; exit 1; }

# Every dictionary number of the list has its row in the table.
numbers=$(LC_ALL=C "$binary" -v | LC_ALL=C grep -ao '[ 0-9][0-9]: ' | tr -d ' :')
count=0
for number in $numbers; do
    count=$((count + 1))
    grep -qP "^$number\t" "$manual" || { echo "the manual has no row for dictionary $number"; exit 1; }
done
[ "$count" -eq 31 ] || { echo "read $count dictionaries from the list, expected 31"; exit 1; }
echo "install layout and manual: ok"
