#!/usr/bin/env bash
# Every option --help names is in the manual page, and man shows the page with no warning.
#   manual_page.sh FRAMORIX PAGE.1.gz
set -euo pipefail
framorix=$1 page=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

source=$(gzip -dc "$page") || fail "cannot read $page"
options=$("$framorix" --help | grep -oE -- '(^|[][ ,|])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[][ ,|]*//' | sort -u)
[ -n "$options" ] || fail "--help names no option"
for o in $options; do
  # The page writes a dash as roff's minus sign.
  grep -qF -- "${o//-/\\-}" <<<"$source" || fail "the manual page lacks $o"
done
echo "all of $(wc -w <<<"$options") options found: $(tr '\n' ' ' <<<"$options")"

if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot show the page"
  [ -z "$warnings" ] || fail "man warns: $warnings"
fi
