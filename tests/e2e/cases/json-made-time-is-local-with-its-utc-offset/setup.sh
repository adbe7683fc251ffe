# The document is read back and validated with Debian's python3-jsonschema.
if ! /usr/bin/python3 -c 'import jsonschema' 2>/dev/null; then
  echo "python3-jsonschema is not installed" >&2
  if [ -n "${VESKARIN_REQUIRE_WEB_TOOLS:-}" ]; then exit 1; fi
  exit 125
fi
