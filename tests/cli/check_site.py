"""Checks a site written by --site against the UTF-8 listing of the same
board and switches.

    check_site.py SITE-DIR LISTING.TXT [--schema-pages=N]

- the marker file is there, no file is larger than 2 MB, and every page and
  JSON file has a gzip copy that holds exactly its bytes;
- every JSON file passes the listing's schema (doc/), and gives no member
  twice (with --schema-pages=N, only the first N area pages' JSON files
  pass the schema, as it takes a while on a large board);
- every link of every page leads to a file of the site, and its fragment to
  an element of that page;
- each area's pages, in the order index.json gives, hold in their
  <pre class="listing"> exactly the lines the listing holds for the area,
  with the codes taken out of the listing's lines;
- the search index names every entry of every page, in order, in blocks
  whose first names search/n/index.txt gives, and each of its lines leads
  to an entry that exists.
Exits non-zero at the first difference.
"""

import gzip
import html.parser
import json
import pathlib
import re
import sys
import urllib.parse

import jsonschema

RULE = "\u2500" * 79


def fail(message):
    print("check_site: " + message, file=sys.stderr)
    sys.exit(1)


def no_duplicates(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("a member given twice: " + ", ".join(sorted({k for k in keys if keys.count(k) > 1})))
    return dict(pairs)


def load_json(path):
    try:
        return json.loads(path.read_bytes().decode("utf-8"), object_pairs_hook=no_duplicates)
    except ValueError as error:
        fail(f"{path}: {error}")


def without_codes(text):
    """The text as a caller sees it: "|" codes, backtick codes and ANSI
    sequences out, a cursor-forward as its spaces."""
    text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * max(1, int(m.group(1) or 1)), text)
    text = re.sub(r"\x1b\[[0-9;]*[A-Za-z]", "", text)
    text = re.sub(r"\|..", "", text)
    return re.sub(r"`[0-9A-F]{2}", "", text)


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids, self.links, self.listing = set(), [], []
        self.in_listing = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "a" and "href" in attrs:
            self.links.append(attrs["href"])
        if tag == "link" and "href" in attrs:
            self.links.append(attrs["href"])
        if tag == "pre" and attrs.get("class") == "listing":
            self.in_listing = True

    def handle_endtag(self, tag):
        if tag == "pre":
            self.in_listing = False

    def handle_data(self, data):
        if self.in_listing:
            self.listing.append(data)


def parse(path):
    page = Page()
    page.feed(path.read_bytes().decode("utf-8"))
    text = "".join(page.listing)
    # The line end right after <pre> is no part of its text.
    page.text = text[2:] if text.startswith("\r\n") else text
    return page


def area_parts(listing):
    """The listing's lines of each area: from its box to the next box, or
    to the rule before the summaries or the closing lines."""
    lines = listing.split("\r\n")
    parts, current = [], None
    for line in lines:
        if line.startswith("\u250c"):
            current = [line]
            parts.append(current)
        elif line == RULE:
            current = None
        elif current is not None:
            current.append(line)
    return ["\r\n".join(part) + "\r\n" for part in parts]


def main():
    site, listing_path = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    schema_pages = None
    for argument in sys.argv[3:]:
        if argument.startswith("--schema-pages="):
            schema_pages = int(argument.split("=", 1)[1])
    if not (site / ".veskarin-site").is_file():
        fail("no marker file in " + str(site))
    schema = json.loads((pathlib.Path(__file__).parents[2] / "doc/veskarin-listing.schema.json").read_text())
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    pages = {}
    for path in sorted(site.rglob("*")):
        if not path.is_file():
            continue
        if path.stat().st_size > 2 * 1024 * 1024:
            fail(f"{path} is larger than 2 MB")
        if path.suffix in (".html", ".json"):
            copy = path.with_name(path.name + ".gz")
            if not copy.is_file() or gzip.decompress(copy.read_bytes()) != path.read_bytes():
                fail(f"{copy} is not a gzip copy of {path.name}")
        if path.suffix == ".json":
            document = load_json(path)
            if schema_pages is not None and path.parent.name == "areas":
                schema_pages -= 1
                if schema_pages < 0:
                    continue
            try:
                validator.validate(document)
            except jsonschema.ValidationError as error:
                fail(f"{path}: {error.message}")
        if path.suffix == ".html":
            pages[path] = parse(path)

    by_file = {path.resolve(): page for path, page in pages.items()}
    for path, page in pages.items():
        for link in page.links:
            target = urllib.parse.urlparse(link)
            if target.scheme or target.netloc:
                continue
            file = (path.parent / urllib.parse.unquote(target.path)).resolve() if target.path else path.resolve()
            if not file.is_file():
                fail(f"{path}: link {link} leads to no file")
            if target.fragment:
                held = by_file.get(file)
                if held is None or target.fragment not in held.ids:
                    fail(f"{path}: link {link} leads to no element")

    index = load_json(site / "index.json")
    shown = [area for area in index["areas"] if "pages" in area]
    continued = index
    for number in range(2, 10000):
        more = site / f"index-p{number}.json"
        if not more.is_file():
            break
        continued = load_json(more)
        shown += [area for area in continued["areas"] if "pages" in area]
    parts = area_parts(listing_path.read_bytes().decode("utf-8"))
    if len(parts) != len(shown):
        fail(f"the listing has {len(parts)} areas, the site {len(shown)}")
    for area, part in zip(shown, parts):
        text = "".join(pages[(site / p).with_suffix(".html")].text for p in area["pages"])
        expected = without_codes(part)
        if text != expected:
            for k, (a, b) in enumerate(zip(text.split("\r\n"), expected.split("\r\n"))):
                if a != b:
                    fail(f"area {area['base']}, line {k + 1}: the site has {a!r}, the listing {b!r}")
            fail(f"area {area['base']}: the site's pages hold {len(text)} characters, the listing {len(expected)}")

    # The search index: each entry under its name's key, leading to it.
    table = []
    for number in range(0, 10000):
        part = site / "search" / f"pages-{number}.txt"
        if not part.is_file():
            break
        table += [line.split("\t") for line in part.read_text(encoding="utf-8").splitlines()]
    found = set()
    index = (site / "search" / "n" / "index.txt").read_text(encoding="utf-8").splitlines()
    names = []
    for number, first in enumerate(index):
        block = (site / "search" / "n" / f"{number}.txt").read_text(encoding="utf-8").splitlines()
        if not block or block[0].split("\t")[0].lower() != first:
            fail(f"search: index.txt says block {number} begins with {first!r}")
        for line in block:
            name, page_id, anchor = line.split("\t")
            names.append(name.lower())
            address = table[int(page_id)][0]
            anchor = anchor or name
            if anchor not in pages[site / address].ids:
                fail(f"search: {name} leads to {address}#{anchor}, which is no entry")
            found.add((address, anchor))
    if names != sorted(names, key=lambda n: n.encode()):
        fail("search: the names are not in order")
    for address in {row[0] for row in table}:
        for entry in re.findall(r'<span class="f" id="([^"]+)"', (site / address).read_text(encoding="utf-8")):
            if (address, entry) not in found:
                fail(f"search: the entry {address}#{entry} is not in the search index")
    print(f"check_site: {len(pages)} pages, {len(shown)} areas, {len(found)} entries in the search index")


main()
