#!/bin/sh
# docs_index.sh ROOT: the README's "Documents" list names every file of docs/ exactly once, and
# nothing that is not there.
root=$1
status=0
listed=$(sed -n '/^## Documents/,/^## /p' "$root/README.md" | sed -n 's/^- \(docs\/[^:]*\):.*/\1/p')
for doc in "$root"/docs/*.md; do
  name=docs/$(basename "$doc")
  count=$(printf '%s\n' "$listed" | grep -cxF "$name")
  if [ "$count" -ne 1 ]; then
    echo "README lists $name $count times, want once" >&2
    status=1
  fi
done
for name in $listed; do
  if [ ! -f "$root/$name" ]; then
    echo "README lists $name, which does not exist" >&2
    status=1
  fi
done
exit $status
