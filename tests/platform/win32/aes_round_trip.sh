#!/bin/sh
# cumulor-zip.exe under Wine against Linux's 7-Zip with WinZip AES, coded by
# Windows' own CNG: what `a -p` writes passes `7zz t`, archives 7zz writes in
# the three key strengths extract to the same bytes, and a wrong password
# extracts nothing and fails.
# Usage: aes_round_trip.sh WINE CUMULOR-ZIP.EXE
set -eu
wine=$1
exe=$2
command -v 7zz >/dev/null || { echo "7zz not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
head -c 300000 /dev/urandom > "$work/src/noise.bin"
seq 1 30000 > "$work/src/text.txt"
: > "$work/src/empty.txt"
# Wine sees the host root as drive Z:.
win() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
cd "$work/src"
"$wine" "$exe" a "$(win "$work/w.zip")" -p 'mot de passe' noise.bin text.txt empty.txt </dev/null >/dev/null
7zz t -bd -p'mot de passe' "$work/w.zip" >/dev/null
for strength in AES128 AES192 AES256; do
    7zz a -tzip -bd -mem=$strength -p'mot de passe' "$work/$strength.zip" noise.bin text.txt empty.txt >/dev/null
    mkdir "$work/$strength"
    "$wine" "$exe" x "$(win "$work/$strength.zip")" -d "$(win "$work/$strength")" -p 'mot de passe' </dev/null >/dev/null
    diff -r "$work/src" "$work/$strength"
done
mkdir "$work/wrong"
if "$wine" "$exe" x "$(win "$work/AES256.zip")" -d "$(win "$work/wrong")" -p wrong </dev/null >/dev/null 2>&1; then
    echo "a wrong password extracted" >&2
    exit 1
fi
[ -z "$(ls -A "$work/wrong")" ] || { echo "a wrong password left files" >&2; exit 1; }
echo "AES both ways: same bytes"
