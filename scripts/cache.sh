# The dependency cache: whatever set-up fetches or builds beyond the distribution's packages lives in one
# folder outside the checkout, keyed by name, version and checksum, so that a fresh clone on the same machine
# reuses it and a new machine rebuilds it. Source this file from a set-up script.

VINDRAL_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/vindral"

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
