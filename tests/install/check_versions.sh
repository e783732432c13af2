#!/usr/bin/env bash
# The one version, project(VERSION) in CMakeLists.txt, and its date, the one
# of its entry in CHANGELOG.md ("unreleased" while it has none), are what the
# texts a user reads say: README.md names this version's package and zip,
# and no other version beside the program's name (nor does the zip's
# README.txt); the manual pages configured into BUILD_DIR carry both.
# Usage: check_versions.sh SOURCE_DIR [BUILD_DIR]
set -euo pipefail
source=$1
build=${2:-}
version=$(sed -n 's/^project(lexoconv VERSION \([0-9][0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || { echo "no version in CMakeLists.txt (project(lexoconv VERSION x.y.z ...))"; exit 1; }
date=$(sed -n "s/^## ${version//./\\.} — \([0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\)\$/\1/p" "$source/CHANGELOG.md" | head -1)
[ -n "$date" ] || date=unreleased

failed=0
complain() { echo "$*"; failed=1; }

# A version beside the program's name: lexoconv_1.0.0_amd64.deb,
# lexoconv-1.0.0.tar.gz, "lexoconv 1.0.0", "バージョン 1.0.0".
for text in README.md packaging/windows/README.txt; do
    while read -r named; do
        [ "$named" = "$version" ] || complain "$text names version $named; CMakeLists.txt says $version"
    done < <(grep -oP '(lexoconv[-_ ]|バージョン )\K[0-9]+\.[0-9]+\.[0-9]+' "$source/$text" | sort -u)
done
for file in "lexoconv_${version}_amd64.deb" "lexoconv-${version}-windows-x64.zip"; do
    grep -qF "$file" "$source/README.md" || complain "README.md does not name $file"
done

if [ -n "$build" ]; then
    for page in lexoconv lexoconv-gaiji-sheet; do
        grep -q "^\.TH [^ ]* 1 \"$date\" \"lexoconv $version\" " "$build/docs/$page.1" \
            || complain "docs/$page.1 does not carry $date and version $version: $(grep '^\.TH' "$build/docs/$page.1")"
    done
fi
[ "$failed" -eq 0 ] && echo "version $version ($date) in step: ok"
exit "$failed"
