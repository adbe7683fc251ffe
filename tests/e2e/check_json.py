"""Checks a --json listing against the schema in doc/ and against the UTF-8
text listing of the same board and switches.

    check_json.py LISTING.JSON TEXT.TXT SWITCH...

The document is read with a strict UTF-8 decoder and a real JSON parser and
validated with jsonschema; copies of it with a member too many, a member
missing or a member of the wrong type must fail the schema. Members that
the switches leave out must be absent and the others present. Every host
text's `text` must be its `raw` as the board shows it, without any code,
and hold no code of any kind. Then the document is laid out again as the
text listing lays out its files, totals and top table, from the `raw`
texts as the listing shows them, and each piece must equal the text
listing's own lines: the area titles, the file lines of every area, the
area totals, the grand total, the top table, the header and the footer.
Exits non-zero at the first difference.
"""

import copy
import datetime
import json
import pathlib
import re
import sys

import jsonschema

INDENT = " " * 34
BULLET = "\u2219"


def fail(message):
    print("check_json: " + message, file=sys.stderr)
    sys.exit(1)


def strip_codes(text):
    """The listing's stripping: "|" 0-3 0-9 and "`" with two of 0-9 A-F, one pass."""
    out, i = [], 0
    while i < len(text):
        code = text[i + 1 : i + 3]
        if i + 2 < len(text) and (
            (text[i] == "`" and all(c in "0123456789ABCDEF" for c in code))
            or (text[i] == "|" and code[0] in "0123" and code[1] in "0123456789")
        ):
            i += 3
            continue
        out.append(text[i])
        i += 1
    return "".join(out)


def escape_length(text, i):
    """The length of the escape sequence at text[i] (an ESC), 0 for none, and its spaces."""
    def within(k, low, high):
        return k < len(text) and low <= ord(text[k]) <= high

    if i + 1 >= len(text):
        return 0, 0
    kind = text[i + 1]
    if kind == "[":
        k = i + 2
        while within(k, 0x30, 0x3F):
            k += 1
        parameters = text[i + 2 : k]
        end_of_parameters = k
        while within(k, 0x20, 0x2F):
            k += 1
        if not within(k, 0x40, 0x7E):
            return 0, 0
        spaces = 0
        if text[k] == "C" and k == end_of_parameters and all(d in "0123456789" for d in parameters):
            spaces = min(max(int(parameters or "0"), 1), 80)
        return k + 1 - i, spaces
    if kind in "]PX^_":
        end = text.find("\x1b\\", i + 2)
        return (0, 0) if end < 0 else (end + 2 - i, 0)
    k = i + 1
    while within(k, 0x20, 0x2F):
        k += 1
    return (k + 1 - i, 0) if within(k, 0x30, 0x7E) else (0, 0)


def codes_removed(raw):
    """`raw` as the board shows it to a caller: every "|" and the two characters
    after it, backtick codes and escape sequences left out, a cursor-forward
    as its spaces, an ESC that starts no sequence as its picture."""
    out, i = [], 0
    while i < len(raw):
        c = raw[i]
        if c == "|":
            i += 3
            continue
        if c == "`" and i + 2 < len(raw) and all(d in "0123456789ABCDEF" for d in raw[i + 1 : i + 3]):
            i += 3
            continue
        if c == "\x1b":
            length, spaces = escape_length(raw, i)
            if length:
                out.append(" " * spaces)
                i += length
                continue
            c = "\u2190"  # the screen's picture of ESC
        out.append(c)
        i += 1
    return "".join(out)


CODE = re.compile(r"\|[0-9][0-9]|`[0-9A-F][0-9A-F]|[\x00-\x08\x0a-\x1f\x7f]")


def host_texts(doc):
    """Every host text object of the document."""
    texts = list(doc.get("header", [])) + list(doc.get("footer", []))
    for area in doc["areas"]:
        texts.append(area["name"])
        for f in area.get("files", []):
            texts.append(f["description"])
            texts += f.get("extended", [])
            if "uploader" in f:
                texts.append(f["uploader"])
    texts += [row["area"] for row in doc.get("top", [])]
    return texts


def check_texts(doc):
    for t in host_texts(doc):
        if t["text"] != codes_removed(t["raw"]):
            fail(f"text {t['text']!r} is not {t['raw']!r} as the board shows it: {codes_removed(t['raw'])!r}")
        if CODE.search(t["text"]):
            fail(f"text {t['text']!r} holds a code")


