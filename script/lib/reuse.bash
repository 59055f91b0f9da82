# Sourced by script/lint: the tree's licence annotations, .reuse/dep5 (which
# reuse 1.1 and later read) and dist/debian/copyright, in the same format,
# must say the same of the same files. Debian calls the MIT licence Expat,
# SPDX (and so reuse) MIT: the one name that may differ.

# dep5_stanzas FILE: each Files stanza as one line, "FILES | COPYRIGHT |
# LICENSE", its fields' continuation lines joined, Expat named MIT.
dep5_stanzas() {
  awk '
    function flush() {
      if (files != "") {
        if (license == "Expat") license = "MIT"
        print files " | " copyright " | " license
      }
      files = copyright = license = field = ""
    }
    /^$/ { flush(); next }
    /^[^ \t]/ {
      field = $1
      value = $0
      sub(/^[^:]*:[ \t]*/, "", value)
      if (field == "Files:") files = value
      else if (field == "Copyright:") copyright = value
      else if (field == "License:") license = value
      next
    }
    field == "Files:" { sub(/^[ \t]+/, ""); files = files " " $0 }
    field == "Copyright:" { sub(/^[ \t]+/, ""); copyright = copyright "; " $0 }
    END { flush() }' "$1"
}

# annotations_agree DIR: the Files stanzas of DIR's .reuse/dep5 and
# dist/debian/copyright are the same, in the same order; prints the
# difference and fails otherwise.
annotations_agree() {
  if ! diff -u --label .reuse/dep5 --label dist/debian/copyright \
    <(dep5_stanzas "$1/.reuse/dep5") <(dep5_stanzas "$1/dist/debian/copyright") >&2; then
    echo "dist/debian/copyright and .reuse/dep5 say different things of the files (above): change both" >&2
    return 1
  fi
}
