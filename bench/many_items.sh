#!/usr/bin/env bash
# Twenty thousand small files (100 to 2,000 bytes, deterministic content) in
# nested folders: `cumulor-zip` a, l, t and x against Info-ZIP zip -q -r,
# unzip -l, unzip -tq and unzip -q, whole processes in one run. Rounds
# interleave the two sides so that noise on a shared machine hits both; the
# medians and their ratio (cumulor / Info-ZIP) are reported.
# Usage: bench/many_items.sh [CUMULOR_ZIP_BINARY] [ROUNDS] [FILES]
#        (a Release build is the fair one)
set -euo pipefail
czip=$(realpath "${1:-build-rel/tools/cumulor-zip}")
rounds=${2:-5}
files=${3:-20000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/src/tree" "$files" <<'PY'
import random, sys
from pathlib import Path
root, count = Path(sys.argv[1]), int(sys.argv[2])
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
PY
echo "$files files, $(du -sh "$work/src" | cut -f1) on disk"

# Wall seconds of one command run in the given folder.
wall() {
    local dir=$1 TIMEFORMAT='%R' t
    shift
    t=$( { time (cd "$dir" && "$@" >/dev/null 2>&1); } 2>&1 )
    echo "$t"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Both are given the folder to add recursively.
declare -A times
record() { times[$1]+="$2 "; }
for round in $(seq "$rounds"); do
    rm -f "$work/src/c.zip" "$work/src/i.zip"
    record a.c "$(wall "$work/src" "$czip" a -r c.zip tree)"
    record a.i "$(wall "$work/src" zip -q -r i.zip tree)"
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

printf '%-6s %12s %12s %8s\n' verb cumulor infozip ratio
for verb in a l t x; do
    # shellcheck disable=SC2086
    c=$(median ${times[$verb.c]}) i=$(median ${times[$verb.i]})
    printf '%-6s %11.3fs %11.3fs %7.2fx\n' "$verb" "$c" "$i" "$(awk -v c="$c" -v i="$i" 'BEGIN { print c / i }')"
done
echo "medians of $rounds interleaved rounds, wall time"
