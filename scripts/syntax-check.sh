#!/usr/bin/env bash
# Compiles every C++ source of the tree on its own, syntax only, with the flags of a build without
# unity batches: a source that compiles only beside its batch neighbours, because one of them
# includes a header it needs, fails here although the unity build of the test script passes.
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
mkdir -p "$work/logs" "$work/deps" "$work/keys" "$work/pch"
jobs=${TVL_SYNTAX_JOBS:-$(nproc)}

# The sources of the tree (not generated ones nor the libraries' own), each as: number, group of
# the flags it shares with others, directory, flags without the output and input, file;
# tab-separated. Debug information means nothing to a syntax check: leaving it out keeps the
# precompiled headers below a fraction of their size.
jq -r --arg root "$tvl_root/" --arg build "$build/" '
  .[] | select((.file | startswith($root)) and (.file | startswith($build) | not)) |
  [.directory, (.command | sub(" -o [^ ]+ -c [^ ]+$"; "") | gsub(" -g[0-9]?(?= )"; "")), .file] |
  join("\t")' "$commands" |
  awk -F'\t' -v OFS='\t' '{ g = $1 FS $2; if (!(g in group)) group[g] = ++groups; print NR, group[g], $0 }' \
    >"$work/sources.tsv"
[ -s "$work/sources.tsv" ] || {
  echo "No sources in $commands." >&2
  exit 1
}
count=$(wc -l <"$work/sources.tsv")

# A source already checked with the same flags, the same compiler and the same contents of every
# file it includes is not checked again: the results live beside the compiler cache, which
# outlives the checkouts, so a run checks what changed since the last one. Each source's list of
# included files (its manifest) is kept from its last check, as the compiler cache's direct mode
# keeps it, so finding a result costs no preprocessing. Paths of the checkout read as @, so
# another clone finds them too.
cache=${TVL_SYNTAX_CACHE:-${CCACHE_DIR:-$HOME/.cache/tarnvale/ccache}/../syntax-checked}
mkdir -p "$cache/manifests" "$cache/passed"
# Results of an earlier layout, keyed by preprocessed text, stood loose in the folder.
find "$cache" -maxdepth 1 -type f -delete
# A result no run has needed for a month stands for a tree long gone.
find "$cache" -type f -mtime +30 -delete

# Each group's key: its compiler's version and its flags, without the checkout's path, and this
# script itself, so a result found by an earlier way of checking does not stand for this one's.
self_hash=$(md5sum <"$tvl_root/scripts/syntax-check.sh" | cut -d' ' -f1)
cut -f2-4 "$work/sources.tsv" | sort -u -n | while IFS=$'\t' read -r g dir flags; do
  compiler=${flags%% *}
  key=$( (
    echo "$self_hash"
    "$compiler" --version | head -n 1
    printf '%s\t%s\n' "$dir" "$flags" | sed "s|$tvl_root|@|g"
  ) | md5sum | cut -d' ' -f1)
  printf '%s\t%s\n' "$g" "$key"
done >"$work/groups.tsv"
# number, manifest name (group key and the file's path in the tree).
awk -F'\t' -v OFS='\t' -v root="$tvl_root/" '
  NR == FNR { key[$1] = $2; next }
  { file = $5; sub("^" root, "", file); gsub("/", "%", file); print $1, key[$2] "-" file }' \
  "$work/groups.tsv" "$work/sources.tsv" >"$work/manifest-names.tsv"

# Reads "number manifest" lines and prints "number result-key": the hash of the manifest's name and
# of each listed file's path and contents (a file gone reads as such). Each file is hashed once,
# however many sources include it.
result_keys() {
  local numbers=$work/keys/numbers
  cat >"$numbers"
  [ -s "$numbers" ] || return 0
  cut -d' ' -f2 "$numbers" | xargs cat | sort -u | sed "s|^@|$tvl_root|" |
    xargs -r -d '\n' md5sum 2>/dev/null | sed "s|  $tvl_root|  @|" >"$work/keys/contents" || true
  awk -v work="$work" '
    FILENAME == ARGV[1] { name[$1] = $2; next }
    FILENAME == ARGV[2] { hash[substr($0, 35)] = substr($0, 1, 32); next }
    {
      out = work "/keys/" $1 ".key"
      print name[$1] >out
      while ((getline dep < $2) > 0)
        print dep, (dep in hash ? hash[dep] : "gone") >out
      close($2)
      close(out)
    }' "$work/manifest-names.tsv" "$work/keys/contents" "$numbers"
  (cd "$work/keys" && sed 's|^\([0-9]*\) .*|\1.key|' numbers | xargs md5sum) | sed -E 's|^([0-9a-f]+)  ([0-9]+)\.key$|\2 \1|'
}

