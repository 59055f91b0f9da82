# julia-viewer as a Windows desktop program: no console window, the project's
# icon and its version in the exe, and a zip and an installer for users.

# A GUI program, still entered through main (MinGW's -mwindows). Standard
# error stays usable when a console redirects it.
set_target_properties(julia-viewer PROPERTIES WIN32_EXECUTABLE ON)

# The icon in the sizes Windows asks for most, from the project's own
# pictures; a size the project has no picture of is scaled down from the
# largest. All are 32-bit RGBA, which every Windows shows; the 256 pixel one
# is stored as PNG, as Windows expects at that size. The pictures are opaque,
# but ImageMagick makes their black transparent when it scales them unless
# told so. -strip leaves the PNG without times, so the same pictures give the
# same icon.
find_program(JULIA_ICOTOOL icotool REQUIRED)
# Debian's ImageMagick 6 by its own name: another "convert" may come first
# on the PATH.
find_program(JULIA_CONVERT NAMES convert-im6.q16 convert REQUIRED)
set(JULIA_ICON_FILE ${PROJECT_BINARY_DIR}/julia-viewer.ico)
set(icon_largest ${PROJECT_SOURCE_DIR}/data/icons/julia-viewer-256.png)
set(icon_pictures)
foreach(size IN ITEMS 16 32 48 256)
  set(source ${PROJECT_SOURCE_DIR}/data/icons/julia-viewer-${size}.png)
  if(NOT EXISTS ${source})
    set(source ${icon_largest})
  endif()
  set(picture ${PROJECT_BINARY_DIR}/icon/julia-viewer-${size}.png)
  add_custom_command(
    OUTPUT ${picture}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icon
    COMMAND ${JULIA_CONVERT} ${source} -alpha opaque -scale ${size}x${size} -strip PNG32:${picture}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND icon_pictures ${picture})
endforeach()
list(POP_BACK icon_pictures icon_256)
add_custom_command(
  OUTPUT ${JULIA_ICON_FILE}
  COMMAND ${JULIA_ICOTOOL} --create --bit-depth=32 --output=${JULIA_ICON_FILE}
    ${icon_pictures} --raw=${icon_256}
  DEPENDS ${icon_pictures} ${icon_256}
  VERBATIM)

# The icon and the version as resources. The copyright line and the publisher
# come from the licence, the version from the project.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE JULIA_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+ (.)(.*)$" "\\1;\\2" publisher "${JULIA_COPYRIGHT}")
list(POP_FRONT publisher initial)
string(TOUPPER "${initial}" initial)
set(JULIA_PUBLISHER "${initial}${publisher}")
configure_file(data/windows/julia-viewer.rc.in julia-viewer.rc @ONLY)
enable_language(RC)
# On its own, so that the C++ options do not reach windres.
add_library(julia_resources OBJECT ${PROJECT_BINARY_DIR}/julia-viewer.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/julia-viewer.rc PROPERTIES OBJECT_DEPENDS ${JULIA_ICON_FILE})
target_link_libraries(julia-viewer PRIVATE julia_resources)

# The notices of what is linked in beside the project's own code: the
# archives and objects the linker took (its map), each named by its Debian
# package, freeglut by the source it was built from (JULIA_FREEGLUT_SOURCE,
# which script/windows sets).
set(JULIA_FREEGLUT_SOURCE "" CACHE PATH "The unpacked freeglut source the static freeglut was built from")
if(NOT IS_DIRECTORY "${JULIA_FREEGLUT_SOURCE}")
  message(FATAL_ERROR "JULIA_FREEGLUT_SOURCE names no folder: its notice goes with the program")
endif()
target_link_options(julia-viewer PRIVATE -Wl,-Map=${PROJECT_BINARY_DIR}/julia-viewer.map)
list(GET CMAKE_PREFIX_PATH 0 freeglut_prefix)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt ${PROJECT_BINARY_DIR}/julia-viewer.components.json
  COMMAND ${PROJECT_SOURCE_DIR}/script/lib/bom components --map ${PROJECT_BINARY_DIR}/julia-viewer.map
    --project ${PROJECT_BINARY_DIR} --freeglut-source ${JULIA_FREEGLUT_SOURCE} --freeglut-prefix ${freeglut_prefix}
    ${PROJECT_BINARY_DIR}/julia-viewer.components.json
  COMMAND ${PROJECT_SOURCE_DIR}/script/lib/bom notices ${PROJECT_BINARY_DIR}/julia-viewer.components.json
    ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt
  DEPENDS julia-viewer script/lib/bom
  VERBATIM)
add_custom_target(notices ALL DEPENDS ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)

