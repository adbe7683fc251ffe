# The time is the clock's, in the zone TZ names, with the zone's offset.
grep -q '"generated":"2024-05-10T12:00:00+05:30"' OUT.JSON
# The same run as a UTF-8 text listing, which the document must agree with.
mapfile -t args < "$CASE_DIR/args"
text_args=(TEXT.TXT "${args[@]:1}")
text_args=("${text_args[@]/--json/--utf8}")
"$VESKARIN" "${text_args[@]}" >/dev/null 2>&1
/usr/bin/python3 "$VESKARIN_SOURCE/tests/e2e/check_json.py" "${args[0]}" TEXT.TXT "${args[@]:2}"
