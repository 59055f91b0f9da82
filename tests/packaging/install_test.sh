#!/usr/bin/env bash
# What a desktop user gets from installing the build.
#   install_test.sh BUILD_DIR files    install into a temporary DESTDIR and check
#                                      the program, manual page, menu entry, icons,
#                                      AppStream metadata, licence and changelog
# (tests/packaging/package_test.sh checks the Debian package.)
set -euo pipefail
build=$1
check=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
root=$(mktemp -d)
scratch=$(mktemp -d)
trap 'rm -rf "$root" "$scratch"' EXIT
source "$(dirname "$0")/../checks.bash"

check_files() {
  require desktop-file-validate:desktop-file-utils identify:imagemagick man:man-db appstreamcli:appstream
  DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

  [ -x "$root/usr/bin/julia-viewer" ] || fail "no executable usr/bin/julia-viewer"

  desktop=$root/usr/share/applications/julia-viewer.desktop
  if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "the menu entry does not validate"
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    [ -x "$root/usr/bin/${exec_line%% *}" ] || fail "the menu entry runs '$exec_line', which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
  else
    fail "no menu entry"
    icon=julia-viewer
  fi

  for size in 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    if [ -f "$png" ]; then
      actual=$(identify -format '%wx%h' "$png")
      [ "$actual" = "${size}x${size}" ] || fail "icon $png is $actual"
    else
      fail "no ${size}x${size} icon named $icon"
    fi
  done

  manual=$root/usr/share/man/man1/julia-viewer.1.gz
  if [ -f "$manual" ]; then
    warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
    text=$(MANWIDTH=80 man -l "$manual" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES; do
      grep -q "^$section" <<<"$text" || fail "the manual page has no $section section"
    done
  else
    fail "no manual page"
  fi
  check_translated_manuals "${text:-}"

  check_translated_entry "$desktop"
  check_metainfo "$desktop" "$root/usr/share/metainfo/julia-viewer.metainfo.xml"
  check_doc "$root/usr/share/doc/julia-viewer"

  # grep finds nothing when all is as expected; a failed cd still fails.
  unexpected=$(cd "$root" && { find . -type f | sort | grep -v -E \
    '^\./usr/(bin/julia-viewer|share/man/([a-zA-Z_]+/)?man1/julia-viewer\.1\.gz|share/applications/julia-viewer\.desktop|share/icons/hicolor/[0-9]+x[0-9]+/apps/julia-viewer\.png|share/metainfo/julia-viewer\.metainfo\.xml|share/doc/julia-viewer/(copyright|changelog\.gz))$' || true; })
  [ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"
}

# The languages of po/LINGUAS.
mapfile -t languages < <(sed 's/#.*//' "$source/po/LINGUAS" | tr -s ' \t' '\n' | sed '/^$/d')
[ ${#languages[@]} -ge 6 ] || fail "po/LINGUAS names ${#languages[@]} languages, not the six or more translated"

# The menu entry carries each language's name, generic name, comment and
# keywords, none of them the English (the program's name aside, a
# translation equal to the English is one left out).
check_translated_entry() {
  local desktop=$1 language key value english
  [ -f "$desktop" ] || return 0
  for language in "${languages[@]}"; do
    for key in Name GenericName Comment Keywords; do
      value=$(sed -n "s/^$key\[$language\]=//p" "$desktop")
      english=$(sed -n "s/^$key=//p" "$desktop")
      [ -n "$value" ] || fail "the menu entry has no ${key}[$language]"
      [ "$value" != "$english" ] || fail "the menu entry's ${key}[$language] is the English"
    done
  done
  local report
  report=$(desktop-file-validate "$desktop" 2>&1) || true
  [ -z "$report" ] || fail "desktop-file-validate has something to say of the menu entry: $report"
}

# Each language's manual page: installed, rendered by man without a warning
# and translated, its sections' headings not the English ones. groff breaks
# lines only at spaces and at the break points (\:) the Japanese and Chinese
# translations put after their punctuation; it cannot always fill those
# lines to the margin, and says so: that warning alone, which lintian also
# lets through, is allowed there. A line it cannot break at all is not.
check_translated_manuals() {
  local english=$1 language manual warnings text
  for language in "${languages[@]}"; do
    manual=$root/usr/share/man/$language/man1/julia-viewer.1.gz
    if [ ! -f "$manual" ]; then
      fail "no manual page in $language"
      continue
    fi
    warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$manual" 2>&1 >/dev/null || true)
    case $language in
      ja | zh*) warnings=$(grep -v -E "warning( \[[^]]*\])?: cannot adjust line" <<<"$warnings" || true) ;;
    esac
    [ -z "$warnings" ] || fail "the manual page in $language renders with warnings: $warnings"
    text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$manual" 2>/dev/null)
    [ "$(grep -c '^[^ ]' <<<"$text")" -ge 9 ] || fail "the manual page in $language has fewer sections than the English"
    for section in NAME "SEE ALSO"; do
      ! grep -q "^$section" <<<"$text" || fail "the manual page in $language has its $section heading in English"
    done
    grep -q 'julia-viewer' <<<"$text" || fail "the manual page in $language does not name the program"
    [ "$text" != "$english" ] || fail "the manual page in $language is the English one"
  done
}

# The metainfo carries each language's name, summary and description
# paragraphs, as appstreamcli reads them (its YAML: a key per language under
# Name, Summary and Description). The language as gettext tags it: zh_CN
# up to gettext 0.23, zh-Hans-CN from 1.0 on.
check_translated_metainfo() {
  local yaml=$1 language key tag
  for language in "${languages[@]}"; do
    tag="^${language%%_*}(-[A-Z][a-z][a-z][a-z])?"
    [ "$language" = "${language%%_*}" ] || tag+="[-_]${language#*_}"
    tag+=":\$"
    for key in Name Summary Description; do
      awk -v key="$key:" -v tag="$tag" '$1 == key { on = 1; next }
        on && /^[^ ]/ { exit } on && $1 ~ tag { found = 1; exit } END { exit !found }' <<<"$yaml" ||
        fail "the metainfo has no $key in $language"
    done
  done
  local paragraphs
  paragraphs=$(grep -c '<p xml:lang=' "$2" || true)
  [ "$paragraphs" -ge $((3 * ${#languages[@]})) ] ||
    fail "the metainfo has $paragraphs translated paragraphs, not 3 in each of ${#languages[@]} languages"
}

# The AppStream metadata describes the installed menu entry: the same id, name,
# icon and categories, the installed program, and this version as the newest
# release. Read from appstreamcli's own YAML rendering of the file.
check_metainfo() {
  local desktop=$1 metainfo=$2 yaml
  if [ ! -f "$metainfo" ]; then
    fail "no AppStream metainfo file"
    return
  fi
  appstreamcli convert --format=yaml "$metainfo" "$scratch/metainfo.yml" >/dev/null
  yaml=$(cat "$scratch/metainfo.yml")
  check_translated_metainfo "$yaml" "$metainfo"
  # field KEY: the first value under the top-level KEY, past nested keys, with
  # the list marker and a key or language tag before it removed; of a
  # translated value, the untranslated one (C), in whatever order they come
  field() {
    awk -v key="$1:" '$1 == key { on = 1; next } on && /^[^ -]/ { exit }
      on && $1 == "C:" { sub(/^ *C: /, ""); print; found = 1; exit }
      on && !/:$/ && first == "" { first = $0; sub(/^ *(- )?([A-Za-z-]+: )?/, "", first) }
      END { if (!found && first != "") print first }' <<<"$yaml"
  }
  # newest_release: the version of the first item under Releases, wherever
  # in the item its key comes and quoted or not: appstream 0.16 and 1.0 write
  # "- version: 1.0.0", 1.2 writes "- version: "1.0.0"".
  newest_release() {
    awk '/^Releases:/ { on = 1; next }
      on && /^[^ -]/ { exit }
      on && /^- / && items++ { exit }
      on && sub(/^(- |  )version: /, "") { gsub(/^["\047]|["\047]$/, ""); print; exit }' <<<"$yaml"
  }
  local id launchable
  id=$(sed -n 's/^ID: //p' <<<"$yaml")
  launchable=$(field Launchable)
  [ "$id.desktop" = "$(basename "$desktop")" ] || fail "metainfo id '$id' is not the menu entry's name"
  [ "$launchable" = "$(basename "$desktop")" ] || fail "metainfo launches '$launchable', not the menu entry"
  [ "$(field Name)" = "$(sed -n 's/^Name=//p' "$desktop")" ] || fail "metainfo and menu entry differ in name"
  # The icon a software centre shows is the menu entry's (installed at every
  # size, checked above), found through the launchable. One named here could
  # differ from it, and appstream-util refuses a stock icon.
  local icon
  icon=$(field Icon)
  [ -z "$icon" ] || fail "metainfo names an icon of its own, '$icon', besides the menu entry's"
  [ "$(field Summary)" = "$(sed -n 's/^Comment=//p' "$desktop")" ] || fail "metainfo summary is not the menu entry's comment"
  local categories
  categories=$(awk '/^Categories:/ { on = 1; next } on && /^- / { printf "%s;", $2; next } { on = 0 }' <<<"$yaml")
  [ "$categories" = "$(sed -n 's/^Categories=//p' "$desktop")" ] || fail "metainfo categories '$categories' differ from the menu entry's"
  local binary
  binary=$(field Provides)
  [ -x "$root/usr/bin/$binary" ] || fail "metainfo provides '$binary', which is not installed"
  [ "$(newest_release)" = "$version" ] || fail "the newest release in the metainfo is not $version"
  [ "$(sed -n 's/^ProjectLicense: //p' <<<"$yaml")" = "MIT" ] || fail "metainfo project licence is not MIT"
}

# The copyright file in Debian's machine-readable format carries the text of
# LICENSE; the changelog, the Debian recipe's, is compressed and starts with
# this version and a Debian revision.
check_doc() {
  local doc=$1
  if [ -f "$doc/copyright" ]; then
    head -n 1 "$doc/copyright" | grep -q -x -F 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
      fail "the copyright file is not in the machine-readable format 1.0"
    # The Expat paragraph, indentation and "." for blank lines undone.
    expat=$(awk '/^License: Expat$/ { on = 1; next } on && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next } { on = 0 }' "$doc/copyright")
    [ "$expat" = "$(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE")" ] ||
      fail "the copyright file's Expat text is not the licence in LICENSE"
    grep -q -x -F "Copyright: 2026 the julia-viewer authors" "$doc/copyright" || fail "the copyright file names other holders than LICENSE"
  else
    fail "no copyright file"
  fi
  if [ -f "$doc/changelog.gz" ]; then
    gzip -t "$doc/changelog.gz" || fail "changelog.gz is not gzip data"
    head=$(zcat "$doc/changelog.gz" | head -n 1)
    [[ "$head" == "julia-viewer ($version-"[1-9]*") "* ]] ||
      fail "the changelog starts with '$head', not version $version-REVISION"
  else
    fail "no changelog.gz"
  fi
}

"check_$check"
report "$check"
