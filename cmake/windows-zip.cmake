# A zip for Windows users: the program with its README and licence.
install(TARGETS julia-viewer RUNTIME DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME julia-viewer)
set(CPACK_STRIP_FILES ON)
include(CPack)
