#!/usr/bin/env bash
# The per-source check on a small tree of its own: a source passes only where it compiles on its
# own. Four sources share a library (enough for a precompiled header), and in two cases a header
# of the tree, read before that library, or a source leans on what it did not include.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/tests/scripts/expect.sh"

# The tree: scripts/ holds the check itself, src/ the sources, build/ their compile commands.
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/src" "$tree/tests" "$tree/bench" "$tree/build"
cp "$root/scripts/syntax-check.sh" "$tree/scripts/"
# A header of the tree that uses std::vector; whether it includes <vector> is the first plant.
write_values() { # with-include
  {
    echo '#pragma once'
    [ "$1" = 1 ] && echo '#include <vector>'
    echo 'inline std::vector<int> values() { return {1, 2}; }'
  } >"$tree/src/values.hpp"
}
# The library every source reads after values.hpp; it brings <vector> with it.
cat >"$tree/src/bench_use.hpp" <<'H'
#pragma once
#include <benchmark/benchmark.h>
inline void use(benchmark::State&) {}
H
printf '#pragma once\nint answer();\n' >"$tree/src/answer.hpp"
printf '#include "answer.hpp"\nint answer() { return 42; }\n' >"$tree/src/answer.cpp"
# The second plant: a source that calls answer() with or without including its header.
write_caller() { # with-include
  {
    [ "$1" = 1 ] && echo '#include "answer.hpp"'
    echo '#include "values.hpp"'
    echo '#include "bench_use.hpp"'
    echo 'int caller() { return answer() + values()[0]; }'
  } >"$tree/src/caller.cpp"
}
for i in 1 2 3 4; do
  printf '#include "values.hpp"\n#include "bench_use.hpp"\nint source%s() { return values()[0]; }\n' "$i" \
    >"$tree/src/source$i.cpp"
done
write_caller 1
(
  cd "$tree/src"
  for f in *.cpp; do
    jq -n --arg dir "$tree/build" --arg src "$tree/src" --arg f "$f" \
      '{directory: $dir, command: "g++ -std=c++20 -I\($src) -o \($f).o -c \($src)/\($f)", file: "\($src)/\($f)"}'
  done | jq -s . >"$tree/build/compile_commands.json"
)

check() { # name want-status want-pattern values-include caller-include
  local name=$1 want_status=$2 pattern=$3 out status=0
  write_values "$4"
  write_caller "$5"
  out=$(TVL_SYNTAX_CACHE="$work/cache" TVL_SYNTAX_JOBS=2 \
    bash "$tree/scripts/syntax-check.sh" "$tree/build" 2>&1) || status=$?
  expect "$name" "$want_status" "$pattern" "$status" "$out"
}

check "a tree that compiles source by source passes" 0 "All 6 sources compile on their own" 1 1
check "a header of the tree without a standard header it uses fails" 1 \
  "5 of 6 sources do not compile on their own" 0 1
check "a source without a header of the tree it uses fails" 1 "1 of 6 sources do not compile on their own" 1 0
check "once mended, the tree passes again" 0 "All 6 sources compile on their own" 1 1
[ "$failures" -eq 0 ] || exit 1
