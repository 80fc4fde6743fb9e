#!/bin/sh
# clang-format (the repository's .clang-format) over the C++ sources under src, tests, bench and fuzz.
# Usage: tools/format.sh           format every file in place
#        tools/format.sh --check   change nothing; list the files that are not formatted and exit 1 if any
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$format" >/dev/null 2>&1; then
    echo "format: $format not found; install it with: apt-get install clang-format" >&2
    exit 2
fi
check=0
case "${1:-}" in
    --check) check=1 ;;
    "") ;;
    *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac

files="$(find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -type f | LC_ALL=C sort)"
if [ "$check" -eq 0 ]; then
    # shellcheck disable=SC2086
    echo "$files" | xargs "$format" -i
    exit 0
fi
unformatted=""
for f in $files; do
    if ! "$format" --dry-run -Werror "$f" >/dev/null 2>&1; then
        unformatted="$unformatted $f"
    fi
done
if [ -n "$unformatted" ]; then
    echo "format: not formatted (run tools/format.sh):"
    for f in $unformatted; do echo "  $f"; done
    exit 1
fi
echo "format: all $(echo "$files" | wc -l) files formatted"
