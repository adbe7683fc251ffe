"""Checks a --json listing against the schema in doc/ and against the UTF-8
text listing of the same board and switches.

    check_json.py LISTING.JSON TEXT.TXT SWITCH...

The document is read with a strict UTF-8 decoder and a real JSON parser and
validated with jsonschema. Members that the switches leave out must be
absent and the others present. Then the document is laid out again as the
text listing lays out its files, totals and top table, and each piece must
equal the text listing's own lines: the file lines of every area, the area
totals, the grand total, the top table, the header and the footer.
Exits non-zero at the first difference.
"""

import json
import pathlib
import sys

import jsonschema

INDENT = " " * 34
BULLET = "\u2219"


def fail(message):
    print("check_json: " + message, file=sys.stderr)
    sys.exit(1)


def switch(switches, letter):
    return any(s[:1] in "/-" and s[1:2].upper() == letter for s in switches)


def short_date(iso):
    year, month, day = iso.split("-")
    return f"{month}/{day}/{year[2:]}"


def file_lines(f):
    size = "Offline" if f["offline"] else f"{f['size']:,}"
    lines = [f"{f['name']} {size:>10} {short_date(f['date'])}  {f['description']}"]
    lines += [INDENT + line for line in f.get("extended", [])]
    if "uploader" in f:
        lines.append(f"{INDENT} {BULLET} Uploaded by {f['uploader']} on {short_date(f['uploaded'])}.")
    if "downloads" in f:
        times = "time." if f["downloads"] == 1 else "times."
        lines.append(f"{INDENT} {BULLET} Downloaded {f['downloads']} {times}")
    return lines


def area_total(t):
    return f"Total Online Files: {t['files']} file{'s' if t['files'] > 1 else ''} / {t['bytes']:,} bytes"


def check_members(doc, switches):
    def expect(present, where, member):
        if present != (member in where):
            fail(f"member {member!r} {'missing' if present else 'present'} in {json.dumps(where)[:120]}")

    expect(switch(switches, "T"), doc, "top")
    expect(not switch(switches, "A"), doc, "totals")
    if switch(switches, "T"):
        count = 10
        for s in switches:
            if s[1:2].upper() == "Y" and s[3:].strip().isdigit() and 2 <= int(s[3:]) <= 50:
                count = int(s[3:])
        if len(doc["top"]) != count:
            fail(f"{len(doc['top'])} top rows, expected {count}")
    for area in doc["areas"]:
        if "error" in area:
            continue
        expect(not switch(switches, "A"), area, "totals")
        for f in area["files"]:
            expect(not switch(switches, "E"), f, "extended")
            expect(switch(switches, "U"), f, "uploader")
            expect(switch(switches, "U"), f, "uploaded")
            expect(switch(switches, "D"), f, "downloads")


def blocks_after(lines, marker):
    """The runs of lines after each line equal to `marker`, up to an empty line."""
    blocks = []
    for i, line in enumerate(lines):
        if line == marker:
            block = []
            for following in lines[i + 1 :]:
                if following == "":
                    break
                block.append(following)
            blocks.append(block)
    return blocks


def same(what, got, expected):
    if got != expected:
        for i, (a, b) in enumerate(zip(got, expected)):
            if a != b:
                fail(f"{what}, line {i + 1}:\n  json: {a!r}\n  text: {b!r}")
        fail(f"{what}: {len(got)} lines from the JSON, {len(expected)} in the text listing")


def check_against_text(doc, text, switches):
    areas = [a for a in doc["areas"] if "error" not in a]
    titles = [line for line in text if line.startswith("\u2502 ")]
    same("area titles", [f"\u2502 {a['name']:<76}\u2502" for a in areas], titles)

    underline = " ".join(["\u2500" * 12, "\u2500" * 10, "\u2500" * 8]) + "  " + "\u2500" * 45
    text_files = [b[:-1] if b and b[-1] == "No new files found in this area." else b for b in blocks_after(text, underline)]
    json_files = [sum((file_lines(f) for f in a["files"]), []) for a in areas if a["files"]]
    same("file lines", sum(json_files, []), sum(text_files, []))
    if len(json_files) != len(text_files):
        fail(f"{len(json_files)} areas with files in the JSON, {len(text_files)} in the text listing")

    grand = [i for i, line in enumerate(text) if line == "\u2500" * 79 and i + 1 < len(text) and
             text[i + 1].startswith("Total Online Files: ")]
    area_totals = [line for i, line in enumerate(text) if line.startswith("Total Online Files: ") and i - 1 not in grand]
    if not switch(switches, "A"):
        new_only = switch(switches, "N")
        shown = [a for a in areas if a["files"] and (not new_only or a["totals"]["files"] > 0)]
        same("area totals", [area_total(a["totals"]) for a in shown], area_totals)
        t = doc["totals"]
        same("grand total", [f"Total Online Files: {t['files']} files / {t['bytes']:,} bytes"],
             [text[i + 1] for i in grand])
    elif area_totals or grand:
        fail("the text listing has totals that /A leaves out")

    if "top" in doc:
        rows = [f"{r['rank']:>4}  {r['name']:>12}  {r['area']}{r['downloads']:>{51 - len(r['area'])}}" for r in doc["top"]]
        header = "Rank  Filename.Ext  Area                                      Downloads"
        start = text.index(header) + 2
        same("top table", rows, text[start : start + len(rows)])

    if "header" in doc:
        same("header", doc["header"], text[: len(doc["header"])])
    if "footer" in doc:
        closing = 3  # an empty line, the rule and the credit line
        same("footer", doc["footer"], text[len(text) - closing - len(doc["footer"]) : len(text) - closing])


def main():
    listing, text_listing, *switches = sys.argv[1:]
    schema_path = pathlib.Path(__file__).resolve().parents[2] / "doc" / "veskarin-listing.schema.json"
    schema = json.loads(schema_path.read_text(encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    with open(listing, encoding="utf-8", errors="strict", newline="") as f:
        doc = json.load(f)
    try:
        jsonschema.Draft202012Validator(schema).validate(doc)
    except jsonschema.ValidationError as error:
        fail(f"not valid against the schema: {error.message} at {list(error.absolute_path)}")
    check_members(doc, switches)
    with open(text_listing, encoding="utf-8", errors="strict", newline="") as f:
        text = f.read().split("\r\n")
    if text[-1] != "":
        fail("the text listing does not end with CR LF")
    check_against_text(doc, text[:-1], switches)


if __name__ == "__main__":
    main()
