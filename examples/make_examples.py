#!/usr/bin/env python3
"""Writes the sample backups used by `cumulor --demo`: one small backup per
class, each a zip archive holding a database script "vorn_bd.save" with the
tables the merge works on. Pupils are synthetic (drawn from fixed name lists
with a fixed seed), so the files are the same on every run.

Usage: python3 examples/make_examples.py [OUTPUT_FOLDER]   (default: examples/)
"""
import random
import sys
import zipfile
from pathlib import Path

FIRST_NAMES = ["Léa", "Hugo", "Chloé", "Lucas", "Emma", "Nathan", "Manon", "Théo", "Camille", "Louis",
               "Inès", "Jules", "Sarah", "Gabriel", "Zoé", "Arthur", "Jade", "Maël", "Lina", "Noah"]
LAST_NAMES = ["Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard", "Petit", "Durand", "Leroy",
              "Moreau", "Simon", "Laurent", "Lefèvre", "Michel", "Garcia", "David", "Bertrand", "Roux"]
CLASSES = [("6A", 24), ("6B", 26), ("5C", 22)]


def script(class_no, name, pupils, rng):
    lines = ["SET DATABASE COLLATION \"French\"", "SET SCHEMA PUBLIC"]

    def table(table_name, columns, rows=()):
        lines.append(f"CREATE CACHED TABLE {table_name}({columns})")
        lines.extend(f"INSERT INTO {table_name} VALUES({row})" for row in rows)

    group = 100 * class_no
    ids = [1000 * class_no + i for i in range(1, pupils + 1)]
    table("GROUPEELEVES", "ID INTEGER PRIMARY KEY,NOM VARCHAR(40)", [f"{group},'Groupe {name}'"])
    table("MEF", "ID INTEGER PRIMARY KEY,LIBELLE VARCHAR(40)", ["1,'SIXIEME'", "2,'CINQUIEME'"])
    table("CLASSE", "ID INTEGER PRIMARY KEY,NOM VARCHAR(10),MEF INTEGER", [f"{class_no},'{name}',1"])
    table("LANGUEVIVANTE", "ID INTEGER PRIMARY KEY,NOM VARCHAR(20)", ["1,'Anglais'", "2,'Espagnol'"])
    table("CLASSE_GROUPEELEVES", "CLASSE INTEGER,GROUPE INTEGER", [f"{class_no},{group}"])
    table("ENSEIGNANT", "ID INTEGER PRIMARY KEY,NOM VARCHAR(40)", [f"{class_no},'Professeur {name}'"])
    table("PORTEDOCUMENTS", "ID INTEGER PRIMARY KEY,CLASSE INTEGER", [f"{class_no},{class_no}"])
    table("EVALUATION", "ID INTEGER PRIMARY KEY,NOM VARCHAR(40)", ["1,'Evaluation de rentrée'"])
    table("EVALUATION_GROUPEELEVES", "EVALUATION INTEGER,GROUPE INTEGER", [f"1,{group}"])
    table("EVALUATION_PORTEDOCUMENTS", "EVALUATION INTEGER,PORTEDOCUMENTS INTEGER")
    table("ELEVE", "ID INTEGER PRIMARY KEY,NOM VARCHAR(40),PRENOM VARCHAR(40),CLASSE INTEGER",
          [f"{i},'{rng.choice(LAST_NAMES)}','{rng.choice(FIRST_NAMES)}',{class_no}" for i in ids])
    table("REPONSES", "ELEVE VARCHAR(10),ITEMS VARCHAR(40)",
          [f"'{i}','{''.join(rng.choice('0129') for _ in range(20))}'" for i in ids])
    table("ELEVE_GROUPEELEVES", "ELEVE INTEGER,GROUPE INTEGER", [f"{i},{group}" for i in ids])
    table("ECHANTILLON_ELEVE", "ELEVE INTEGER")
    return "".join(line + "\r\n" for line in lines).encode("utf-8")


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent
    rng = random.Random(2026)
    for class_no, (name, pupils) in enumerate(CLASSES, start=1):
        info = zipfile.ZipInfo("vorn_bd.save", date_time=(2026, 9, 1, 8, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        with zipfile.ZipFile(out / f"classe-{name}.sav", "w") as archive:
            archive.writestr(info, script(class_no, name, pupils, rng))
        print(out / f"classe-{name}.sav")


if __name__ == "__main__":
    main()
