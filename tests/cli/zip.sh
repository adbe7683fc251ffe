#!/usr/bin/env bash
# --zip: the listing also goes into a ZIP archive beside it.
#   forms:   in every form (and with the listing formatted by threads) the
#            archive passes unzip -t and Python's zipfile, holds one member
#            named as the listing without its directory and dated with the
#            run's local time, equal to the listing byte for byte; the
#            listing is the one a run without --zip writes;
#   names:   the archive's name from the listing's, one row per rule;
#   refused: a listing on standard output (status 1, one line, nothing
#            read), an archive that would be the listing or one of the
#            board's files (status 3, nothing written).
#
# Usage: zip.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
command -v unzip >/dev/null || { echo "SKIP: unzip is not installed"; exit 125; }
command -v faketime >/dev/null || { echo "SKIP: faketime is not installed"; exit 125; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Large enough for a listing of many output buffers.
"$tgboard" synth board --areas 6 --files 4000 --ext-share 0.4 --seed 3 --uploaders >/dev/null
# faketime preloads its library ahead of a sanitizer build's runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
run() { (cd board && env TZ= LC_ALL=C faketime '2026-12-24 21:43:58' "$veskarin" "$@" </dev/null); }
fail() { echo "FAIL zip $name: $*"; exit 1; }

# Checks that archive $1 holds exactly member $2, equal to file $3, dated
# with the run's time (ZIP times are in steps of two seconds).
check_archive() {
  unzip -tq "$1" >unzip.out 2>&1 || fail "unzip -t: $(cat unzip.out)"
  unzip -p "$1" "$2" | cmp -s - "$3" || fail "unzip gives a member that is not $3"
  python3 - "$1" "$2" "$3" <<'PY' || fail "zipfile refuses it"
import sys, zipfile
archive, member, listing = sys.argv[1:]
with zipfile.ZipFile(archive) as z:
    assert z.testzip() is None, "a damaged member"
    infos = z.infolist()
    assert [i.filename for i in infos] == [member], [i.filename for i in infos]
    assert infos[0].compress_type == zipfile.ZIP_DEFLATED, infos[0].compress_type
    assert infos[0].date_time == (2026, 12, 24, 21, 43, 58), infos[0].date_time
    assert z.read(member) == open(listing, "rb").read(), "the member is not the listing"
PY
}

# --- forms: name | listing | switches
forms=(
  "code page 437|ALLFILES.TXT|/U /D /T"
  "UTF-8|ALLFILES.TXT|/U /D --utf8"
  "HTML|ALLFILES.HTM|/U /D /T --html"
  "JSON|allfiles.json|/U /D --json"
  "threads|ALLFILES.TXT|/U /D /T --jobs=4"
  "empty listing|ALLFILES.TXT|/N /Z:0 /A"
)
for row in "${forms[@]}"; do
  IFS='|' read -r name listing switches <<< "$row"
  rm -rf board/*.ZIP board/*.zip board/"$listing" board/plain
  mkdir board/plain
  # shellcheck disable=SC2086
  run plain/"$listing" . $switches --quiet
  # shellcheck disable=SC2086
  run "$listing" . $switches --zip --quiet || fail "exit status $?"
  archive=$(cd board && find . -maxdepth 1 -iname '*.zip' | sed 's|^\./||')
  [ "$archive" = ALLFILES.ZIP ] || [ "$archive" = allfiles.zip ] || fail "the archives are: $archive"
  # A JSON document names the second it was made in, which may differ.
  same_but_time() { cmp -s <(sed 's/"generated":"[^"]*"//' "$1") <(sed 's/"generated":"[^"]*"//' "$2"); }
  same_but_time board/plain/"$listing" board/"$listing" || fail "the listing differs from a run without --zip"
  check_archive "board/$archive" "$listing" "board/$listing"
  [ "$(find board -maxdepth 1 -name '.*veskarin-*' | wc -l)" = 0 ] || fail "a temporary file was left"
done

# --- names: listing as typed | archive | member
names=(
  "name=upper case|ALLFILES.TXT|ALLFILES.ZIP|ALLFILES.TXT"
  "name=lower case|allfiles.html|allfiles.zip|allfiles.html"
  "name=mixed-case extension|AllFiles.Txt|AllFiles.ZIP|AllFiles.Txt"
  "name=lower-case extension, upper-case name|ALLFILES.txt|ALLFILES.zip|ALLFILES.txt"
  "name=only the last extension|files.2026.txt|files.2026.zip|files.2026.txt"
  "name=no extension, upper case|ALLFILES|ALLFILES.ZIP|ALLFILES"
  "name=no extension, lower case|allfiles|allfiles.zip|allfiles"
  "name=an extension without letters|allfiles.001|allfiles.zip|allfiles.001"
  "name=an empty extension|ALLFILES.|ALLFILES.ZIP|ALLFILES."
  "name=a leading dot only|.allfiles|.allfiles.zip|.allfiles"
  "name=no letters|2026|2026.ZIP|2026"
  "name=in a directory with a dot|out.d/LIST|out.d/LIST.ZIP|LIST"
  "name=in a DOS directory|out.d\\list.txt|out.d/list.zip|list.txt"
)
for row in "${names[@]}"; do
  IFS='|' read -r name listing archive member <<< "$row"
  rm -rf board/out.d board/plain && mkdir board/out.d
  rm -f board/[Aa][Ll][Ll]* board/files.* board/.allfiles* board/2026*
  run "$listing" . /A --zip --quiet || fail "exit status $?"
  host_listing=${listing//\\//}
  check_archive "board/$archive" "$member" "board/$host_listing"
  made=$(cd board && find . -maxdepth 2 -newer FAREAS.DAT -type f -not -path './A0*' | sed 's|^\./||' | sort | tr '\n' ' ')
  want=$(printf '%s\n' "$host_listing" "$archive" | sort | tr '\n' ' ')
  [ "$made" = "$want" ] || fail "the run made $made, expected $want"
done

# --- refused: name | setup | listing | status | standard error
here=$(cd board && pwd -P)
refused=(
  "standard output|:|-|1|veskarin: --zip writes the archive beside the listing file; a listing on standard output has none: give the listing a file name"
  "/dev/stdout|:|/dev/stdout|1|veskarin: --zip writes the archive beside the listing file; a listing on standard output has none: give the listing a file name"
  "a listing named as its archive|:|ALLFILES.ZIP|3|veskarin: $here/ALLFILES.ZIP: the archive ALLFILES.ZIP would be the listing itself; give the listing another extension than .ZIP"
  "the same in another case|:|allfiles.Zip|3|veskarin: $here/ALLFILES.ZIP: the archive ALLFILES.ZIP would be the listing itself; give the listing another extension than .ZIP"
  "an archive linked to the listing|ln -s OLD.TXT OLD.ZIP|OLD.TXT|3|veskarin: $here/OLD.TXT: the archive OLD.ZIP is the listing OLD.TXT; choose another name"
  "an archive that is FAREAS.DAT|ln FAREAS.DAT OUT.ZIP|OUT.TXT|3|veskarin: $here/FAREAS.DAT: the archive OUT.ZIP is the board's FAREAS.DAT; choose another name"
  "an archive that is an area file|ln -s A0002/A0002.FB OUT.ZIP|OUT.TXT|3|veskarin: $here/A0002/A0002.FB: the archive OUT.ZIP is the board's A0002\\A0002.FB; choose another name"
)
for row in "${refused[@]}"; do
  IFS='|' read -r name setup listing status stderr <<< "$row"
  rm -rf run && cp -R board run
  rm -f run/*.ZIP run/*.zip run/*.TXT run/*.HTM run/*.json
  printf 'old listing\r\n' > run/OLD.TXT
  printf 'old archive\r\n' > run/ALLFILES.ZIP
  (cd run && eval "$setup")
  [ "$status" = 3 ] || rm run/FAREAS.DAT  # status 1 comes before the board is read
  before=$(cd run && ls -la --time-style=full-iso . | grep -v " \.\.$" && find . -maxdepth 1 -type f -exec md5sum {} + | sort)
  got=0
  (cd run && env TZ= LC_ALL=C "$veskarin" "$listing" . --zip </dev/null >../stdout 2>../stderr) || got=$?
  [ "$got" = "$status" ] || fail "exit status $got, expected $status; standard error: $(cat stderr)"
  want=${stderr//$here/$(cd run && pwd -P)}
  [ "$(cat stderr)" = "$want" ] || fail "standard error is"$'\n'"$(cat stderr)"$'\n'"expected"$'\n'"$want"
  [ "$status" != 1 ] || [ ! -s stdout ] || fail "a usage error wrote to standard output: $(cat stdout)"
  after=$(cd run && ls -la --time-style=full-iso . | grep -v " \.\.$" && find . -maxdepth 1 -type f -exec md5sum {} + | sort)
  [ "$before" = "$after" ] || fail "the run changed the directory: $(diff <(echo "$before") <(echo "$after"))"
done
echo "PASS zip"
