# The dependency cache: whatever set-up fetches or builds beyond the distribution's packages lives in one
# folder outside the checkout, keyed by name, version and checksum, so that a fresh clone on the same machine
# reuses it and a new machine rebuilds it. Source this file from a set-up script.

VINDRAL_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/vindral"

# say TEXT: one line of set-up on standard error, so that a user sees each step as it starts.
say() { echo "vindral: $*" >&2; }

# progress TEXT DONE TOTAL [UNIT]: how far a long step has come. On a terminal one line rewritten in place;
# otherwise a plain line for each further quarter, so that a log holds a few lines, not one per poll. UNIT
# MB shows byte counts as megabytes, UNIT % shows the share alone (for a tool that reports only that); any
# other UNIT follows the counts as it is.
_progress_quarter=-1
progress() {
  local text=$1 done=$2 total=$3 unit=${4:-} amount percent
  [ "$done" -le "$total" ] || done=$total
  percent=$((total > 0 ? done * 100 / total : 100))
  if [ "$unit" = MB ]; then
    amount=$(awk -v d="$done" -v t="$total" 'BEGIN { printf "%.1f of %.1f MB", d / 1e6, t / 1e6 }')
  elif [ "$unit" = % ]; then
    amount=""
  else
    amount="$done of $total${unit:+ $unit}"
  fi
  if [ -t 2 ]; then
    printf '\r\033[Kvindral: %s%s (%d%%)' "$text" "${amount:+: $amount}" "$percent" >&2
  elif [ $((percent / 25)) -ne "$_progress_quarter" ]; then
    _progress_quarter=$((percent / 25))
    echo "vindral: $text${amount:+: $amount} ($percent%)" >&2
  fi
}

# watch_progress TEXT TOTAL UNIT MEASURE COMMAND...: runs COMMAND and, while it runs, shows its progress
# as the number that the function MEASURE prints out of TOTAL (see progress). Returns COMMAND's status.
watch_progress() {
  local text=$1 total=$2 unit=$3 measure=$4
  shift 4
  _progress_quarter=-1
  "$@" &
  local pid=$! status=0 done
  while kill -0 "$pid" 2>/dev/null; do
    done=$("$measure")
    progress "$text" "${done:-0}" "$total" "$unit"
    sleep 0.5
  done
  wait "$pid" || status=$?
  [ "$status" -ne 0 ] || progress "$text" "$total" "$total" "$unit"
  [ ! -t 2 ] || echo >&2
  return "$status"
}

# largest_file FOLDER: the size in bytes of the largest file under FOLDER, at any depth: the one that a
# downloader is writing, wherever in its working folders it keeps it.
largest_file() {
  local size
  size=$(find "$1" -type f -printf '%s\n' 2>/dev/null | sort -n | tail -n 1)
  echo "${size:-0}"
}

# fetch_progress TEXT BYTES FOLDER COMMAND...: runs COMMAND, which downloads a file of BYTES into FOLDER (or
# its working folders under it), showing the bytes it has so far.
fetch_progress() {
  local text=$1 bytes=$2 folder=$3
  shift 3
  _fetched_so_far() { largest_file "$folder"; }
  watch_progress "$text" "$bytes" MB _fetched_so_far "$@"
}

# cache_fetch NAME SHA256 COMMAND...
#   Makes sure that "$VINDRAL_CACHE/NAME" exists with that SHA-256. When it does not, runs COMMAND with the
#   variable OUT naming a temporary file to write, checks the checksum of what it wrote and only then moves it
#   into place. Prints the cached file's path.
cache_fetch() {
  local name=$1 sha=$2
  shift 2
  local target="$VINDRAL_CACHE/$name"
  if [ -f "$target" ] && echo "$sha  $target" | sha256sum --check --status; then
    echo "$target"
    return 0
  fi
  mkdir -p "$(dirname "$target")"
  local tmp
  tmp=$(mktemp "$target.XXXXXX")
  if ! OUT="$tmp" "$@" >&2; then
    rm -f "$tmp"
    echo "cache: could not fetch $name" >&2
    return 1
  fi
  if ! echo "$sha  $tmp" | sha256sum --check --status; then
    echo "cache: $name has checksum $(sha256sum "$tmp" | cut -d' ' -f1), expected $sha" >&2
    rm -f "$tmp"
    return 1
  fi
  mv -f "$tmp" "$target"
  echo "$target"
}

# cache_build NAME KEY COMMAND...
#   Makes sure that the folder "$VINDRAL_CACHE/NAME" was built by COMMAND for KEY (a version and the checksums
#   of its inputs). When it was not, runs COMMAND with OUT naming an empty temporary folder, and moves that
#   folder into place once COMMAND succeeds. Prints the folder's path.
cache_build() {
  local name=$1 key=$2
  shift 2
  local target="$VINDRAL_CACHE/$name"
  if [ -f "$target/.key" ] && [ "$(cat "$target/.key")" = "$key" ]; then
    echo "$target"
    return 0
  fi
  mkdir -p "$(dirname "$target")"
  local tmp
  tmp=$(mktemp -d "$target.XXXXXX")
  if ! OUT="$tmp" "$@" >&2; then
    rm -rf "$tmp"
    echo "cache: could not build $name" >&2
    return 1
  fi
  echo "$key" >"$tmp/.key"
  rm -rf "$target"
  mv "$tmp" "$target"
  echo "$target"
}
