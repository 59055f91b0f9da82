# Installed like a desktop program: the binary, its manual page, a menu entry,
# an icon made from its own picture and the AppStream metadata. The Debian
# package installs the same through dist/debian.
include(GNUInstallDirs)
add_custom_command(
  OUTPUT julia-viewer.1.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/data/julia-viewer.1 > julia-viewer.1.gz
  DEPENDS data/julia-viewer.1
  VERBATIM)
add_custom_target(manual ALL DEPENDS julia-viewer.1.gz)

# The menu entry and the metainfo with every language of po/ merged in by
# gettext (the metainfo through AppStream's ITS rules, which msgfmt finds by
# the file's root element), and the manual page in each language by po4a:
# one below the threshold it keeps (80% translated) is left out, and po4a
# says so. script/translations check fails on any catalogue short of whole.
include(cmake/translations.cmake)
find_program(JULIA_MSGFMT msgfmt REQUIRED)
find_program(JULIA_PO4A po4a REQUIRED)
add_custom_command(
  OUTPUT julia-viewer.desktop
  COMMAND ${JULIA_MSGFMT} --desktop --template=${PROJECT_SOURCE_DIR}/data/julia-viewer.desktop
    -d ${PROJECT_SOURCE_DIR}/po -o julia-viewer.desktop
  DEPENDS data/julia-viewer.desktop ${JULIA_CATALOGUES}
  VERBATIM)
add_custom_command(
  OUTPUT julia-viewer.metainfo.xml
  COMMAND ${JULIA_MSGFMT} --xml --template=${PROJECT_SOURCE_DIR}/data/julia-viewer.metainfo.xml
    -d ${PROJECT_SOURCE_DIR}/po -o julia-viewer.metainfo.xml
  DEPENDS data/julia-viewer.metainfo.xml ${JULIA_CATALOGUES}
  VERBATIM)
list(JOIN JULIA_LANGUAGES " " man_languages)
set(man_catalogues)
foreach(language IN LISTS JULIA_LANGUAGES)
  list(APPEND man_catalogues ${PROJECT_SOURCE_DIR}/po/man/${language}.po)
endforeach()
# A stamp for the output: a page left out is not written at all.
add_custom_command(
  OUTPUT man/translated.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf man
  COMMAND ${JULIA_PO4A} --no-update --destdir ${PROJECT_BINARY_DIR} "--variable=langs=${man_languages}"
    po/man/po4a.cfg
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/man/translated.stamp
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  DEPENDS data/julia-viewer.1 po/man/po4a.cfg ${man_catalogues} ${PROJECT_SOURCE_DIR}/po/LINGUAS
  VERBATIM)
add_custom_target(translations ALL DEPENDS julia-viewer.desktop julia-viewer.metainfo.xml man/translated.stamp)

install(TARGETS julia-viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/julia-viewer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Each translated page compressed as the English one, under man/LANGUAGE/man1.
foreach(language IN LISTS JULIA_LANGUAGES)
  install(CODE "
    set(page \"${PROJECT_BINARY_DIR}/man/${language}/julia-viewer.1\")
    if(EXISTS \"\${page}\")
      set(into \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/${language}/man1\")
      file(MAKE_DIRECTORY \"\${into}\")
      execute_process(COMMAND gzip -9 -n -c \"\${page}\" OUTPUT_FILE \"\${into}/julia-viewer.1.gz\"
        COMMAND_ERROR_IS_FATAL ANY)
      message(STATUS \"Installing: \${into}/julia-viewer.1.gz\")
    endif()")
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/julia-viewer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/julia-viewer.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN ITEMS 48 64 128 256)
  install(FILES data/icons/julia-viewer-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME julia-viewer.png)
endforeach()

# The licence and the changelog in Debian's formats, which suit any install:
# the Debian recipe's own files. gzip -n leaves the name and the time out of
# the header, for reproducible builds.
add_custom_command(
  OUTPUT changelog.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/dist/debian/changelog > changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/debian/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS changelog.gz)
install(FILES dist/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A stripped install (cmake --install --strip) also drops the compilers'
# version notes, which the program does not need; dh_strip does the same for
# the Debian package.
if(CMAKE_STRIP AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:julia-viewer>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()
