#!/usr/bin/env bash
# Installs the build tree BUILD_DIR into a temporary DESTDIR and checks what a desktop user
# gets (program, desktop entry, MIME types, icons, manual page, licence notes, the library and
# the Python module), runs the
# installed program from another folder, uninstalls and checks nothing is left, then builds
# the Debian packages (veltrana, libveltrana0, libveltrana-dev) and checks their contents,
# dependencies, a program built against the library's packages and, where lintian is
# installed, Debian's rules for them. Exit 77 (skipped) without dpkg.
#   bash tools/check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build_dir="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
command -v dpkg-deb >/dev/null && command -v cpack >/dev/null || { echo "no dpkg-deb or cpack: skipped"; exit 77; }

source "$source_dir/tools/keep_install_lists.sh"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_file() { [ -f "$1" ] || fail "missing $1"; }
png_width() { od -An -tu1 -j16 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
png_colour_type() { od -An -tu1 -j25 -N1 "$1" | tr -d ' '; }

root="$work/root"
DESTDIR="$root" cmake --install "$build_dir" --prefix /usr >/dev/null
usr="$root/usr"

# The program, runnable from any folder, reporting the build's version.
[ -x "$usr/bin/veltrana" ] || fail "usr/bin/veltrana is not an executable"
version="$(cd "$work" && "$usr/bin/veltrana" --version)"
[ "$version" = "$("$build_dir/veltrana" --version)" ] || fail "installed version '$version' is not the build's"
[[ "$version" =~ ^veltrana\ [0-9][0-9A-Za-z.+~-]*$ ]] || fail "'$version' is not a version"
# In a git checkout the version is a git description: a tag, or naming a commit of the repository.
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  described="${version#veltrana }"
  described="${described%-dirty}"
  if [[ "$described" =~ -g([0-9a-f]{7,})$ ]]; then
    git -C "$source_dir" cat-file -e "${BASH_REMATCH[1]}^{commit}" 2>/dev/null ||
      fail "version '$version' names no commit of the repository"
  else
    git -C "$source_dir" rev-parse -q --verify "refs/tags/$described" >/dev/null ||
      git -C "$source_dir" rev-parse -q --verify "refs/tags/v$described" >/dev/null ||
      fail "version '$version' is neither a tag nor a commit description"
  fi
fi
stats="$(cd "$work" && printf 'stats\n' | "$usr/bin/veltrana" --headless --script - "$usr/share/veltrana/torus_knot.3ds")"
[[ "$stats" == vertices=3840\ faces=7680* ]] || fail "the installed program on the installed sample printed '$stats'"

# Desktop entry: a Graphics tool that opens the object named as argument, for both MIME types.
desktop="$usr/share/applications/veltrana.desktop"
mime_xml="$usr/share/mime/packages/veltrana.xml"
expect_file "$desktop"
expect_file "$mime_xml"
grep -qx 'Exec=veltrana %f' "$desktop" || fail "desktop entry does not pass the object file"
grep -q '^Categories=.*Graphics;' "$desktop" || fail "desktop entry is not in the Graphics category"
grep -qx 'Icon=veltrana' "$desktop" || fail "desktop entry names no veltrana icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop entry invalid"; fi
for type in $(grep -o '<mime-type type="[^"]*"' "$mime_xml" | cut -d'"' -f2); do
  grep -q "^MimeType=.*$type;" "$desktop" || fail "desktop entry does not open $type"
done
if command -v update-mime-database >/dev/null; then
  mkdir -p "$work/mime/packages" && cp "$mime_xml" "$work/mime/packages/"
  update-mime-database "$work/mime" 2>/dev/null || fail "update-mime-database rejects the MIME package"
  grep -q ':image/x-3ds:\*\.3ds' "$work/mime/globs2" || fail "*.3ds is not registered"
  grep -q ':model/x-3ds-ascii:\*\.asc' "$work/mime/globs2" || fail "*.asc is not registered"
fi

# Icons drawn by the program, one per size, in the hicolor theme, on a clear background.
for size in 48 64 128 256; do
  icon="$usr/share/icons/hicolor/${size}x${size}/apps/veltrana.png"
  expect_file "$icon"
  [ -f "$icon" ] && [ "$(png_width "$icon")" = "$size" ] || fail "$icon is not $size pixels wide"
  [ -f "$icon" ] && [ "$(png_colour_type "$icon")" = 6 ] || fail "$icon has no transparency"
done

# Manual page and licence notes.
man_page="$usr/share/man/man1/veltrana.1.gz"
expect_file "$man_page"
manual="$(zcat "$man_page" | sed 's/\\-/-/g')"
for topic in --headless --screen --script screenshot object.asc chunks.bin Escape; do
  grep -q -e "$topic" <<<"$manual" || fail "the manual page does not mention $topic"
done
if command -v groff >/dev/null; then
  warnings="$(zcat "$man_page" | groff -man -ww -z 2>&1)"
  [ -z "$warnings" ] || fail "the manual page has formatting faults: $warnings"
fi
expect_file "$usr/share/doc/veltrana/THIRD_PARTY.md"

# The library with its headers, CMake package and pkg-config file, and the Python module in
# Debian's dist-packages, importable from there.
expect_file "$usr/include/veltrana/veltrana.h"
[ -n "$(find "$usr/lib" -name 'libveltrana.so.*' -type f)" ] || fail "no libveltrana.so installed"
[ -n "$(find "$usr/lib" -path '*cmake/Veltrana/VeltranaConfig.cmake')" ] || fail "no CMake package installed"
[ -n "$(find "$usr/lib" -path '*pkgconfig/veltrana.pc')" ] || fail "no pkg-config file installed"
python_dir="$(find "$usr/lib" -maxdepth 2 -path '*/python3*/dist-packages' | head -1)"
expect_file "$python_dir/veltrana/__init__.py"
expect_file "$python_dir/veltrana/dask.py"
# A module built with the sanitizers needs their runtime loaded first, which python3 lacks.
module="$(find "$python_dir/veltrana" -name '_veltrana*.so' | head -1)"
if [ -x /usr/bin/python3 ] && ! ldd "$module" | grep -q 'lib[at]san'; then
  (cd "$work" && PYTHONPATH="$python_dir" /usr/bin/python3 -c \
    "import veltrana; m = veltrana.load('$usr/share/veltrana/torus_knot.3ds'); assert m.counts['faces'] == 7680") ||
    fail "the installed Python module does not load the sample"
fi

# Uninstall leaves nothing behind.
DESTDIR="$root" cmake --build "$build_dir" --target uninstall >/dev/null
left="$(find "$root" -mindepth 1)"
[ -z "$left" ] || fail "uninstall left: $left"

# The Debian package from the same rules, with its dependencies declared.
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null
deb="$(ls "$work"/package/veltrana_*_amd64.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libsdl2-2.0-0 libpng16-16 libisal2; do
  [[ "$depends" == *"$library"* ]] || fail "package does not depend on $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "zenity | kdialog" ] || fail "package does not recommend a file chooser"
contents="$(dpkg-deb -c "$deb")"
for path in usr/bin/veltrana usr/share/applications/veltrana.desktop usr/share/mime/packages/veltrana.xml \
            usr/share/man/man1/veltrana.1.gz usr/share/icons/hicolor/256x256/apps/veltrana.png \
            usr/share/doc/veltrana/THIRD_PARTY.md usr/share/doc/veltrana/copyright usr/share/doc/veltrana/changelog.gz \
            usr/lib/python3/dist-packages/veltrana/__init__.py usr/lib/python3/dist-packages/veltrana/dask.py; do
  grep -q " \./$path\$" <<<"$contents" || fail "package lacks /$path"
done
maintainer="$(dpkg-deb -f "$deb" Maintainer)"
[[ "$maintainer" =~ ^[^@]+\ \<[^@\ ]+@[a-z0-9-]+(\.[a-z0-9-]+)+\>$ && "$maintainer" != *localhost* ]] ||
  fail "package maintainer '$maintainer' is no name and mail address"
# The library's packages: the shared library with its shlibs file and ldconfig trigger, and the
# development files depending on exactly that library.
library_deb="$(ls "$work"/package/libveltrana0_*_amd64.deb)"
dev_deb="$(ls "$work"/package/libveltrana-dev_*_amd64.deb)"
version="$(dpkg-deb -f "$deb" Version)"
library_contents="$(dpkg-deb -c "$library_deb")"
dev_contents="$(dpkg-deb -c "$dev_deb")"
grep -q ' \./usr/lib/x86_64-linux-gnu/libveltrana\.so\.0 -> ' <<<"$library_contents" || fail "libveltrana0 lacks the soname link"
grep -q ' \./usr/lib/x86_64-linux-gnu/libveltrana\.so\.0\.[0-9.]*$' <<<"$library_contents" || fail "libveltrana0 lacks the library"
! grep -q 'include/\|\.a$\|libveltrana\.so ->' <<<"$library_contents" || fail "libveltrana0 holds development files"
dpkg-deb --ctrl-tarfile "$library_deb" | tar -xO ./shlibs | grep -q '^libveltrana 0 libveltrana0 ' ||
  fail "libveltrana0 has no shlibs entry"
dpkg-deb --ctrl-tarfile "$library_deb" | tar -xO ./triggers | grep -qx 'activate-noawait ldconfig' ||
  fail "libveltrana0 does not trigger ldconfig"
for path in usr/include/veltrana/veltrana.h usr/lib/x86_64-linux-gnu/libveltrana.a \
            usr/lib/x86_64-linux-gnu/cmake/Veltrana/VeltranaConfig.cmake usr/lib/x86_64-linux-gnu/pkgconfig/veltrana.pc \
            usr/share/doc/libveltrana-dev/copyright; do
  grep -q " \./$path\$" <<<"$dev_contents" || fail "libveltrana-dev lacks /$path"
done
grep -q ' \./usr/lib/x86_64-linux-gnu/libveltrana\.so -> ' <<<"$dev_contents" || fail "libveltrana-dev lacks the link to build against"
[[ "$(dpkg-deb -f "$dev_deb" Depends)" == *"libveltrana0 (= $version)"* ]] ||
  fail "libveltrana-dev does not depend on libveltrana0 (= $version)"
# A program builds against the packages as a user installs them, and runs.
mkdir "$work/unpacked"
dpkg-deb -x "$library_deb" "$work/unpacked" && dpkg-deb -x "$dev_deb" "$work/unpacked"
consumer_status=0
consumer="$(bash "$source_dir/tools/check_library_consumer.sh" "$build_dir" "$source_dir" "$work/unpacked/usr" 2>&1)" ||
  consumer_status=$?
case "$consumer_status" in
  0) ;;
  77) echo "a consumer of libveltrana-dev is not built: $consumer" ;;
  *) fail "a consumer does not build against libveltrana-dev: $consumer" ;;
esac
# Debian's own checks, where lintian is installed: no error and no warning.
if command -v lintian >/dev/null; then
  report="$(lintian --fail-on error,warning "$deb" "$library_deb" "$dev_deb" 2>&1)" || fail "lintian finds faults: $report"
else
  echo "lintian is not installed: the package's Debian checks are skipped"
fi

! grep -q 'include/veltrana\|libveltrana' <<<"$contents" || fail "package holds the library's development files"
grep -q 'dist-packages/veltrana/_veltrana\..*\.so$' <<<"$contents" || fail "package lacks the Python module"
[[ "$depends" == *python3-numpy* ]] || fail "package does not depend on python3-numpy: $depends"
[[ "$(dpkg-deb -f "$deb" Suggests)" == *python3-distributed* ]] || fail "package does not suggest python3-distributed"

[ "$failures" -eq 0 ] && echo "install, uninstall and package checked"
exit $((failures > 0))
