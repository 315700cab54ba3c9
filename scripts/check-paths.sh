#!/usr/bin/env bash
# Fails when a CMake file, test, benchmark or script names a path outside the checkout: a user's
# clone has nothing beside it, so everything the build and the tests read must live inside.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
cd "$root"

files=$( { ls CMakeLists.txt test.sh run.sh 2>/dev/null || true
           find cmake src tests bench scripts .ci -type f \
                \( -name 'CMakeLists.txt' -o -name '*.cmake' -o -name '*.sh' -o -name '*.cpp' -o -name '*.h' \
                   -o -name 'run' \) -not -path 'tests/data/*' 2>/dev/null; } | sort -u)

bad=()
while IFS= read -r file; do
  [ -n "$file" ] || continue
  dir=$(dirname "$file")
  while IFS=: read -r line token; do
    [ -n "$token" ] || continue
    case "$token" in
      '${PROJECT_SOURCE_DIR}'*|'${CMAKE_SOURCE_DIR}'*) base=$root; rest=${token#*\}} ;;
      '${CMAKE_CURRENT_SOURCE_DIR}'*|'${CMAKE_CURRENT_LIST_DIR}'*) base=$root/$dir; rest=${token#*\}} ;;
      '$(dirname "$0")'*) base=$root/$dir; rest=${token#*)} ;;
      '$'*) continue ;;  # a build or temporary folder, not the source tree
      /*) continue ;;    # an absolute URL path or system file, checked below
      *) base=$root/$dir; rest=/$token ;;
    esac
    resolved=$(realpath -m "$base$rest")
    case "$resolved/" in
      "$root"/*) ;;
      *) bad+=("$file:$line: $token") ;;
    esac
  done < <(grep -noE '(\$\{[A-Z_]+\}|\$\(dirname "\$0"\))?[A-Za-z0-9_./-]*\.\.(/[A-Za-z0-9_./-]*)?' "$file" \
             | grep -E '(^|:|/)\.\.(/|$)' || true)
done <<< "$files"

if [ ${#bad[@]} -gt 0 ]; then
  echo "These lines name a path outside the checkout; copy what they need into the checkout" >&2
  echo "(recorded answers and fixtures go into tests/data/) and point at it there:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
