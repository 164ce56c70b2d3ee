#!/usr/bin/env bash
# Twenty thousand small files (100 to 2,000 bytes, deterministic content) in
# nested folders: `cumulor-zip` a, l, t and x against Info-ZIP zip -q -r,
# unzip -l, unzip -tq and unzip -q, whole processes in one run; and "a-each",
# the files of one flat folder (5,000 by default) named one by one on the
# command line, as a shell glob gives them, against zip -q with the same
# arguments. Rounds interleave the two sides so that noise on a shared machine
# hits both; the medians and their ratio (cumulor / Info-ZIP) are reported.
# Usage: bench/many_items.sh [CUMULOR_ZIP_BINARY] [ROUNDS] [FILES] [NAMED]
#        (a Release build is the fair one)
set -euo pipefail
czip=$(realpath "${1:-build-rel/tools/cumulor-zip}")
rounds=${2:-5}
files=${3:-20000}
named=${4:-5000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/src" "$files" "$named" <<'PY'
import random, sys
from pathlib import Path
root, count, named = Path(sys.argv[1]) / "tree", int(sys.argv[2]), int(sys.argv[3])
flat = Path(sys.argv[1]) / "flat"
flat.mkdir(parents=True)
rng = random.Random(16)
words = [b"alpha", b"beta", b"gamma", b"delta", b"eleve", b"classe", b"reponse", b"\r\n"]
for i in range(count):
    folder = root / f"d{i % 20:02}" / f"s{i // 20 % 50:02}"
    folder.mkdir(parents=True, exist_ok=True)
    size = rng.randint(100, 2000)
    data = bytearray()
    while len(data) < size:
        data += rng.choice(words) if rng.random() < 0.7 else rng.randbytes(8)
    (folder / f"f{i:05}.txt").write_bytes(bytes(data[:size]))
    if i < named:
        (flat / f"f{i:05}.txt").write_bytes(bytes(data[:size]))
PY
echo "$files files in a tree and $named in one folder, $(du -sh "$work/src" | cut -f1) on disk"
# The flat folder's files as a glob names them, each an argument of its own.
mapfile -t each < <(cd "$work/src" && printf '%s\n' flat/*)

# Wall seconds of one command run in the given folder.
wall() {
    local dir=$1 TIMEFORMAT='%R' t
    shift
    t=$( { time (cd "$dir" && "$@" >/dev/null 2>&1); } 2>&1 )
    echo "$t"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Both are given the folder to add recursively, then the flat folder's files.
declare -A times
record() { times[$1]+="$2 "; }
for round in $(seq "$rounds"); do
    rm -f "$work/src/c.zip" "$work/src/i.zip" "$work/src/ce.zip" "$work/src/ie.zip"
    record a.c "$(wall "$work/src" "$czip" a -r c.zip tree)"
    record a.i "$(wall "$work/src" zip -q -r i.zip tree)"
    record a-each.c "$(wall "$work/src" "$czip" a ce.zip "${each[@]}")"
    record a-each.i "$(wall "$work/src" zip -q ie.zip "${each[@]}")"
    record l.c "$(wall "$work/src" "$czip" l c.zip)"
    record l.i "$(wall "$work/src" unzip -l i.zip)"
    record t.c "$(wall "$work/src" "$czip" t c.zip)"
    record t.i "$(wall "$work/src" unzip -tq i.zip)"
    rm -rf "$work/xc" "$work/xi"
    mkdir "$work/xc" "$work/xi"
    record x.c "$(wall "$work/xc" "$czip" x ../src/c.zip)"
    record x.i "$(wall "$work/xi" unzip -q ../src/i.zip)"
done
"$czip" t "$work/src/c.zip" >/dev/null
unzip -tq "$work/src/c.zip" >/dev/null
diff -r "$work/xc/tree" "$work/src/tree"
unzip -tq "$work/src/ce.zip" >/dev/null
diff <(unzip -Z1 "$work/src/ce.zip") <(unzip -Z1 "$work/src/ie.zip")

printf '%-6s %12s %12s %8s\n' verb cumulor infozip ratio
for verb in a a-each l t x; do
    # shellcheck disable=SC2086
    c=$(median ${times[$verb.c]}) i=$(median ${times[$verb.i]})
    printf '%-6s %11.3fs %11.3fs %7.2fx\n' "$verb" "$c" "$i" "$(awk -v c="$c" -v i="$i" 'BEGIN { print c / i }')"
done
echo "medians of $rounds interleaved rounds, wall time"