def check_schema_refuses(schema, doc):
    """Copies of the document with one fault each must fail the schema."""
    def spoiled(where, change):
        bad = copy.deepcopy(doc)
        change(where(bad))
        return bad

    def first_area(d):
        return d["areas"][0]

    faults = [
        ("a member too many at the top", lambda d: d, lambda o: o.update(extra=1)),
        ("no schema member", lambda d: d, lambda o: o.pop("schema")),
        ("another schema", lambda d: d, lambda o: o.update(schema="urn:veskarin:listing:1")),
        ("a time without its offset", lambda d: d, lambda o: o.update(generated=o["generated"][:19])),
        ("an area name as a plain string", first_area, lambda o: o.update(name=o["name"]["raw"])),
        ("a host text with a member too many", first_area, lambda o: o["name"].update(html="")),
        ("a host text without its raw", first_area, lambda o: o["name"].pop("raw")),
        ("a text holding a colour code", first_area, lambda o: o["name"].update(text="|14x")),
    ]
    if any(a.get("files") for a in doc["areas"]):
        def first_file(d):
            return next(f for a in d["areas"] for f in a.get("files", []))

        faults += [
            ("a file with a member too many", first_file, lambda o: o.update(color="red")),
            ("a file without its new flag", first_file, lambda o: o.pop("new")),
            ("a new flag that is a string", first_file, lambda o: o.update(new="yes")),
            ("a description as a plain string", first_file, lambda o: o.update(description="x")),
        ]
    if "top" in doc:
        faults.append(("a top row without its base", lambda d: d["top"][0], lambda o: o.pop("base")))
    validator = jsonschema.Draft202012Validator(schema)
    for what, where, change in faults:
        if validator.is_valid(spoiled(where, change)):
            fail(f"the schema takes a document with {what}")


def check_new(doc, switches):
    """With /N every file listed is new; with the upload date, new is the /N test of its day."""
    made = datetime.date.fromisoformat(doc["generated"][:10])
    limit = (made - datetime.timedelta(days=doc["newDays"])).isoformat()
    for area in doc["areas"]:
        for f in area.get("files", []):
            if switch(switches, "N") and not f["new"]:
                fail(f"{f['name']} is listed with /N but not new")
            if "uploaded" in f and f["new"] != (f["uploaded"] >= limit):
                fail(f"{f['name']}, uploaded {f['uploaded']}: new is {f['new']}, {doc['newDays']} days before {made}")


def switch(switches, letter):
    return any(s[:1] in "/-" and s[1:2].upper() == letter for s in switches)


def short_date(iso):
    year, month, day = iso.split("-")
    return f"{month}/{day}/{year[2:]}"


def file_lines(f, switches):
    # The description and extended lines as stored with /K, else stripped
    # once; the uploader always as stored.
    def shown(t):
        return t["raw"] if switch(switches, "K") else strip_codes(t["raw"])

    size = "Offline" if f["offline"] else f"{f['size']:,}"
    lines = [f"{f['name']} {size:>10} {short_date(f['date'])}  {shown(f['description'])}"]
    lines += [INDENT + shown(line) for line in f.get("extended", [])]
    if "uploader" in f:
        lines.append(f"{INDENT} {BULLET} Uploaded by {f['uploader']['raw']} on {short_date(f['uploaded'])}.")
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
    same("area titles", [f"\u2502 {strip_codes(a['name']['raw']):<76}\u2502" for a in areas], titles)

    underline = " ".join(["\u2500" * 12, "\u2500" * 10, "\u2500" * 8]) + "  " + "\u2500" * 45
    text_files = [b[:-1] if b and b[-1] == "No new files found in this area." else b for b in blocks_after(text, underline)]
    json_files = [sum((file_lines(f, switches) for f in a["files"]), []) for a in areas if a["files"]]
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
        # The table's area names are stripped twice.
        names = [strip_codes(strip_codes(r["area"]["raw"])) for r in doc["top"]]
        rows = [f"{r['rank']:>4}  {r['name']:>12}  {a}{r['downloads']:>{51 - len(a)}}" for r, a in zip(doc["top"], names)]
        header = "Rank  Filename.Ext  Area                                      Downloads"
        start = text.index(header) + 2
        same("top table", rows, text[start : start + len(rows)])

    # The header and footer lines as stored.
    if "header" in doc:
        same("header", [t["raw"] for t in doc["header"]], text[: len(doc["header"])])
    if "footer" in doc:
        closing = 3  # an empty line, the rule and the credit line
        same("footer", [t["raw"] for t in doc["footer"]],
             text[len(text) - closing - len(doc["footer"]) : len(text) - closing])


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
    check_schema_refuses(schema, doc)
    check_members(doc, switches)
    check_texts(doc)
    check_new(doc, switches)
    with open(text_listing, encoding="utf-8", errors="strict", newline="") as f:
        text = f.read().split("\r\n")
    if text[-1] != "":
        fail("the text listing does not end with CR LF")
    check_against_text(doc, text[:-1], switches)


if __name__ == "__main__":
    main()