# The program with its README, licence and notices, as an installer;
# script/windows makes the zip of the same install.
install(TARGETS julia-viewer RUNTIME DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION .)
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME julia-viewer)
set(CPACK_PACKAGE_VENDOR "${JULIA_PUBLISHER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Values reach the NSIS script as written here, backslashes included.
set(CPACK_VERBATIM_VARIABLES ON)

# The installer: Program Files\julia-viewer, whatever the version, so that a
# new version replaces the old one; a Start menu entry; an uninstall entry
# with the program's icon. A 64-bit installer for the 64-bit program: it
# writes the 64-bit registry, and Wine without its 32-bit part runs it.
# The uninstaller also removes the publisher's key that held the program's
# key, once that is empty.
set(CPACK_NSIS_DEFINES "Target amd64-unicode
Function un.onUninstSuccess
  DeleteRegKey /ifempty SHCTX 'Software\\${JULIA_PUBLISHER}'
FunctionEnd")
set(CPACK_PACKAGE_INSTALL_DIRECTORY julia-viewer)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY julia-viewer)
set(CPACK_NSIS_PACKAGE_NAME julia-viewer)
set(CPACK_NSIS_DISPLAY_NAME julia-viewer)
# The shortcut written here rather than through CPACK_PACKAGE_EXECUTABLES,
# which would point it at "$INSTDIR\.\julia-viewer.exe". It is the menu
# entry's name, in the installer's language: NSIS picks the one of Windows
# among those CPack's script loads, its own pages translated by NSIS, and
# the name by po/ where the project has the language (English elsewhere).
# The uninstaller removes the name in every language, whichever was made.
include(cmake/translations.cmake)
set(nsis_languages ar=ARABIC de=GERMAN es=SPANISH fr=FRENCH ja=JAPANESE zh_CN=SIMPCHINESE)
set(installer_languages)
foreach(pair IN LISTS nsis_languages)
  string(REGEX REPLACE "=.*" "" language ${pair})
  if(language IN_LIST JULIA_LANGUAGES)
    list(APPEND installer_languages ${pair})
  else()
    message(WARNING "po/ has no ${language}, which the installer would speak")
  endif()
endforeach()
foreach(language IN LISTS JULIA_LANGUAGES)
  if(NOT "${nsis_languages}" MATCHES "(^|;)${language}=")
    message(STATUS "The installer names its shortcut in English for ${language}: NSIS's name of the language is not known here")
  endif()
endforeach()
list(JOIN installer_languages , installer_languages)
execute_process(
  COMMAND ${CMAKE_COMMAND} -DPO_DIR=${PROJECT_SOURCE_DIR}/po -DSOURCE=data/julia-viewer.desktop -DFORMAT=nsis
    "-DMSGID=Julia Viewer" -DNSIS_LANGUAGES=${installer_languages} -DOUTPUT=${PROJECT_BINARY_DIR}/shortcut.nsh
    -P ${PROJECT_SOURCE_DIR}/cmake/po-strings.cmake
  COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${JULIA_CATALOGUES} ${PROJECT_SOURCE_DIR}/cmake/po-strings.cmake)
file(READ ${PROJECT_BINARY_DIR}/shortcut.nsh shortcut_name)
file(STRINGS ${PROJECT_BINARY_DIR}/shortcut.nsh.names shortcut_names ENCODING UTF-8)
set(CPACK_NSIS_CREATE_ICONS_EXTRA
  "${shortcut_name}CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\$R9.lnk' '$INSTDIR\\julia-viewer.exe'")
# The names in other scripts than Latin: read as UTF-8, whatever the
# builder's locale.
set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS -INPUTCHARSET UTF8)
set(CPACK_NSIS_DELETE_ICONS_EXTRA "")
foreach(name IN LISTS shortcut_names)
  string(APPEND CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$SMPROGRAMS\\$MUI_TEMP\\${name}.lnk'\n")
endforeach()
set(CPACK_NSIS_INSTALLED_ICON_NAME julia-viewer.exe)
set(CPACK_NSIS_MUI_ICON ${JULIA_ICON_FILE})
set(CPACK_NSIS_MUI_UNIICON ${JULIA_ICON_FILE})
# Without the files' times in the installer, the same commit gives the same bytes.
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "SetDateSave off")
# The files one by one, in a fixed order, to install and to remove: CPack's
# own lists ("File /r" and one Delete for each file it found) follow the
# order in which the build's file system lists the directory.
set(CPACK_NSIS_FULL_INSTALL "File '\${INST_DIR}\\julia-viewer.exe'
File '\${INST_DIR}\\LICENSE'
File '\${INST_DIR}\\README.md'
File '\${INST_DIR}\\THIRD-PARTY-NOTICES.txt'")
set(CPACK_NSIS_DELETE_FILES "Delete '$INSTDIR\\julia-viewer.exe'
Delete '$INSTDIR\\LICENSE'
Delete '$INSTDIR\\README.md'
Delete '$INSTDIR\\THIRD-PARTY-NOTICES.txt'")
include(CPack)
