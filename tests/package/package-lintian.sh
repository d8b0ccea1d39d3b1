#!/usr/bin/env bash
# Builds the Debian package from the build folder, as a packager would
# (cpack -G DEB), and runs Debian's own checker on it: any error or warning
# fails (an override in the package needs its reason written beside it).
# Also checks what lintian cannot know: the changelog's newest version is the
# package's, and every program in /usr/bin has its page in man1.
#
#   package-lintian.sh BUILD_DIR SOURCE_DIR VERSION CPACK
set -uo pipefail
build=$1 source=$2 version=$3 cpack=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (scripts/bootstrap installs it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Its own package folder, so nothing of a packager's own cpack run in the
# build folder is touched.
if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
deb=$(ls "$work"/velmora_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: cpack made no velmora_*.deb"; exit 1; }
echo "package: $(basename "$deb")"

# Info and pedantic tags are shown for the record; errors and warnings fail.
lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 "$deb"
status=$?
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings on $(basename "$deb") (status $status)"

packaged=$(dpkg-deb -f "$deb" Version)
logged=$(dpkg-parsechangelog -l "$source/resources/debian/changelog" -S Version)
[ "$packaged" = "$version" ] || fail "the package is version $packaged, the project $version"
[ "$logged" = "$packaged" ] || fail "the changelog's newest entry is $logged, the package $packaged"

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for program in $(echo "$contents" | sed -n 's|^\./usr/bin/||p'); do
  echo "$contents" | grep -qx "./usr/share/man/man1/$program.1.gz" || fail "/usr/bin/$program has no manual page"
  [ "$program" = velmora ] ||
    echo "$contents" | grep -qx "./usr/share/bash-completion/completions/$program" || fail "/usr/bin/$program has no completion"
done
echo "$contents" | grep -qx "./usr/share/man/man8/velmora-icmp-helper.8.gz" || fail "the helper has no manual page"
echo "$contents" | grep -qx "./usr/share/metainfo/org.example.velmora.metainfo.xml" || fail "no AppStream entry"

echo "$failures failures"
[ "$failures" -eq 0 ]
