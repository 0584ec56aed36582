#!/usr/bin/env bash
# Installs Ovalin's desktop entry and icon for the current user and makes it the handler of "ovalin:" links.
#   scripts/install-desktop.sh [path/to/ovalin]
# Harmless without the freedesktop tools: the entry is still written, the steps that need them are skipped.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
template="$root/dist/ovalin.desktop"
bin="${1:-$root/build/release/ovalin}"

if [ ! -f "$template" ]; then
  echo "install-desktop: $template is missing" >&2
  exit 0
fi
if [ ! -x "$bin" ]; then
  echo "install-desktop: no program at $bin; nothing installed" >&2
  exit 0
fi
# A line break in the path would end the Exec value and start a key of its own: refuse any control
# character, as the window program does when it updates the entry.
has_control() { local LC_ALL=C; case "$1" in *[[:cntrl:]]*) return 0 ;; esac; return 1; }
if has_control "$bin"; then
  echo "install-desktop: the program's path holds a line break or another control character; nothing installed (move Ovalin to a folder without one)" >&2
  exit 1
fi
bin="$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")"
if has_control "$bin"; then
  echo "install-desktop: the program's path holds a line break or another control character; nothing installed (move Ovalin to a folder without one)" >&2
  exit 1
fi

# The Exec value: the path quoted as the desktop entry format wants it (inside quotes, \ " ` $ get a
# backslash; then the string rules double every backslash; a literal % is written %%).
quoted="$bin"
quoted="${quoted//\\/\\\\}"
quoted="${quoted//\"/\\\"}"
quoted="${quoted//\`/\\\`}"
quoted="${quoted//\$/\\\$}"
quoted="\"$quoted\""
quoted="${quoted//\\/\\\\}"
quoted="${quoted//%/%%}"
# TryExec is a plain string: only the string rules apply.
tryexec="${bin//\\/\\\\}"

apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
if ! mkdir -p "$apps"; then
  echo "install-desktop: cannot create $apps" >&2
  exit 0
fi

target="$apps/ovalin.desktop"
tmp="$(mktemp "$apps/.ovalin.desktop.XXXXXX")" || exit 0
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    # Each Exec runs this program with its own arguments: "ovalin %u", "ovalin ask --dialog", ...
    Exec=ovalin|Exec=ovalin\ *) printf 'Exec=%s%s\n' "$quoted" "${line#Exec=ovalin}" ;;
    Exec=*) printf 'Exec=%s %%u\n' "$quoted" ;;
    TryExec=*) printf 'TryExec=%s\n' "$tryexec" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$template" >"$tmp"
chmod 644 "$tmp"
mv -f "$tmp" "$target"

# The icon, in every size the entry's Icon=ovalin is looked up in, from the user's icon theme folder.
icons_from="$root/dist/icons/hicolor"
icons_to="${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor"
for source in "$icons_from"/*/apps/ovalin.png "$icons_from"/scalable/apps/ovalin.svg; do
  [ -f "$source" ] || continue
  folder="$icons_to/${source#"$icons_from"/}"
  folder="${folder%/*}"
  name="${source##*/}"
  if ! mkdir -p "$folder" || ! icon_tmp="$(mktemp "$folder/.$name.XXXXXX")"; then
    echo "install-desktop: cannot write the icon into $folder" >&2
    continue
  fi
  if cp "$source" "$icon_tmp" && chmod 644 "$icon_tmp" && mv -f "$icon_tmp" "$folder/$name"; then
    :
  else
    rm -f "$icon_tmp"
    echo "install-desktop: cannot write the icon into $folder" >&2
  fi
done

if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$target" >&2 || true
fi
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$apps" >/dev/null 2>&1 || true
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default ovalin.desktop x-scheme-handler/ovalin >/dev/null 2>&1 ||
    echo "install-desktop: xdg-mime could not register the ovalin: link handler" >&2
else
  echo "install-desktop: xdg-mime not found (package xdg-utils), so the desktop does not hand ovalin: links" \
    "to Ovalin; give a link to the program yourself: $bin \"<link>\"" >&2
fi
exit 0
