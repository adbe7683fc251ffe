# The day is the one the host's C library shows for the clock. Windows' C
# library reads CST06CDT with its own summer-time rules, by which the same
# moment is already October 26th: the case holds for the POSIX rules.
if [ "${VESKARIN_HOST:-}" = windows ]; then
  echo "Windows' C library reads CST06CDT with other summer-time rules" >&2
  exit 125
fi
