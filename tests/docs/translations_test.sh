#!/usr/bin/env bash
# The catalogues in po/ pass script/translations check, and the check fails on
# each fault a translator or a developer can leave, each made in a copy of
# the tree: a catalogue msgfmt --check refuses, one not translated whole, a
# template or catalogue out of date with the sources, a language in LINGUAS
# without its catalogue.
#   translations_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
source "$(dirname "$0")/../checks.bash"
require xgettext:gettext msgfmt:gettext po4a:po4a
[ -f /usr/share/gettext/its/metainfo.loc ] || skip "AppStream's ITS rules are not installed (Debian package appstream)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# tree NAME: a copy of what the check reads, in scratch/NAME.
tree() {
  local copy=$scratch/$1
  mkdir -p "$copy/src/web"
  cp -r "$source_dir/script" "$source_dir/po" "$source_dir/data" "$copy/"
  cp -r "$source_dir/src/web/page" "$copy/src/web/"
  echo "$copy"
}

if output=$("$source_dir/script/translations" check 2>&1); then
  echo "$output"
else
  fail "the project's catalogues fail the check: $output"
fi

# Each fault: a name, a command run in the copy, and what the check must say.
faults=(
  "a format dropped|sed -i '/^msgid \"The picture could not be drawn: %s\"/{n;s/%s//}' po/de.po|po/de.po: msgfmt --check refuses it"
  "an entry fuzzy|sed -i '0,/^msgid \"Fractal Viewer\"/s//#, fuzzy\\n&/' po/fr.po|po/fr.po: not translated whole"
  "an entry emptied|sed -i '/^msgid \"Fractal Viewer\"/{n;s/.*/msgstr \"\"/}' po/ja.po|po/ja.po: not translated whole"
  "an entry gone from a catalogue|sed -i '/^msgid \"Fractal Viewer\"/,/^$/d' po/es.po|po/es.po is out of date with po/julia-viewer.pot"
  "a sentence changed in the page's script|sed -i 's/from its own folder/from the folder it is in/' src/web/page/page.js|po/julia-viewer.pot is out of date with the sources"
  "a sentence added to the menu entry|sed -i 's/^GenericName=.*/GenericName=Fractal Picture/' data/julia-viewer.desktop|po/julia-viewer.pot is out of date with the sources"
  "a paragraph changed in the manual page|sed -i 's/^Closing the window ends it\\.$/Closing the window ends the program./' data/julia-viewer.1|po/man/julia-viewer.1.pot is out of date with data/julia-viewer.1"
  "a manual page's translation fallen behind|sed -i '/^msgid \"Use indirect rendering.\"/{n;s/.*/msgstr \"\"/}' po/man/ar.po|po/man/ar.po: not translated whole"
  "a language without its catalogue|echo pt_BR >>po/LINGUAS|po/pt_BR.po: missing"
)
for fault in "${faults[@]}"; do
  IFS='|' read -r name command expected <<<"$fault"
  copy=$(tree "${name// /-}")
  before=$(cd "$copy" && find . -type f -exec sha256sum {} + | sort)
  (cd "$copy" && eval "$command")
  [ "$(cd "$copy" && find . -type f -exec sha256sum {} + | sort)" != "$before" ] || fail "$name: the fault changed nothing"
  if output=$("$copy/script/translations" check 2>&1); then
    fail "$name: the check passes"
  elif ! grep -q -F "$expected" <<<"$output"; then
    fail "$name: the check does not say '$expected': $output"
  else
    echo "$name: the check fails, saying '$expected'"
  fi
done

report translations
