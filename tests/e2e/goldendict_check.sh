#!/usr/bin/env bash
# A real reader shows the books' special characters: four small books
# (dictionary 1, dictionary 36 under -g, -T and -e, dictionary 37, dictionary
# 24 under -e) converted into one volume, a word looked up in GoldenDict, and
# the article text it copies compared with the UTF-8 the sources spell.
# Without the readers' map files GoldenDict shows its own table's letters
# ("dàg" for "dɔg") or drops the gaiji ("nio" for "niño"); the labels of -e
# copy framed, in dictionary 24 (whose full-width gaiji are its character
# font) as text. The same once more with the books' files compressed (-z):
# GoldenDict reads the .ebz files as the plain ones.
#   goldendict_check.sh LEXOCONV LEXOCONV-SAMPLE SCRIPTS/GOLDENDICT
# Exit 77 (a skip) when no display server can be started here.
set -euo pipefail
lexoconv=$1
sample=$2
goldendict=$3
work=$(mktemp -d /tmp/lexoconv-reader-check.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Every book needs an entry after the one looked up: GoldenDict 1.5 cannot
# index a book of a single entry.
cat >"$work/1.txt" <<'EOF'
dictionary 1
entry dog | \x20[dɔg] n. | perro; un niño y su perro en el café. | DOG
entry zebra | \x20n. | cebra. | ZEBRA
EOF
cat >"$work/36.txt" <<'EOF'
dictionary 36
entry dog | \x20\b[dɔg]\d n. | 犬. the [ðə] dog's life; Häuser, tülavur. -類語- hound, \xFE\xA1\x4E\xFF\xFFy. | DOG, 犬
entry zebra | \x20n. | シマウマ. | ZEBRA
EOF
cat >"$work/37.txt" <<'EOF'
dictionary 37
entry dog | \x20[dɔg] | 犬; measure [méʒər], sing [siŋ], shop [ʃɑp]. | DOG
entry zebra | | シマウマ. | ZEBRA
EOF
cat >"$work/24.txt" <<'EOF'
dictionary 24
entry dog | \x20-名- | 狗. | DOG
entry zebra | | 斑. | ZEBRA
EOF
expected=$(cat <<'EOF'
dog [dɔg] n.
perro; un niño y su perro en el café.
犬. the [ðə] dog's life; Häuser, tülavur. 〔類語〕 hound, -́y.
dog [dɔg]
犬; measure [méʒər], sing [siŋ], shop [ʃɑp].
dog 〔名〕
狗.
EOF
)
for form in plain compressed; do
    mkdir "$work/$form"
    for book in "1" "36 -g -T -e" "37" "24 -e"; do
        set -- $book
        [ -d "$work/source-$1" ] || "$sample" "$work/$1.txt" "$work/source-$1" >/dev/null
        [ "$form" = plain ] || set -- "$1" -z "${@:2}"
        "$lexoconv" "${@:2}" "$1" "$work/source-$1/" "$work/$form/" >/dev/null
    done
    [ "$form" = plain ] || [ -f "$work/$form/VODIRI36/DATA/HONMON.ebz" ] || { echo "-z wrote no HONMON.ebz"; exit 1; }
    "$goldendict" "$work/$form" dog "$expected"
done
