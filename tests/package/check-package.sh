#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks what goes into it:
# the file list with owners and modes, the Depends and Recommends lines, and
# lintian's errors.
# Exits 77 (skipped) when the packaging tools are not installed.
set -euo pipefail
build=$1

for tool in cpack dpkg-deb dpkg-shlibdeps file help2man; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (scripts/install-deps --package)"
    exit 77
  fi
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! (cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1); then
  cat "$out/cpack.log"
  exit 1
fi
deb=$(echo "$out"/quenzel_*.deb)
status=0

# Files only (directories follow from them), as mode, owner and path.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k3 >"$out/files"
{
  echo "-rwxr-xr-x root/root ./usr/bin/quenzel"
  echo "-rwxr-xr-x root/root ./usr/bin/quenzel-cli"
  echo "-rw-r--r-- root/root ./usr/share/applications/quenzel.desktop"
  echo "-rw-r--r-- root/root ./usr/share/bash-completion/completions/quenzel-cli"
  echo "-rw-r--r-- root/root ./usr/share/fish/vendor_completions.d/quenzel-cli.fish"
  echo "-rw-r--r-- root/root ./usr/share/locale/ru/LC_MESSAGES/quenzel.mo"
  echo "-rw-r--r-- root/root ./usr/share/kio/servicemenus/quenzel-file.desktop"
  echo "-rw-r--r-- root/root ./usr/share/kio/servicemenus/quenzel-folder.desktop"
  echo "-rw-r--r-- root/root ./usr/share/metainfo/io.github.quenzel.quenzel.metainfo.xml"
  echo "-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_quenzel-cli"
  echo "-rw-r--r-- root/root ./usr/share/doc/quenzel/changelog.gz"
  echo "-rw-r--r-- root/root ./usr/share/doc/quenzel/copyright"
  for size in 16 22 24 32 48 64 128 256; do
    echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/quenzel.png"
  done
  echo "-rw-r--r-- root/root ./usr/share/man/man1/quenzel-cli.1.gz"
  echo "-rw-r--r-- root/root ./usr/share/man/man1/quenzel.1.gz"
} | sort -k3 >"$out/expected"
if ! diff -u "$out/expected" "$out/files"; then
  echo "FAIL: the package's files differ from the expected list (- expected, + packaged)"
  status=1
fi

# Depends comes from the binaries; a library of the tests or benchmarks showing
# up there means a test-only library was linked into a program.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/ //g' | sort)
required="libc6 libisal2 libqt6core6 libqt6gui6 libqt6widgets6 libsimpleini1 libstdc++6 libzxcvbn0 qt6-qpa-plugins zlib1g"
allowed="$required libgcc-s1 libbz2-1.0"
for name in $required; do
  if ! grep -qx "$name" <<<"$names"; then
    echo "FAIL: Depends lacks $name"
    status=1
  fi
done
for name in $names; do
  if ! grep -qw -- "$name" <<<"$allowed"; then
    echo "FAIL: Depends names $name, which no program should need"
    status=1
  fi
done
if ! grep -q "libqt6widgets6 (>= " <<<"$depends"; then
  echo "FAIL: Depends carries no versions; were they written by hand?"
  status=1
fi

# Without Qt's Wayland plugin the window falls back to XWayland on a Wayland desktop.
recommends=$(dpkg-deb -f "$deb" Recommends)
# Qt's own buttons speak the user's language only with its translations.
for name in qt6-wayland qt6-translations-l10n; do
  if ! grep -qw "$name" <<<"$recommends"; then
    echo "FAIL: Recommends lacks $name (it reads: $recommends)"
    status=1
  fi
done

# What desktops and software centres read of the package.
mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
if command -v desktop-file-validate >/dev/null; then
  if ! desktop-file-validate --no-hints "$out/root/usr/share/applications/quenzel.desktop"; then
    echo "FAIL: the desktop entry does not validate"
    status=1
  fi
fi
if command -v appstreamcli >/dev/null; then
  # Pedantic findings leave the exit code at 0, so the report itself must be clean.
  report=$(appstreamcli validate --pedantic --no-net \
    "$out/root/usr/share/metainfo/io.github.quenzel.quenzel.metainfo.xml" 2>&1) || true
  if [ "$report" != "✔ Validation was successful." ]; then
    echo "$report"
    echo "FAIL: the AppStream metadata does not validate cleanly"
    status=1
  fi
fi

if command -v lintian >/dev/null; then
  if ! lintian --fail-on error "$deb"; then
    echo "FAIL: lintian reports errors"
    status=1
  fi
fi
exit $status
