mkdir web
# The page is validated with the distribution's tidy.
if ! command -v tidy >/dev/null; then
  echo "tidy is not installed" >&2
  if [ -n "${VESKARIN_REQUIRE_WEB_TOOLS:-}" ]; then exit 1; fi
  exit 125
fi
