#!/usr/bin/env bash
# The C and C++ sources keep the repository's style (.clang-format): every
# file that clang-format would change is named with the changes it would
# make, and the check fails. Fix a drift with clang-format -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check_format: clang-format is not installed" >&2; exit 1; }
mapfile -t sources < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
  'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.c')
[ ${#sources[@]} -gt 0 ] || { echo "check_format: no sources found" >&2; exit 1; }
drifted=()
for file in "${sources[@]}"; do
  clang-format --style=file --dry-run --Werror "$file" 2>/dev/null || drifted+=("$file")
done
if [ ${#drifted[@]} -gt 0 ]; then
  # Once more, with clang-format's own account of each drift.
  clang-format --style=file --dry-run "${drifted[@]}" 2>&1 | head -n 60 >&2
  echo "check_format: ${#drifted[@]} of ${#sources[@]} files differ from $(clang-format --version | sed 's/.*version \([^ ]*\).*/clang-format \1/'):" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  exit 1
fi
echo "check_format: all ${#sources[@]} sources as clang-format writes them"
