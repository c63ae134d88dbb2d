#!/usr/bin/env bash
# Every catalogue is complete and current: each text the sources mark is in
# po/quenzel.pot and translated in every po/<language>.po, none fuzzy, and each
# translation keeps its %1, %2 ... (msgfmt --check).
set -euo pipefail
source_dir=$1
cd "$source_dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
  xgettext --from-code=UTF-8 --language=C++ --keyword= --keyword=Tr --keyword=TrLater --keyword=TrN:1,2 --qt \
    --files-from=- -o "$work/fresh.pot"
ids() { msgcat --no-location --no-wrap --sort-output "$1" | grep -E '^msgid|^msgid_plural'; }
if ! diff <(ids "$work/fresh.pot") <(ids po/quenzel.pot) >"$work/diff"; then
  echo "po/quenzel.pot is not current (< marked in the sources, > only in the .pot):" >&2
  cat "$work/diff" >&2
  echo "Run: cmake --build build --target pot, then msgmerge --update po/<language>.po po/quenzel.pot" >&2
  exit 1
fi
status=0
for po in po/*.po; do
  statistics=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$po" 2>&1) || {
    echo "$po: $statistics" >&2
    status=1
    continue
  }
  if grep -qE 'untranslated|fuzzy' <<<"$statistics"; then
    echo "$po: $statistics" >&2
    status=1
  fi
  msgcmp "$po" "$work/fresh.pot" || status=1
done
exit $status