declare -A manifest_name
while IFS=$'\t' read -r n name; do manifest_name[$n]=$name; done <"$work/manifest-names.tsv"

# A source passes unchecked when its manifest's files hash to a key that passed before.
for n in "${!manifest_name[@]}"; do
  [ ! -f "$cache/manifests/${manifest_name[$n]}" ] || echo "$n $cache/manifests/${manifest_name[$n]}"
done | result_keys >"$work/known-keys"
while read -r n key; do
  [ ! -e "$cache/passed/$key" ] || echo "$n $key"
done <"$work/known-keys" >"$work/hits"
# Those found are kept for another month.
awk -v cache="$cache" 'FILENAME == ARGV[1] { name[$1] = $2; next }
  { print cache "/passed/" $2; print cache "/manifests/" name[$1] }' "$work/manifest-names.tsv" "$work/hits" |
  xargs -r -d '\n' touch
awk -F'\t' 'FILENAME == ARGV[1] { split($0, f, " "); hit[f[1]] = 1; next } !($1 in hit)' "$work/hits" "$work/sources.tsv" >"$work/misses.tsv"

# Most of a heavy source's check goes to the libraries' large headers (Vulkan-Hpp alone is a
# couple of seconds), parsed again for every source. A precompiled header can only come first,
# before the source's own lines, so it changes nothing only where the source reads those libraries
# first anyway: where the preprocessor, following the source and the tree's headers it includes in
# order, meets them before the first line of the tree that is not an include. Code read before a
# library could otherwise lean on what the library brings (a standard header, say) and pass here
# while it fails alone. So each source takes a precompiled header of those leading libraries only,
# behind the header every file includes first (libfmt's, which alone loads no faster precompiled
# than parsed); the libraries' and the standard headers stand on their own, so their order among
# themselves changes nothing. The rest of its headers it parses as it would alone.
# Name, weight (about the seconds a parse costs), header included, headers that stand for it.
cat >"$work/pch/libraries" <<'EOF'
vulkan 4 vulkan/vulkan.hpp vulkan/vulkan.hpp
spdlog 3 spdlog/spdlog.h spdlog/spdlog.h
gtest 3 gtest/gtest.h gtest/gtest.h
asio 2 boost/asio/thread_pool.hpp boost/asio/thread_pool.hpp
sdl 2 SDL.h SDL.h SDL2/SDL.h
benchmark 1 benchmark/benchmark.h benchmark/benchmark.h
EOF
# The tree's files, for telling its headers from the libraries'.
(
  cd "$tvl_root"
  find src tests bench -type f
  if [ -d "$build/generated" ]; then
    cd "$build/generated" && find . -type f | sed 's|^\./|@generated/|'
  fi
) >"$work/pch/tree-files"
# Each source's leading libraries (one 0 or 1 a library), then a precompiled header for each group
# of flags and set of libraries that at least four sources share; a source takes the heaviest one
# built whose libraries all lead it. Prints "number variant" and writes each variant's prefix.
awk -F'\t' -v root="$tvl_root/" -v gen="$build/generated/" -v pch="$work/pch" '
  function resolve(from, name,   dir, p) {
    dir = from; sub("/[^/]*$", "", dir)
    if (from ~ /\//) { p = dir "/" name; if (p in tree) return p }
    if (("tests/" name) in tree) return "tests/" name
    if (("src/" name) in tree) return "src/" name
    if (("@generated/" name) in tree) return "@generated/" name
    return ""
  }
  function path_of(f) { return f ~ /^@generated\// ? gen substr(f, 12) : root f }
  # Follows the lines of f in the order the preprocessor reads them, into each header of the tree it
  # includes the first time, and marks every library named before the first line that is not
  # blank, a comment, "#pragma once" or an include; from that line on nothing more is marked.
  function walk(f,   line, name, r, in_comment) {
    walked[f] = 1
    while (!reached_code && (getline line < path_of(f)) > 0) {
      if (in_comment) { if (line ~ /\*\//) in_comment = 0; continue }
      if (line ~ /^[ \t]*$/ || line ~ /^[ \t]*\/\//) continue
      if (line ~ /^[ \t]*\/\*/) { if (line !~ /\*\//) in_comment = 1; continue }
      if (line ~ /^[ \t]*#[ \t]*pragma[ \t]+once[ \t]*$/) continue
      if (line !~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) { reached_code = 1; break }
      name = line; sub(/^[^<"]*[<"]/, "", name); sub(/[>"].*$/, "", name)
      r = resolve(f, name)
      if (r != "") { if (!(r in walked)) walk(r) }
      else if (name in library_of) leading[library_of[name]] = 1
    }
    close(path_of(f))
  }
  # The headers that the flags include ahead of the source lead it too.
  function mask(f, flags,   i, m, name) {
    split("", walked); split("", leading); reached_code = 0
    while (match(flags, /-include [^ ]+/)) {
      name = substr(flags, RSTART + 9, RLENGTH - 9)
      if (name in library_of) leading[library_of[name]] = 1
      flags = substr(flags, RSTART + RLENGTH)
    }
    walk(f)
    m = ""
    for (i = 1; i <= libraries; i++) m = m ((i in leading) ? "1" : "0")
    return m
  }
  function subset(a, b,   i) {
    for (i = 1; i <= libraries; i++) if (substr(a, i, 1) == "1" && substr(b, i, 1) == "0") return 0
    return 1
  }
  function weigh(m,   i, w) {
    w = 0
    for (i = 1; i <= libraries; i++) if (substr(m, i, 1) == "1") w += weight[i]
    return w
  }
  function choose(   s, v, best, w) {
    split("", chosen_by)
    for (s in source_variant) {
      best = ""
      for (v in built)
        if (built[v] && variant_group[v] == group_of[s] && subset(variant_mask[v], mask_of[s]))
          if (best == "" || (w = weigh(variant_mask[v])) > weigh(variant_mask[best])) best = v
      source_variant[s] = best
      if (best != "") chosen_by[best]++
    }
  }
  FILENAME == ARGV[1] { split($0, f, " "); weight[++libraries] = f[2]; header[libraries] = f[3]
                        for (i = 4; i in f; i++) library_of[f[i]] = libraries; next }
  FILENAME == ARGV[2] { tree[$0] = 1; next }
  $5 !~ /\.cpp$/ { next }
  {
    file = $5; sub("^" root, "", file)
    group_of[$1] = $2; mask_of[$1] = mask(file, $4); source_variant[$1] = ""
    v = $2 "-" mask_of[$1]; variant_group[v] = $2; variant_mask[v] = mask_of[$1]; sharing[v]++
  }
  END {
    # A precompiled header costs a little more to build than one source costs to parse the same
    # headers, and loading it costs a fraction of that parse: it pays from a few sources on.
    for (v in variant_group) built[v] = sharing[v] >= 4 && variant_mask[v] ~ /1/
    choose()
    for (v in built) if (built[v] && chosen_by[v] < 4) built[v] = 0
    choose()
    for (s in source_variant) if (source_variant[s] != "") print s, source_variant[s]
    for (v in built) {
      if (!built[v]) continue
      system("mkdir -p \"" pch "/" v "\"")
      out = pch "/" v "/libraries"
      printf "" >out
      for (i = 1; i <= libraries; i++) if (substr(variant_mask[v], i, 1) == "1") print header[i] >out
      close(out)
    }
  }' "$work/pch/libraries" "$work/pch/tree-files" "$work/misses.tsv" >"$work/pch/variants"

# Each variant's prefix: the header the flags include first (libfmt's instantiations), then the
# libraries, precompiled with the flags of its group; the list of files it holds joins the
# manifests of the sources that use it.
build_pch() { # variant directory flags
  local v=$1 dir=$2 flags=$3 prefix=$work/pch/$1/prefix.hpp
  : >"$prefix"
  # The headers the flags include ahead of the source come first, in their order.
  while [[ $flags =~ (^| )-include\ ([^ ]+) ]]; do
    printf '#include "%s"\n' "${BASH_REMATCH[2]}" >>"$prefix"
    flags=${flags/" -include ${BASH_REMATCH[2]}"/}
  done
  sed 's|.*|#include <&>|' "$work/pch/$v/libraries" >>"$prefix"
  # The sources' flags include the prefix where the others' included their headers ahead.
  printf '%s -include %s\n' "$flags" "$prefix" >"$work/pch/$v/flags"
  if (cd "$dir" && eval "$flags -x c++-header -MD -MF $work/pch/$v/deps.d $work/pch/$v/prefix.hpp -o $work/pch/$v/prefix.hpp.gch") \
    >"$work/pch/$v/log" 2>&1; then
    touch "$work/pch/$v/built"
  fi
}
# The files a dependency file of the compiler names, one a line, without the check's own.
dep_files() {
  sed -e 's/^[^:]*://' -e 's/\\$//' "$1" | tr ' ' '\n' | grep -v -e '^$' -e "^$work/" || true
}
check_one() { # number variant directory flags file
  local n=$1 v=$2 dir=$3 flags=$4 file=$5 log=$work/logs/$1.log
  if [ "$v" != - ] && [ -e "$work/pch/$v/built" ]; then
    if (cd "$dir" && eval "$(cat "$work/pch/$v/flags") -fsyntax-only -MD -MF $work/logs/$n.d $file") >"$log" 2>&1; then
      { dep_files "$work/logs/$n.d" && dep_files "$work/pch/$v/deps.d"; } |
        sed "s|^$tvl_root|@|" | sort -u >"$work/deps/$n"
      return 0
    fi
    # Whatever failed, the source's verdict is its own, without the precompiled header.
  fi
  if (cd "$dir" && eval "$flags -fsyntax-only -MD -MF $work/logs/$n.d $file") >"$log" 2>&1; then
    dep_files "$work/logs/$n.d" | sed "s|^$tvl_root|@|" | sort -u >"$work/deps/$n"
  else
    echo "$file" >>"$work/failed"
  fi
}
export -f build_pch dep_files check_one
export work tvl_root

awk '{ print $2 }' "$work/pch/variants" | sort -u | while read -r v; do
  awk -F'\t' -v g="${v%%-*}" '$2 == g { print $3; print $4; exit }' "$work/misses.tsv" |
    { read -r dir && read -r flags && printf '%s\0%s\0%s\0' "$v" "$dir" "$flags"; }
done | xargs -0 -r -n 3 -P "$jobs" bash -c 'build_pch "$@"' _
awk -F'\t' -v OFS='\t' 'FILENAME == ARGV[1] { split($0, f, " "); variant[f[1]] = f[2]; next }
  { print $1, ($1 in variant ? variant[$1] : "-"), $3, $4, $5 }' "$work/pch/variants" "$work/misses.tsv" |
  tr '\t\n' '\0\0' | xargs -0 -r -n 5 -P "$jobs" bash -c 'check_one "$@"' _
# The precompiled headers take gigabytes; a run builds those it needs.
find "$work/pch" -name '*.gch' -delete

# The sources that passed keep their manifests and results for the next run. A manifest another
# run reads half written hashes to a key that never passed: that source is only checked again.
(cd "$work/deps" && ls) | sed "s|.*|& $work/deps/&|" | result_keys >"$work/passed-keys"
awk -v cache="$cache" -v work="$work" 'FILENAME == ARGV[1] { name[$1] = $2; next }
  {
    out = cache "/manifests/" name[$1]
    while ((getline dep < (work "/deps/" $1)) > 0) print dep >out
    close(work "/deps/" $1); close(out)
    print cache "/passed/" $2
  }' "$work/manifest-names.tsv" "$work/passed-keys" | xargs -r -d '\n' touch

checked=$(wc -l <"$work/misses.tsv")
if [ -s "$work/failed" ]; then
  while read -r file; do
    n=$(awk -F'\t' -v f="$file" '$5 == f { print $1; exit }' "$work/sources.tsv")
    echo "== $file"
    cat "$work/logs/$n.log"
  done <"$work/failed"
  echo "$(wc -l <"$work/failed") of $count sources do not compile on their own (see above)." >&2
  exit 1
fi
echo "All $count sources compile on their own ($checked checked, the others unchanged since they passed)."
