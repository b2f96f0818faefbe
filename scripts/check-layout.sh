#!/usr/bin/env bash
# Keeps the include arrows between source folders pointing down: the ground floor (src/core)
# stands on nothing but itself and the platform layer, no floor below the shell, the games
# included, includes the shell (src/app, src/settings) or the UI floor beneath it (src/ui), the
# settings pages and the UI floor never include src/app, the renderer (src/render) and the input
# devices (src/input) include nothing of the game runtime (src/game) above them, the setup and the
# asset readers (src/setup, src/assets) nothing of the games, and the shared
# game runtime and the renderer reach the games (src/cgm, src/neov) only through the games' entry
# tables and the renderer's inputs, as the sound engines (src/audio) do through their own types
# and hook tables.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every quoted include below src/, one "file<TAB>line<TAB>included path" a line.
includes=$(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.c' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src |
  sed -E 's/^([^:]+):([0-9]+):[^"]*"([^"]+)".*/\1\t\2\t\3/')

status=0
# refuse FOLDERS INCLUDES ALLOWED RULE: reports every include of a file in one of the folders
# that matches INCLUDES and not ALLOWED (all extended regular expressions).
refuse() {
  local found
  found=$(awk -F'\t' -v files="^src/($1)/" -v inc="$2" -v allowed="$3" \
    '$1 ~ files && $3 ~ inc && $3 !~ allowed' <<<"$includes")
  [ -z "$found" ] && return 0
  while IFS=$'\t' read -r file line path; do
    echo "$file:$line: includes \"$path\": $4" >&2
  done <<<"$found"
  status=1
}

refuse 'render|assets|audio|input|setup|game|core' '^(app|settings|ui)/' '^$' \
  'no folder below the shell includes src/app, src/settings or src/ui'
refuse 'cgm|neov' '^(app|settings|ui)/' '^$' \
  'the games stand on the engine: they take the game runtime (game/runtime.hpp), never the shell'
refuse 'settings|ui' '^app/' '^$' 'src/settings and src/ui stand under src/app'
refuse 'ui' '^settings/' '^$' 'src/ui stands under src/settings'
refuse 'game|render' '^(cgm|neov)/' '^$' \
  'src/game and src/render reach the games only through the entry table and their inputs'
refuse 'render' '^game/' '^$' \
  'src/render is the floor under src/game: it draws what it is handed, in its own types'
refuse 'input' '^(game|cgm|neov)/' '^$' \
  'src/input is a floor under src/game: the games read the devices, the devices never the games'
refuse 'audio' '^(cgm|neov)/' '^$' \
  'the sound engines take what they need of the games through their own types and hook tables'
refuse 'setup|assets' '^(cgm|neov)/' '^$' \
  'the setup and the asset readers stand under the games: what they check of the games'"'"' files stands in src/core'
refuse 'core' '/' '^(core|platform)/' 'src/core includes only src/core and src/platform'

if [ "$status" -ne 0 ]; then
  echo "Include layout broken: see the includes above (README, section \"Source tree\")." >&2
fi
exit "$status"
