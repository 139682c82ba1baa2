#!/usr/bin/env bash
# Builds the Debian package with debhelper from this source tree and prints the path of the
# .deb as its last line.
#
#   scripts/package.sh [OUTPUT_FOLDER]
#
# OUTPUT_FOLDER defaults to build/packages. The tree (the files git tracks, and new ones it
# does not ignore) is copied to OUTPUT_FOLDER/source/ and built there, so the source tree gets
# no debian/ build files; the packages, .buildinfo and .changes land in OUTPUT_FOLDER and the
# build's log in OUTPUT_FOLDER/build.log. Installs what the build needs first (see setup.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="$(realpath -m "${1:-$root/build/packages}")"

"$root/scripts/setup.sh" --package --no-build >&2

package="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Source)"
version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
architecture="$(dpkg-architecture -q DEB_HOST_ARCH)"

mkdir -p "$output"
rm -rf "$output/source"
rm -f "$output/${package}"_*.deb "$output/${package}"-dbgsym_*.deb "$output/${package}"_*.buildinfo \
    "$output/${package}"_*.changes
source="$output/source/$package-$version"
mkdir -p "$source"
"$root/scripts/copy-sources.sh" "$source"

echo "package: building $package $version in $source" >&2
if ! (cd "$source" && dpkg-buildpackage --build=binary --no-sign -j"$(nproc)") >"$output/build.log" 2>&1; then
    tail -n 40 "$output/build.log" >&2
    echo "package: dpkg-buildpackage failed; the whole log is $output/build.log" >&2
    exit 1
fi
mv "$output/source/"*.deb "$output/source/"*.buildinfo "$output/source/"*.changes "$output/"
echo "$output/${package}_${version}_${architecture}.deb"
