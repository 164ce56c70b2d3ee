#!/usr/bin/env bash
# Whole-process streaming inflate: `cumulor-zip inflate` against zlib's
# streaming inflate (bench/zlib_stream_inflate) on one raw Deflate stream of
# about 100 MB (text, database script and machine code, compressed by zlib
# level 6), fed through a pipe. The two programs alternate, REPS times each;
# the medians of CPU time (user + system) and wall time count, and their ratio
# zlib / cumulor (above 1: cumulor is faster). Peak memory (max RSS) is
# reported for the long stream and for a stream of a few bytes, the program's
# baseline.
# Usage: bench/inflate_stream.sh BUILD_DIR [REPS]   (a Release build is the fair one)
set -euo pipefail
build=$(realpath "${1:-build-rel}")
reps=${2:-7}
cumulor="$build/tools/cumulor-zip"
zlib="$build/bench/zlib_stream_inflate"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/in.deflate" "$work/tiny.deflate" <<'PY'
import glob, random, sys, zlib
random.seed(1)
parts = []
for path in sorted(glob.glob("/usr/share/common-licenses/*")):
    parts.append(open(path, "rb").read())
text = b"".join(parts)
exe = open(sys.executable, "rb").read()
sql = "".join(f"INSERT INTO ELEVE VALUES({i},'NOM{random.randrange(500)}','Prenom{random.randrange(90)}',"
              f"'20{random.randrange(10, 20)}-0{random.randrange(1, 10)}-1{random.randrange(10)}')\r\n"
              for i in range(60000)).encode()
plain = bytearray()
while len(plain) < 100 << 20:
    plain += text + sql + exe
plain = bytes(plain[:100 << 20])
def raw(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()
open(sys.argv[1], "wb").write(raw(plain))
open(sys.argv[2], "wb").write(raw(b"abc"))
PY

# One run: "cpu_seconds wall_seconds max_rss_kb".
measure() {
    /usr/bin/time -f "%U %S %e %M" -o "$work/t" sh -c "cat '$2' | '$1' $3 >/dev/null"
    awk '{ printf "%.3f %.3f %d\n", $1 + $2, $3, $4 }' "$work/t"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/c" && : >"$work/z"
for _ in $(seq "$reps"); do
    measure "$cumulor" "$work/in.deflate" inflate >>"$work/c"
    measure "$zlib" "$work/in.deflate" "" >>"$work/z"
done
cpu_c=$(cut -d' ' -f1 "$work/c" | median); wall_c=$(cut -d' ' -f2 "$work/c" | median)
cpu_z=$(cut -d' ' -f1 "$work/z" | median); wall_z=$(cut -d' ' -f2 "$work/z" | median)
rss_c=$(cut -d' ' -f3 "$work/c" | sort -n | tail -1)
rss_z=$(cut -d' ' -f3 "$work/z" | sort -n | tail -1)
rss_tiny=$(measure "$cumulor" "$work/tiny.deflate" inflate | cut -d' ' -f3)
echo "input: $(stat -c %s "$work/in.deflate") compressed bytes, 104857600 plain; $reps runs each"
echo "cumulor-zip inflate: cpu ${cpu_c}s wall ${wall_c}s max RSS ${rss_c} KB (tiny stream: ${rss_tiny} KB)"
echo "zlib streaming:      cpu ${cpu_z}s wall ${wall_z}s max RSS ${rss_z} KB"
awk -v a="$cpu_z" -v b="$cpu_c" -v c="$wall_z" -v d="$wall_c" \
    'BEGIN { printf "ratio zlib/cumulor: cpu %.2f wall %.2f\n", a / b, c / d }'
echo "cumulor memory above its baseline: $((rss_c - rss_tiny)) KB"
