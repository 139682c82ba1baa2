#!/usr/bin/env bash
# Copies the source tree into FOLDER (which must exist) as a source package holds it: the files
# git tracks and the new ones it does not ignore, or without git everything but the build
# folders and screenshots.
#
#   scripts/copy-sources.sh FOLDER
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
destination="${1:?usage: scripts/copy-sources.sh FOLDER}"

if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [[ -e "$file" ]] && printf '%s\0' "$file"; done |
        tar --null --files-from=- -cf -) | tar -xf - -C "$destination"
else
    (cd "$root" && tar --exclude='./build*' --exclude=./package-screenshots --exclude=./tour-screenshots -cf - .) |
        tar -xf - -C "$destination"
fi
