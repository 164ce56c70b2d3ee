#!/usr/bin/env python3
# Runs the team's peer-corpus checker on the built cumulor-zip and fails on any
# archive it classes WRONG (a silent wrong result) or CRASH. The corpus lives
# beside the repository (../shared/peercorpus), not in it: without it the test
# is skipped (exit 77) with a message.
import json
import os
import subprocess
import sys
import tempfile

SKIPPED = 77


def main():
    corpus, tool = sys.argv[1], sys.argv[2]
    checker = os.path.join(corpus, "check.py")
    if not os.path.isfile(checker):
        print(f"peer corpus not found at {corpus} (../shared is absent); skipped")
        return SKIPPED
    with tempfile.TemporaryDirectory() as scratch:
        report = os.path.join(scratch, "rows.json")
        subprocess.run([sys.executable, checker, tool, "--json", report], check=True,
                       stdout=subprocess.DEVNULL)
        with open(report) as f:
            rows = json.load(f)
    counts = {}
    for row in rows:
        counts[row["class"]] = counts.get(row["class"], 0) + 1
    print("counts: " + ", ".join(f"{c} {n}" for c, n in sorted(counts.items())) + f" (of {len(rows)})")
    bad = [r for r in rows if r["class"] in ("WRONG", "CRASH")]
    for row in bad:
        print(f"{row['class']}: {row['file']}: " + "; ".join(row["crash"] + row["faults"]))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
