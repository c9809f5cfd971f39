#!/usr/bin/env bash
# Builds the Debian package from this build tree and checks what it installs and declares.
#   package.sh BUILD_DIR FRAMORIX
set -euo pipefail
build=$1 framorix=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in dpkg-deb dpkg-shlibdeps file cpack; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }

version=$("$framorix" --version | sed -n 's/^Framorix //p')
deb="$work/framorix_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work")"

# Exactly these files, nothing else.
expected="./usr/bin/framorix
./usr/share/applications/org.quorvel.framorix.desktop
./usr/share/doc/framorix/changelog.gz
./usr/share/doc/framorix/copyright
./usr/share/framorix/sample.avi
./usr/share/icons/hicolor/128x128/apps/framorix.png
./usr/share/icons/hicolor/16x16/apps/framorix.png
./usr/share/icons/hicolor/256x256/apps/framorix.png
./usr/share/icons/hicolor/32x32/apps/framorix.png
./usr/share/icons/hicolor/48x48/apps/framorix.png
./usr/share/icons/hicolor/64x64/apps/framorix.png
./usr/share/man/man1/framorix.1.gz
./usr/share/metainfo/org.quorvel.framorix.metainfo.xml
./usr/share/thumbnailers/framorix.thumbnailer"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" = "$expected" ] || fail "the package holds other files:
$(diff <(echo "$expected") <(echo "$files"))"

[ "$(dpkg-deb -f "$deb" Package)" = framorix ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for d in qt6-qpa-plugins fonts-liberation2 libqt6multimedia6 libavcodec libqt6widgets6 libjpeg62-turbo; do
  grep -q "\b$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done

# The installed data agree with each other and with the program.
dpkg-deb -x "$deb" "$work/root"
share="$work/root/usr/share"
grep -qx 'Exec=framorix --thumbnail -s %s %i %o' "$share/thumbnailers/framorix.thumbnailer" || fail "thumbnailer Exec"
[ "$(grep '^MimeType=' "$share/thumbnailers/framorix.thumbnailer")" = \
  "$(grep '^MimeType=' "$share/applications/org.quorvel.framorix.desktop")" ] || fail "the entries open other types"
grep -q "<release version=\"$version\"" "$share/metainfo/org.quorvel.framorix.metainfo.xml" || fail "metainfo release"
grep -q "Framorix $version" <(gzip -dc "$share/man/man1/framorix.1.gz") || fail "manual page version"
gzip -dc "$share/doc/framorix/changelog.gz" | head -1 | grep -q "^framorix ($version)" || fail "changelog version"
grep -q "GPL-3.0-or-later" "$share/doc/framorix/copyright" || fail "copyright licence"
"$work/root/usr/bin/framorix" --version | grep -qx "Framorix $version" || fail "the packaged program"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || fail "lintian reports errors"
fi
echo "$(basename "$deb"): $(wc -l <<<"$files") files"
