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

install(TARGETS julia-viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/julia-viewer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/julia-viewer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/julia-viewer.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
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
