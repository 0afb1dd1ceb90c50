"""Reads a backup ZIP with Python's own zipfile and sqlite3 and prints what a
test needs to know of it as one JSON object.

usage: backup_zip_inspect.py ARCHIVE [SQL]
SQL, when given, is run on the extracted database; its rows are printed.
"""
import hashlib
import json
import sqlite3
import sys
import tempfile
import zipfile
from pathlib import Path


def keys_sorted(value):
    if isinstance(value, dict):
        keys = list(value)
        return keys == sorted(keys) and all(keys_sorted(v) for v in value.values())
    if isinstance(value, list):
        return all(keys_sorted(v) for v in value)
    return True


def main():
    archive = sys.argv[1]
    with zipfile.ZipFile(archive) as zf:
        bad = zf.testzip()
        infos = zf.infolist()
        text = zf.read("backup_manifest.json").decode("utf-8")
        database = zf.read("data/db.sqlite3")
        members = [
            {"name": i.filename, "is_dir": i.is_dir(), "compress_type": i.compress_type,
             "mode": i.external_attr >> 16}
            for i in infos
        ]
    pairs = json.loads(text, object_pairs_hook=lambda p: dict(p))
    ordered = json.loads(text, object_pairs_hook=lambda p: {k: v for k, v in p})
    result = {
        "testzip": bad,
        "members": members,
        "manifest": pairs,
        "keys_sorted": keys_sorted(ordered),
        "canonical_text": text == json.dumps(pairs, indent=2, sort_keys=True, ensure_ascii=False),
        "final_newline": text.endswith("\n"),
        "database_sha256": hashlib.sha256(database).hexdigest(),
    }
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "db.sqlite3"
        path.write_bytes(database)
        conn = sqlite3.connect(path)
        result["integrity"] = conn.execute("PRAGMA integrity_check").fetchone()[0]
        if len(sys.argv) > 2:
            result["rows"] = [list(r) for r in conn.execute(sys.argv[2]).fetchall()]
        conn.close()
    print(json.dumps(result))


if __name__ == "__main__":
    main()
