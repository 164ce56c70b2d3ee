#!/usr/bin/env bash
# Forty class backups whose scripts weigh about 1.5 MB each: `cumulor --batch`
# end to end against an Info-ZIP pipeline that unzips every backup,
# concatenates the scripts and zips the result with `zip -6`, in one run.
# Each side runs three times on a fresh copy; the best wall and CPU times count.
# Usage: bench/batch_vs_infozip.sh [CUMULOR_BINARY]   (a Release build is the fair one)
set -euo pipefail
cumulor=$(realpath "${1:-build-release/app/cumulor}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/backups" <<'PY'
import os, sys, zipfile
from pathlib import Path
out = Path(sys.argv[1]); out.mkdir()
answers = bytes.maketrans(bytes(range(256)), b"0129" * 64)
tables = ["GROUPEELEVES", "MEF", "CLASSE", "LANGUEVIVANTE", "CLASSE_GROUPEELEVES", "ENSEIGNANT",
          "PORTEDOCUMENTS", "EVALUATION", "EVALUATION_GROUPEELEVES", "EVALUATION_PORTEDOCUMENTS",
          "ELEVE", "REPONSES", "ELEVE_GROUPEELEVES", "ECHANTILLON_ELEVE"]
for c in range(1, 41):
    lines = ["SET SCHEMA PUBLIC"]
    for t in tables:
        lines.append(f"CREATE CACHED TABLE {t}(ID INTEGER,DATA VARCHAR(4000))")
        rows = {"ELEVE": 30, "ELEVE_GROUPEELEVES": 30, "REPONSES": 600}.get(t, 1)
        for r in range(rows):
            key = f"'{c * 1000 + r}'" if t == "REPONSES" else str(c * 1000 + r)
            data = os.urandom(2400).translate(answers).decode() if t == "REPONSES" else f"Ligne {r}"
            lines.append(f"INSERT INTO {t} VALUES({key},'{data}')")
    with zipfile.ZipFile(out / f"classe{c:02}.sav", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("vorn_bd.save", "".join(l + "\r\n" for l in lines))
PY
echo "40 backups, $(du -sh "$work/backups" | cut -f1) packed; one script: $(unzip -l "$work/backups/classe01.sav" | awk 'NR==4 {print $1}') bytes"

# "wall cpu" seconds of one command, cpu being user + system time of it and its children.
measure() {
    local TIMEFORMAT='%R %U %S' t
    t=$( { time "$@" >/dev/null; } 2>&1 )
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$t"
}
infozip() {
    for f in "$work/backups"/*.sav; do unzip -p "$f" vorn_bd.save; done >"$work/i/vorn_bd.save"
    (cd "$work/i" && zip -q -6 VORN+.zip vorn_bd.save)
}
best() { printf '%s\n' "$@" | sort -g | head -1; }

cumulor_wall=() cumulor_cpu=() infozip_wall=() infozip_cpu=()
for round in 1 2 3; do
    rm -rf "$work/c" "$work/i"
    cp -r "$work/backups" "$work/c"
    mkdir "$work/i"
    read -r wall cpu < <(measure "$cumulor" --batch "$work/c")
    cumulor_wall+=("$wall") cumulor_cpu+=("$cpu")
    read -r wall cpu < <(measure infozip)
    infozip_wall+=("$wall") infozip_cpu+=("$cpu")
done
cw=$(best "${cumulor_wall[@]}") cc=$(best "${cumulor_cpu[@]}")
iw=$(best "${infozip_wall[@]}") ic=$(best "${infozip_cpu[@]}")
echo "                          wall (s)  cpu (s)   output bytes"
echo "cumulor --batch           $cw    $cc    $(stat -c %s "$work/c/VORN+.sav")"
echo "unzip + cat + zip -6      $iw    $ic    $(stat -c %s "$work/i/VORN+.zip")"
echo "ratio cumulor / Info-ZIP: wall $(awk -v a="$cw" -v b="$iw" 'BEGIN { printf "%.2f", a / b }'), cpu $(awk -v a="$cc" -v b="$ic" 'BEGIN { printf "%.2f", a / b }')"
