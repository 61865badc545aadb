#!/usr/bin/env python3
"""Compares what two builds read and write, byte for byte.

usage: compare_builds.py OLD_BIN NEW_BIN [SOURCE_DIR]

OLD_BIN and NEW_BIN are the bin/ folders of two builds (orcavix-tool in both,
orcavix-bench in NEW_BIN). For every proposal under tests/ and examples/ and for
generated files of 1,000 and 100,000 items, both builds dump the file, then
save it with one item's price changed and with every item's price changed
(orcavix-tool apply, through the tables as the window edits); exit status,
output and the saved bytes must be the same. Exit status 1 when any differs.
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile


def run(tool, args):
    p = subprocess.run([tool] + args, capture_output=True)
    return p.returncode, p.stdout, p.stderr


def price_edits(dump, every):
    proposals = json.loads(dump).get("proposals", [])
    if not proposals:
        return None
    edits = []
    for n, item in enumerate(proposals[0].get("Itens", [])):
        if item.get("Item") is None:
            continue
        edits.append({"proposal": 0, "item": item["Item"], "field": "Valor",
                      "value": round(1.25 + n * 0.01, 2)})
        if not every:
            break
    return {"mode": "unit", "edits": edits} if edits else None


def compare(old_tool, new_tool, path, work):
    """Differences between the builds on one file, as text lines."""
    problems = []
    old_dump = run(old_tool, ["dump", str(path)])
    new_dump = run(new_tool, ["dump", str(path)])
    if old_dump != new_dump:
        problems.append("dump differs")
    if old_dump[0] != 0:
        return problems
    for every in (False, True):
        edits = price_edits(old_dump[1], every)
        if edits is None:
            continue
        edits_path = work / "edits.json"
        edits_path.write_text(json.dumps(edits))
        results = []
        for tool in (old_tool, new_tool):
            copy = work / path.name
            shutil.copyfile(path, copy)
            out = run(tool, ["apply", str(copy), str(edits_path)])
            results.append((out, copy.read_bytes()))
            copy.unlink()
        what = "every item" if every else "one item"
        if results[0][0] != results[1][0]:
            problems.append("apply (%s) answers differently" % what)
        if results[0][1] != results[1][1]:
            problems.append("apply (%s) saves other bytes" % what)
        elif results[0][0][0] == 0 and results[0][1] == path.read_bytes():
            problems.append("apply (%s) saved nothing to compare" % what)
    return problems


def main():
    if len(sys.argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    old_bin, new_bin = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    source = pathlib.Path(sys.argv[3] if len(sys.argv) == 4 else
                          pathlib.Path(__file__).resolve().parent.parent)
    old_tool, new_tool = str(old_bin / "orcavix-tool"), str(new_bin / "orcavix-tool")
    files = sorted((source / "tests").rglob("*.xml")) + sorted((source / "examples").rglob("*.xml"))
    failed = 0
    with tempfile.TemporaryDirectory(prefix="orcavix-compare-") as tmp:
        work = pathlib.Path(tmp)
        for items in (1000, 100000):
            generated = work / ("generated-%d.xml" % items)
            subprocess.run([str(new_bin / "orcavix-bench"), "--generate", str(items),
                            str(generated)], check=True)
            files.append(generated)
        scratch = work / "scratch"
        scratch.mkdir()
        for path in files:
            problems = compare(old_tool, new_tool, path, scratch)
            name = os.path.relpath(path, source) if source in path.parents else path.name
            print("%s %s%s" % ("DIFF" if problems else "same", name,
                               ": " + "; ".join(problems) if problems else ""))
            failed += bool(problems)
    print("%d of %d files differ" % (failed, len(files)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
