#!/usr/bin/env bash
# Compiles every C++ source of the tree on its own, syntax only, with the flags of a build without
# unity batches (the default of working trees): a source that compiles only beside its batch
# neighbours, because one of them includes a header it needs, fails here although the unity build
# of the test script passes.
# Usage: syntax-check.sh <build folder configured with -DTVL_UNITY_BUILD=OFF>
set -euo pipefail
tvl_root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
commands=$build/compile_commands.json
[ -f "$commands" ] || {
  echo "No $commands: configure $build first." >&2
  exit 1
}
work=$build/syntax-check
rm -rf "$work"
mkdir -p "$work"

# The sources of the tree (not generated ones nor the libraries' own), each as: directory, flags
# without the output and input, file; tab-separated.
jq -r --arg root "$tvl_root/" --arg build "$build/" '
  .[] | select((.file | startswith($root)) and (.file | startswith($build) | not)) |
  [.directory, (.command | sub(" -o [^ ]+ -c [^ ]+$"; "")), .file] | join("\t")' "$commands" >"$work/sources.tsv"
[ -s "$work/sources.tsv" ] || {
  echo "No sources in $commands." >&2
  exit 1
}

# A source already checked with the same flags and the same preprocessed text (the same file and
# headers) is not checked again: the results live beside the compiler cache, which outlives the
# checkouts, so a run checks what changed since the last one. Preprocessing costs a tenth of a
# check. Paths of the checkout are left out of the key, so another clone finds them too.
cache=${TVL_SYNTAX_CACHE:-${CCACHE_DIR:-$HOME/.cache/tarnvale/ccache}/../syntax-checked}
mkdir -p "$cache" "$work/logs"
# A result no run has needed for a month stands for a tree long gone.
find "$cache" -type f -mtime +30 -delete
check_one() { # dir flags file
  local log key
  log=$work/logs/$(printf '%s' "$3" | tr '/' '_').log
  key=$( (
    printf '%s\n' "${2//$tvl_root/@}"
    cd "$1" && eval "$2 -E -P $3" 2>/dev/null
  ) | sed "s|$tvl_root|@|g" | md5sum | cut -d' ' -f1)
  if [ -e "$cache/$key" ]; then
    touch "$cache/$key"
    return 0
  fi
  if (cd "$1" && eval "$2 -fsyntax-only $3") >"$log" 2>&1; then
    touch "$cache/$key"
  else
    echo "$3" >>"$work/failed"
  fi
}
export -f check_one
export work cache tvl_root
tr '\t\n' '\0\0' <"$work/sources.tsv" | xargs -0 -n 3 -P "${TVL_SYNTAX_JOBS:-$(nproc)}" bash -c 'check_one "$@"' _

count=$(wc -l <"$work/sources.tsv")
if [ -s "$work/failed" ]; then
  while read -r file; do
    echo "== $file"
    cat "$work/logs/$(printf '%s' "$file" | tr '/' '_').log"
  done <"$work/failed"
  echo "$(wc -l <"$work/failed") of $count sources do not compile on their own (see above)." >&2
  exit 1
fi
echo "All $count sources compile on their own."
