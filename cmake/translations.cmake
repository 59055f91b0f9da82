# The languages of po/LINGUAS and their catalogues, for the rules that merge
# them into what is installed (script/translations keeps them up to date).
file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS linguas REGEX "^[^#]")
string(REGEX REPLACE "[ \t]+" ";" JULIA_LANGUAGES "${linguas}")
list(FILTER JULIA_LANGUAGES EXCLUDE REGEX "^$")
set(JULIA_CATALOGUES ${PROJECT_SOURCE_DIR}/po/LINGUAS)
foreach(language IN LISTS JULIA_LANGUAGES)
  list(APPEND JULIA_CATALOGUES ${PROJECT_SOURCE_DIR}/po/${language}.po)
endforeach()
