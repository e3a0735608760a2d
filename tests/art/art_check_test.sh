#!/usr/bin/env bash
# scripts/art on a small art folder: it renders at the listed zoom, and its check names each stale,
# missing or unlisted picture and each bad list line.
set -uo pipefail
art="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/art"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is not installed: skipped"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
square() {  # file, colour
  echo "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"6\"><rect width=\"10\" height=\"6\" fill=\"$2\"/></svg>" >"$1"
}
width() { od -An -tu1 -j16 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }

# A fresh folder: two sources, one drawn at twice its size.
fresh() {
  rm -rf "$work/assets"
  mkdir -p "$work/assets/props"
  square "$work/assets/props/big.svg" red
  square "$work/assets/props/small.svg" blue
  printf '# source output zoom\nbig.svg big.png 2\n\nsmall.svg small.png 1' >"$work/assets/props/art.txt"
  "$art" "$work/assets" || fail "rendering a good folder"
}

fresh
[ "$(width "$work/assets/props/big.png")" = 20 ] || fail "big.png is not drawn at zoom 2"
[ "$(width "$work/assets/props/small.png")" = 10 ] || fail "small.png is not drawn at zoom 1"
"$art" --check "$work/assets" >/dev/null || fail "the check refuses pictures it has just rendered"

# Each case: what is done to a fresh folder, and the line the check must print.
cases=(
  'square "$work/assets/props/big.svg" green|stale: props/big.png'
  'rm "$work/assets/props/small.png"|missing: props/small.png'
  'square "$work/assets/props/extra.svg" black|not in an art.txt: props/extra.svg'
  'printf "\ngone.svg gone.png 1" >>"$work/assets/props/art.txt"|props/art.txt:5: no source gone.svg'
  'printf "\nsmall.svg small.png" >>"$work/assets/props/art.txt"|props/art.txt:5: expected "source.svg output.png zoom"'
)
for c in "${cases[@]}"; do
  change="${c%%|*}"
  expected="${c#*|}"
  fresh
  eval "$change"
  output="$("$art" --check "$work/assets" 2>&1)"
  status=$?
  [ $status -eq 1 ] || fail "after '$change' the check exits $status"
  grep -qxF "$expected" <<<"$output" || fail "after '$change' the check says: $output"
done

# The check leaves the committed pictures as they were.
fresh
square "$work/assets/props/big.svg" green
before="$(cksum <"$work/assets/props/big.png")"
"$art" --check "$work/assets" >/dev/null 2>&1
[ "$(cksum <"$work/assets/props/big.png")" = "$before" ] || fail "the check rewrote big.png"

[ $failures -eq 0 ] && echo "scripts/art: all cases pass"
exit $((failures > 0))
