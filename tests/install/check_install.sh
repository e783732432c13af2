#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the tool as a user gets it:
# bin/lexoconv runs, its manual pages (lexoconv.1, and lexoconv-gaiji-sheet.1
# when that tool is built) render without warnings and carry the version that
# -V prints, and the manual names every option of the usage text (the two
# columns and the lines below them) and every dictionary of the list. Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
binary="$prefix/bin/lexoconv"
manual="$prefix/share/man/man1/lexoconv.1"
[ -x "$binary" ] || { echo "no executable bin/lexoconv"; exit 1; }
[ -f "$manual" ] || { echo "no share/man/man1/lexoconv.1"; exit 1; }

version=$(LC_ALL=C.UTF-8 "$binary" -V | sed -n 's/^lexoconv バージョン \([0-9.]*\)$/\1/p') \
    || { echo "bin/lexoconv -V failed"; exit 1; }
[ -n "$version" ] || { echo "bin/lexoconv -V prints no version: $(LC_ALL=C.UTF-8 "$binary" -V)"; exit 1; }

pages=("$manual")
[ -x "$prefix/bin/lexoconv-gaiji-sheet" ] && pages+=("$prefix/share/man/man1/lexoconv-gaiji-sheet.1")
for page in "${pages[@]}"; do
    [ -f "$page" ] || { echo "no ${page#"$prefix/"}"; exit 1; }
    warnings=$(preconv "$page" | tbl | groff -man -Tutf8 -ww -z 2>&1 || true)
    [ -z "$warnings" ] || { echo "groff on ${page##*/}: $warnings"; exit 1; }
    grep -q "^\.TH .* \"lexoconv $version\" " "$page" || { echo "${page##*/} does not say version $version"; exit 1; }
done

# Every option letter of the usage text has its own entry (.B \-x).
letters=$(LC_ALL=C "$binary" -? | LC_ALL=C sed -n 's/^  -\(.\)  .*  -\(.\)  .*/\1 \2/p')
count=0
for letter in $letters; do
    count=$((count + 1))
    grep -qxF ".B \\-$letter" "$manual" || { echo "the manual has no entry for -$letter"; exit 1; }
done
[ "$count" -eq 22 ] || { echo "read $count options from the usage text, expected 22"; exit 1; }
# And those on lines of their own below the two columns.
later=$(LC_ALL=C "$binary" -? | LC_ALL=C sed -n 's/^  -\(.\)       .*/\1/p')
[ -n "$later" ] || { echo "read no option from the lines below the two columns"; exit 1; }
for letter in $later; do
    grep -qxF ".B \\-$letter" "$manual" || { echo "the manual has no entry for -$letter"; exit 1; }
done

# Every dictionary number of the list has its row in the table.
numbers=$(LC_ALL=C "$binary" -v | LC_ALL=C grep -ao '[ 0-9][0-9]: ' | tr -d ' :')
count=0
for number in $numbers; do
    count=$((count + 1))
    grep -qP "^$number\t" "$manual" || { echo "the manual has no row for dictionary $number"; exit 1; }
done
[ "$count" -eq 31 ] || { echo "read $count dictionaries from the list, expected 31"; exit 1; }
echo "install layout and manual: ok"
