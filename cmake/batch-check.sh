#!/usr/bin/env bash
# Compiler launcher of the batch checks (vun2_compile_in_batches): compiles
# every source that may share a batch as one translation unit, for syntax
# only, and names the sources that meet there. The object is an empty stamp,
# so the check runs again only when a source or header changes.
# Usage: batch-check.sh <source root>/ <compiler> <arguments>
set -u
root=$1
shift
object=
unit=
previous=
for argument in "$@"; do
  case $previous in
    -o) object=$argument ;;
    -c) unit=$argument ;;
  esac
  previous=$argument
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if "$@" -fsyntax-only 2>"$log"; then
  cat "$log" >&2
  : >"$object"
  exit 0
fi
cat "$log" >&2
# Each error with the notes and include lines around it: every batched source
# it mentions, and the first error's words, once for each set of sources.
awk -v root="$root" -v unit="$unit" '
  BEGIN {
    while ((getline line < unit) > 0)
      if (match(line, /^#include "[^"]+"/))
        source[substr(line, 11, RLENGTH - 11)] = 1
  }
  function place(text,   path) {
    sub(/^In file included from /, "", text)
    sub(/^ +from /, "", text)
    path = text
    sub(/: (In|At) .*$/, "", path)
    sub(/:[0-9]+(:[0-9]+)?[:,].*$/, "", path)
    return path
  }
  function take(path) {
    if ((path in source) && !(path in seen)) {
      seen[path] = 1
      count++
      last = path
      names = names (names == "" ? "" : " and ") substr(path, index(path, root) == 1 ? length(root) + 1 : 1)
    }
  }
  # An error of one source alone is told only when it is the first of that
  # source: the rest are mostly what follows from the first.
  function flush() {
    if (message != "" && count > 0 && !((names SUBSEP message) in told) && (count > 1 || !(last in named))) {
      told[names SUBSEP message] = 1
      for (path in seen) named[path] = 1
      print "batch check: " names ": " message
      found = 1
    }
    message = ""; names = ""; count = 0; delete seen
  }
  / error: / {
    flush()
    message = $0
    sub(/^.* error: /, "", message)
    for (path in pending) take(path)
    delete pending
    take(place($0))
    next
  }
  / note: / {
    for (path in pending) take(path)
    delete pending
    take(place($0))
    next
  }
  { pending[place($0)] = 1 }
  END {
    flush()
    if (found)
      print "batch check: these sources compile in batches of their target; give one of each pair other names, or list it among the target'"'"'s sources that compile on their own"
  }
' "$log" >&2
exit 1
