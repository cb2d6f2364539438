#!/usr/bin/env bash
# check-installed.sh BUILD_DIR VERSION
# Installs the build under a temporary root with the package's prefix, then checks that what the
# desktop, man and the programs themselves look for is where they look, and that the installed
# programs work from a folder that is not the build's.
set -euo pipefail
build=$1 version=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

DESTDIR=$root/dest cmake --install "$build" --prefix /usr >"$root/install.log" || {
    cat "$root/install.log"
    fail "the install failed"
    exit 1
}
usr=$root/dest/usr
doc=$usr/share/doc/qxr5148-config

for program in qxr5148-config qxr5148-sim; do
    [ -x "$usr/bin/$program" ] || fail "$program is not installed in bin"
done
for file in README.md copyright changelog.gz; do
    [ -s "$doc/$file" ] || fail "$file is missing from the documentation folder"
done

# Every program has its manual page, of this version.
for program in "$usr"/bin/*; do
    name=$(basename "$program")
    page=$usr/share/man/man1/$name.1.gz
    if [ ! -f "$page" ]; then
        fail "no manual page for $name"
    elif ! zcat "$page" | grep -q "^\.TH .*\"$name $version\""; then
        fail "the manual page of $name is not of version $version"
    fi
done

# Debian's machine-readable copyright, carrying the licence; the changelog of this version.
head -n1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "copyright is not in the machine-readable format"
grep -q '^License: Expat$' "$doc/copyright" && grep -q '^ Permission is hereby granted' "$doc/copyright" ||
    fail "copyright does not carry the licence"
zcat "$doc/changelog.gz" | head -n1 | grep -q "^qxr5148-config ($version) " ||
    fail "the changelog's latest entry is not version $version"

# The menu starts Exec through PATH and finds Icon in the hicolor theme: both must be installed.
entry=$usr/share/applications/qxr5148-config.desktop
if [ ! -f "$entry" ]; then
    fail "the desktop entry is not installed"
else
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" || fail "the desktop entry does not validate"
    fi
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -n "$exec_name" ] && [ -x "$usr/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
    for size in 32 64 256; do
        png=$usr/share/icons/hicolor/${size}x$size/apps/$icon.png
        if [ ! -f "$png" ]; then
            fail "no ${size}x$size icon $icon.png"
            continue
        fi
        # The width and height of the PNG's header: the theme trusts the folder's name.
        read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png")
        width=$(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3))
        height=$(((h0 << 24) | (h1 << 16) | (h2 << 8) | h3))
        [ "$width" = "$size" ] && [ "$height" = "$size" ] ||
            fail "the icon in ${size}x$size is ${width}x$height"
    done
fi

# The installed programs from a folder of their own, as from a terminal or the menu.
work=$root/work
mkdir -p "$work"
cd "$work"
for program in qxr5148-config qxr5148-sim; do
    said=$("$usr/bin/$program" --version 2>&1) || fail "$program --version failed"
    [ "$said" = "$program $version" ] || fail "$program --version said \"$said\", not \"$program $version\""
done
# The installed configurator speaks English as soon as the settings file asks for it, and Russian
# without it: it carries its own translation, needing nothing beside the build.
said=$("$usr/bin/qxr5148-config" --port "$work/no-such-port" identify 2>&1) || true
grep -q "не найден" <<<"$said" || fail "no Russian message from the installed program: $said"
printf '[General]\nLocale=ENU\n' >qxr5148-config.ini
said=$("$usr/bin/qxr5148-config" --port "$work/no-such-port" identify 2>&1) || true
grep -q "was not found" <<<"$said" || fail "no English message from the installed program: $said"

[ "$failures" = 0 ]
