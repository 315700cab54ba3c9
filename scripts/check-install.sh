#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what the install rules put there: the
# program, the desktop entry (checked with desktop-file-validate) and the icon in the hicolor theme.
#   scripts/check-install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for file in bin/quorvantel-studio share/applications/quorvantel-studio.desktop \
            share/icons/hicolor/256x256/apps/quorvantel-studio.png; do
  if [ ! -f "$prefix/$file" ]; then
    echo "cmake --install did not install $file" >&2
    status=1
  fi
done
if [ ! -x "$prefix/bin/quorvantel-studio" ]; then
  echo "the installed program is not executable" >&2
  status=1
fi
desktop-file-validate "$prefix/share/applications/quorvantel-studio.desktop" || status=1
exit $status
