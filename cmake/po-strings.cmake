# Writes a part of the catalogues in po/ in a form that gettext itself has
# no output for: the page's words as a script, the noscript sentence in
# every language into the page, or the installer's words for NSIS.
#   cmake -DPO_DIR=... -DLANGUAGES=de,fr -DSOURCE=src/web/page/* \
#     -DFORMAT=script|noscript|nsis -DOUTPUT=... [-DINPUT=index.html] \
#     [-DMSGID=...] [-DNSIS_LANGUAGES=de=GERMAN,fr=FRENCH] -P po-strings.cmake
# (noscript: INPUT's sentence in its noscript element; nsis: MSGID.)
# Only translated entries extracted from SOURCE (msggrep's -N), as msgattrib
# gives them: one line each for msgid and msgstr, PO's C escapes kept.
string(REPLACE "," ";" LANGUAGES "${LANGUAGES}")
string(REPLACE "," ";" NSIS_LANGUAGES "${NSIS_LANGUAGES}")
find_program(MSGGREP msggrep REQUIRED)
find_program(MSGATTRIB msgattrib REQUIRED)
# A ; inside a string would split it in CMake's lists: kept as \x01 until written.
string(ASCII 1 semicolon)

# entries LANGUAGE: sets ids and strs to the language's entries, in order.
function(entries language)
  execute_process(
    COMMAND ${MSGGREP} --no-wrap -N ${SOURCE} ${PO_DIR}/${language}.po
    COMMAND ${MSGATTRIB} --no-wrap --no-location --no-obsolete --translated --no-fuzzy
    OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(ids)
  set(strs)
  foreach(line IN LISTS lines)
    if(line MATCHES "^msgid \"(.+)\"$")
      set(id "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^msgstr \"(.+)\"$" AND DEFINED id)
      list(APPEND ids "${id}")
      list(APPEND strs "${CMAKE_MATCH_1}")
      unset(id)
    endif()
  endforeach()
  set(ids "${ids}" PARENT_SCOPE)
  set(strs "${strs}" PARENT_SCOPE)
endfunction()

# unescaped VAR: PO's escapes undone (only \" and \\ occur in these words;
# any other is refused, so that none reaches the page as two characters).
macro(unescaped var)
  if(${var} MATCHES "\\\\[^\"\\\\]")
    message(FATAL_ERROR "an escape other than \\\" or \\\\ in '${${var}}'")
  endif()
  string(REPLACE "\\\\" "\\" ${var} "${${var}}")
  string(REPLACE "\\\"" "\"" ${var} "${${var}}")
endmacro()

# translation LANGUAGE: sets str to MSGID in LANGUAGE, unescaped, or to
# nothing where the language lacks it.
function(translation language)
  entries(${language})
  list(FIND ids "${MSGID}" index)
  set(str "")
  if(NOT index EQUAL -1)
    list(GET strs ${index} str)
    unescaped(str)
  endif()
  set(str "${str}" PARENT_SCOPE)
endfunction()

set(out "")
if(FORMAT STREQUAL "script")
  # PO's escapes are JavaScript's: each string goes in as it is.
  string(APPEND out "// Made by the build from po/*.po (cmake/po-strings.cmake): the page's words\n"
    "// in each language, by their English, for language.js.\n'use strict';\n\nwindow.juliaCatalogue = {\n")
  foreach(language IN LISTS LANGUAGES)
    entries(${language})
    string(REPLACE "_" "-" tag "${language}")
    string(APPEND out "  '${tag}': {\n")
    foreach(id str IN ZIP_LISTS ids strs)
      string(APPEND out "    \"${id}\":\n      \"${str}\",\n")
    endforeach()
    string(APPEND out "  },\n")
  endforeach()
  string(APPEND out "};\n")
elseif(FORMAT STREQUAL "noscript")
  # After the English sentence, each language's in a paragraph of its own
  # language and direction: without a script the page cannot tell which
  # one its reader reads.
  file(READ ${INPUT} page)
  string(REPLACE ";" "${semicolon}" page "${page}")
  if(NOT page MATCHES "<noscript><p class=\"message\">([^<]+)</p>")
    message(FATAL_ERROR "${INPUT} has no noscript sentence")
  endif()
  set(MSGID "${CMAKE_MATCH_1}")
  set(english "<p class=\"message\">${MSGID}</p>")
  set(added "")
  foreach(language IN LISTS LANGUAGES)
    translation(${language})
    if(str STREQUAL "")
      continue()
    endif()
    string(REPLACE "&" "&amp;" str "${str}")
    string(REPLACE "<" "&lt;" str "${str}")
    string(REPLACE "_" "-" tag "${language}")
    set(direction "")
    if(language MATCHES "^(ar|fa|he|ur)(_|$)")
      set(direction " dir=\"rtl\"")
    endif()
    string(APPEND added "\n<p class=\"message\" lang=\"${tag}\"${direction}>${str}</p>")
  endforeach()
  string(REPLACE "${english}" "${english}${added}" page "${page}")
  set(out "${page}")
elseif(FORMAT STREQUAL "nsis")
  # NSIS code that sets $R9 to MSGID in the installer's language, chosen by
  # Windows' own ($LANGUAGE), English where the project has none; and in
  # OUTPUT.names the names in every language, one a line, for the
  # uninstaller to remove whichever was made.
  set(english "${MSGID}")
  set(names "${english}\n")
  string(APPEND out "StrCpy $R9 '${english}'\n")
  foreach(pair IN LISTS NSIS_LANGUAGES)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 language)
    list(GET pair 1 nsis)
    translation(${language})
    if(str STREQUAL "")
      continue()
    endif()
    if(str MATCHES "['$`\\\\/:*?\"<>|${semicolon}]")
      message(FATAL_ERROR "'${str}' (${language}) cannot be a shortcut's name as it is")
    endif()
    string(APPEND out "StrCmp $LANGUAGE \${LANG_${nsis}} 0 +2\nStrCpy $R9 '${str}'\n")
    string(APPEND names "${str}\n")
  endforeach()
  file(WRITE ${OUTPUT}.names "${names}")
endif()
string(REPLACE "${semicolon}" ";" out "${out}")
file(WRITE ${OUTPUT} "${out}")
