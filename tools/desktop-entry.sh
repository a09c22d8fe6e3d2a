#!/usr/bin/env bash
# Puts the program's desktop entry and icon into the user's applications
# folder, so that the desktop's launcher, the autostart entry, notices and
# taskbar progress all name the same program ("quorvel").
#   desktop-entry.sh <program>     (the executable to start, an absolute path)
# The data folder is $XDG_DATA_HOME (default ~/.local/share).
set -euo pipefail
cd "$(dirname "$0")/.."
programm="$1"
daten="${XDG_DATA_HOME:-$HOME/.local/share}"
[[ "$daten" == /* ]] || daten="$HOME/.local/share"

# Exec as desktop entries read it: the path in double quotes with `"`, "`",
# "$" and "\" escaped and "%" doubled, then every "\" doubled again as the
# file's string escape.
exec_wert="$programm"
exec_wert=${exec_wert//\\/\\\\}
exec_wert=${exec_wert//\"/\\\"}
exec_wert=${exec_wert//\`/\\\`}
exec_wert=${exec_wert//\$/\\\$}
exec_wert=${exec_wert//%/%%}
exec_wert=${exec_wert//\\/\\\\}

mkdir -p "$daten/applications" "$daten/icons/hicolor/scalable/apps"
install -m 644 assets/bild/quorvel_marke.svg "$daten/icons/hicolor/scalable/apps/quorvel.svg"
teil=$(mktemp "$daten/applications/.quorvel.desktop.XXXXXX")
cat >"$teil" <<ENTRY
[Desktop Entry]
Type=Application
Name=Quorvel
GenericName=Dictation
Comment=Hold a shortcut, speak, and the text is typed where you work
Exec="$exec_wert"
Icon=quorvel
Terminal=false
Categories=Utility;Accessibility;
StartupNotify=false
ENTRY
chmod 644 "$teil"
mv -f "$teil" "$daten/applications/quorvel.desktop"
if command -v update-desktop-database >/dev/null; then
  update-desktop-database -q "$daten/applications" 2>/dev/null || true
fi
