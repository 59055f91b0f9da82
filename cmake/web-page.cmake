# The viewer as a web page: the same program, with emscripten's GLUT and the
# immediate-mode layer on WebGL, in JULIA_WEB_PAGE_DIR with the page around
# it. Everything the page loads is in that folder.
set(JULIA_WEB_PAGE_DIR ${PROJECT_BINARY_DIR}/page CACHE PATH "Where the page is made")

target_sources(julia-viewer PRIVATE src/web/immediate_mode.cpp src/web/glut_reshape.cpp)
target_link_options(julia-viewer PRIVATE
  # The plot list alone is 19 MiB: memory grows as it fills, and a refusal
  # ends the program with a message the page shows.
  -sALLOW_MEMORY_GROWTH=1
  -sABORTING_MALLOC=1
  # The WebAssembly inside the script: a page opened from disk may not fetch
  # a second file.
  -sSINGLE_FILE=1
  -sENVIRONMENT=web
  # Nothing is evaluated from text: the page's policy allows no eval.
  -sDYNAMIC_EXECUTION=0
  -sEXPORTED_FUNCTIONS=_main,_juliaDrawingAreaResized,_juliaDrawNow
  # Paths of this build stay out of the page, so that any clone makes the same bytes.
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
target_compile_options(julia-viewer PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
set_target_properties(julia-viewer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${JULIA_WEB_PAGE_DIR})

# The project's licence, and the notices of what is linked in beside it:
# the files wasm-ld took (its --trace, which em++ passes on and which goes
# to standard output, kept in a file), each named by its Debian package,
# and emscripten's runtime, which em++ adds by itself.
target_link_options(julia-viewer PRIVATE -Wl,--trace)
set_property(TARGET julia-viewer PROPERTY RULE_LAUNCH_LINK
  "${PROJECT_SOURCE_DIR}/cmake/trace-link.sh ${PROJECT_BINARY_DIR}/julia-viewer.trace")
add_custom_command(
  OUTPUT ${JULIA_WEB_PAGE_DIR}/THIRD-PARTY-NOTICES.txt ${PROJECT_BINARY_DIR}/julia-viewer.components.json
  COMMAND ${PROJECT_SOURCE_DIR}/script/lib/bom components --trace ${PROJECT_BINARY_DIR}/julia-viewer.trace
    --also ${EMSCRIPTEN_ROOT_PATH}/src/preamble.js --project ${PROJECT_BINARY_DIR}
    ${PROJECT_BINARY_DIR}/julia-viewer.components.json
  COMMAND ${PROJECT_SOURCE_DIR}/script/lib/bom notices ${PROJECT_BINARY_DIR}/julia-viewer.components.json
    ${JULIA_WEB_PAGE_DIR}/THIRD-PARTY-NOTICES.txt
  DEPENDS julia-viewer script/lib/bom
  VERBATIM)
add_custom_command(
  OUTPUT ${JULIA_WEB_PAGE_DIR}/LICENSE
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${JULIA_WEB_PAGE_DIR}/LICENSE
  DEPENDS LICENSE
  VERBATIM)
add_custom_target(page_notices ALL DEPENDS ${JULIA_WEB_PAGE_DIR}/THIRD-PARTY-NOTICES.txt ${JULIA_WEB_PAGE_DIR}/LICENSE)

# The page's own files, and the program's icon as the page's.
set(page_files page.js language.js page.css manifest.webmanifest)
set(page_outputs)
foreach(file IN LISTS page_files)
  add_custom_command(
    OUTPUT ${JULIA_WEB_PAGE_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/web/page/${file} ${JULIA_WEB_PAGE_DIR}/${file}
    DEPENDS src/web/page/${file}
    VERBATIM)
  list(APPEND page_outputs ${JULIA_WEB_PAGE_DIR}/${file})
endforeach()
# Its words in every language of po/, from the same catalogues as the
# desktop's: the script's and the text alternative's in catalogue.js, which
# language.js reads, and the noscript sentence written into index.html.
include(cmake/translations.cmake)
list(JOIN JULIA_LANGUAGES , languages)
set(po_strings ${CMAKE_COMMAND} -DPO_DIR=${PROJECT_SOURCE_DIR}/po -DLANGUAGES=${languages} "-DSOURCE=src/web/page/*")
add_custom_command(
  OUTPUT ${JULIA_WEB_PAGE_DIR}/catalogue.js
  COMMAND ${po_strings} -DFORMAT=script -DOUTPUT=${JULIA_WEB_PAGE_DIR}/catalogue.js
    -P ${PROJECT_SOURCE_DIR}/cmake/po-strings.cmake
  DEPENDS ${JULIA_CATALOGUES} cmake/po-strings.cmake
  VERBATIM)
add_custom_command(
  OUTPUT ${JULIA_WEB_PAGE_DIR}/index.html
  COMMAND ${po_strings} -DFORMAT=noscript -DINPUT=${PROJECT_SOURCE_DIR}/src/web/page/index.html
    -DOUTPUT=${JULIA_WEB_PAGE_DIR}/index.html -P ${PROJECT_SOURCE_DIR}/cmake/po-strings.cmake
  DEPENDS src/web/page/index.html ${JULIA_CATALOGUES} cmake/po-strings.cmake
  VERBATIM)
list(APPEND page_outputs ${JULIA_WEB_PAGE_DIR}/catalogue.js ${JULIA_WEB_PAGE_DIR}/index.html)
add_custom_command(
  OUTPUT ${JULIA_WEB_PAGE_DIR}/icon.png
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/icons/julia-viewer-48.png ${JULIA_WEB_PAGE_DIR}/icon.png
  DEPENDS data/icons/julia-viewer-48.png
  VERBATIM)
list(APPEND page_outputs ${JULIA_WEB_PAGE_DIR}/icon.png)

# The app's icons, at the sizes installers ask for, from the project's largest
# picture (scaled up for 512: there is none larger). As for Windows' icon
# (windows-program.cmake): Debian's ImageMagick 6 by its own name, the black
# kept opaque, and -strip for the same bytes from the same picture.
find_program(JULIA_CONVERT NAMES convert-im6.q16 convert REQUIRED)
set(icon_largest ${PROJECT_SOURCE_DIR}/data/icons/julia-viewer-256.png)
foreach(size IN ITEMS 192 512)
  add_custom_command(
    OUTPUT ${JULIA_WEB_PAGE_DIR}/icon-${size}.png
    COMMAND ${JULIA_CONVERT} ${icon_largest} -alpha opaque -scale ${size}x${size} -strip
      PNG32:${JULIA_WEB_PAGE_DIR}/icon-${size}.png
    DEPENDS ${icon_largest}
    VERBATIM)
  list(APPEND page_outputs ${JULIA_WEB_PAGE_DIR}/icon-${size}.png)
endforeach()

# The service worker, last: its cache is keyed on every other file's bytes.
set(worker_files julia-viewer.js)
foreach(output IN LISTS page_outputs)
  get_filename_component(name ${output} NAME)
  list(APPEND worker_files ${name})
endforeach()
add_custom_command(
  OUTPUT ${JULIA_WEB_PAGE_DIR}/service-worker.js
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${JULIA_WEB_PAGE_DIR}
    -DTEMPLATE=${PROJECT_SOURCE_DIR}/src/web/page/service-worker.js "-DFILES=${worker_files}"
    -P ${PROJECT_SOURCE_DIR}/cmake/web-service-worker.cmake
  DEPENDS ${page_outputs} julia-viewer src/web/page/service-worker.js cmake/web-service-worker.cmake
  VERBATIM)
add_custom_target(page ALL DEPENDS ${page_outputs} ${JULIA_WEB_PAGE_DIR}/service-worker.js)

# The drawing layer's own check, built only for script/web test.
add_subdirectory(tests/web/layer ${PROJECT_BINARY_DIR}/layer-test EXCLUDE_FROM_ALL)
