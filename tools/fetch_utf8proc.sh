#!/bin/sh
# Unpacks Debian's source package of utf8proc, the same version as the installed libutf8proc-dev, into DEST
# (default: <repo>/build/deps/utf8proc), for the WebAssembly build, so that typed answers fold and count exactly
# as in the native build. Needs only Debian's archive: a private apt source list (deb-src of the release the
# machine runs) is used, the machine's own apt configuration is left untouched, and apt checks the files against
# the archive's signed index. Does nothing when DEST already holds that version.
# Usage: tools/fetch_utf8proc.sh [DEST]
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
dest="${1:-$here/build/deps/utf8proc}"

version="$(dpkg-query -W -f='${source:Version}' libutf8proc-dev 2>/dev/null || true)"
if [ -z "$version" ]; then
    echo "fetch_utf8proc: libutf8proc-dev is not installed (apt-get install libutf8proc-dev)" >&2
    exit 1
fi
if [ -f "$dest/.debian-version" ] && [ "$(cat "$dest/.debian-version")" = "$version" ] && [ -f "$dest/utf8proc.c" ]; then
    exit 0
fi
for tool in apt-get dpkg-source; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "fetch_utf8proc: $tool not found (apt-get install dpkg-dev)" >&2
        exit 1
    fi
done

codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
mirror="${TAPES_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $codename main" >"$work/sources.list"
apt_opts="-o Dir::Etc::SourceList=$work/sources.list -o Dir::Etc::SourceParts=/nonexistent \
  -o Dir::State::Lists=$work/lists -o Dir::Cache=$work/cache -o Debug::NoLocking=1 -o APT::Sandbox::User=$(id -un)"

echo "fetch_utf8proc: fetching Debian's source of utf8proc $version"
# shellcheck disable=SC2086
apt-get -qq $apt_opts update
# shellcheck disable=SC2086
(cd "$work/src" && apt-get -qq $apt_opts source --download-only "utf8proc=$version")
dsc="$(ls "$work/src"/utf8proc_*.dsc)"
# The archive's signed index vouches for the files (apt checked them); dpkg-source checks them against the .dsc.
if ! dpkg-source -x "$dsc" "$work/unpacked" >"$work/unpack.log" 2>&1; then
    cat "$work/unpack.log" >&2
    exit 1
fi
rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
mv "$work/unpacked" "$dest"
echo "$version" >"$dest/.debian-version"
echo "fetch_utf8proc: utf8proc $version in $dest"
