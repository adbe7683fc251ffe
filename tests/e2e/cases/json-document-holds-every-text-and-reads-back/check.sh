# The same run as a UTF-8 text listing, which the document must agree with.
mapfile -t args < "$CASE_DIR/args"
text_args=(TEXT.TXT "${args[@]:1}")
text_args=("${text_args[@]/--json/--utf8}")
"$VESKARIN" "${text_args[@]}" >/dev/null 2>&1
/usr/bin/python3 "$VESKARIN_SOURCE/tests/e2e/check_json.py" "${args[0]}" TEXT.TXT "${args[@]:2}"
# The header's fourth line holds every byte from 128 to 255: each reads back
# as the code page 437 character Python's own table gives it, as stored and
# without codes alike.
/usr/bin/python3 -c '
import json, sys
line = json.load(open(sys.argv[1], encoding="utf-8"))["header"][3]
high = bytes(range(128, 256)).decode("cp437")
sys.exit(line != {"text": high, "raw": high})' "${args[0]}"
# The file of the area whose .FBE is missing is marked, and no other.
/usr/bin/python3 -c '
import json, sys
files = [f for a in json.load(open(sys.argv[1], encoding="utf-8"))["areas"] for f in a.get("files", [])]
sys.exit([f["name"] for f in files if f.get("extendedUnreadable")] != ["GAP.ZIP"])' "${args[0]}"
