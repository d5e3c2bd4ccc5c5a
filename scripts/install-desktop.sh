#!/usr/bin/env bash
# Puts Loamrun in the desktop's menus for this user, without root: a desktop
# entry that starts the game on its game data, the icon the generator makes,
# and a MIME type for demo files (.lrdemo), which the entry opens.
#
#   bash scripts/install-desktop.sh [BUILD_DIR [GAME_DIR]]
#
# BUILD_DIR holds the loamrun program (default build), GAME_DIR the game data
# (default BUILD_DIR/gamedata; bash scripts/run.sh makes both). The files go
# under $XDG_DATA_HOME (default ~/.local/share): applications/loamrun.desktop,
# icons/hicolor/SIZExSIZE/apps/loamrun.png (and the demo files' icon beside
# it under mimetypes/), mime/packages/loamrun.xml.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "${1:-build}")
game=$(realpath -m "${2:-$build/gamedata}")
data=${XDG_DATA_HOME:-$HOME/.local/share}

if [ ! -x "$build/loamrun" ]; then
  echo "install-desktop: no $build/loamrun: build it first (bash scripts/run.sh)" >&2
  exit 1
fi
if [ ! -f "$game/zzzz.saf" ] || [ ! -f "$game/icons/loamrun-256.png" ]; then
  echo "install-desktop: no game data with its icons in $game: make it first (bash scripts/run.sh)" >&2
  exit 1
fi

# Quotes a word for the Exec key of a desktop entry (inside double quotes
# the characters " ` $ and \ are escaped, and the key's own escape doubles
# each backslash).
exec_word() {
  local w=$1
  w=${w//\\/\\\\}
  w=${w//\"/\\\"}
  w=${w//\`/\\\`}
  w=${w//\$/\\\$}
  w=${w//\\/\\\\}
  printf '"%s"' "$w"
}

mkdir -p "$data/applications" "$data/mime/packages"
for size in 64 256; do
  for kind in apps mimetypes; do
    mkdir -p "$data/icons/hicolor/${size}x${size}/$kind"
  done
  cp "$game/icons/loamrun-$size.png" "$data/icons/hicolor/${size}x${size}/apps/loamrun.png"
  cp "$game/icons/loamrun-$size.png" "$data/icons/hicolor/${size}x${size}/mimetypes/application-x-loamrun-demo.png"
done

cat > "$data/mime/packages/loamrun.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-loamrun-demo">
    <comment>Loamrun demo</comment>
    <icon name="application-x-loamrun-demo"/>
    <magic priority="50">
      <match type="string" value="LR0" offset="0"/>
    </magic>
    <glob pattern="*.lrdemo"/>
  </mime-type>
</mime-info>
XML

entry="$data/applications/loamrun.desktop"
cat > "$entry.new" <<DESKTOP
[Desktop Entry]
Type=Application
Version=1.0
Name=Loamrun
GenericName=Motocross Racing
Comment=Ride and race motocross bikes on dirt tracks; plays demo files
Icon=loamrun
Exec=env LR_HOME=$(exec_word "$game") $(exec_word "$build/loamrun") %f
TryExec=$build/loamrun
Terminal=false
Categories=Game;SportsGame;
Keywords=motocross;racing;bike;dirt;
MimeType=application/x-loamrun-demo;
DESKTOP
mv "$entry.new" "$entry"

# The desktop picks the new files up from these caches (when the tools are there).
if command -v update-mime-database > /dev/null; then update-mime-database "$data/mime"; fi
if command -v update-desktop-database > /dev/null; then update-desktop-database "$data/applications"; fi
if command -v gtk-update-icon-cache > /dev/null && [ -f "$data/icons/hicolor/index.theme" ]; then
  gtk-update-icon-cache -q "$data/icons/hicolor" || true
fi
echo "Loamrun is in the desktop's menus: $entry"
