# Writes the page's service worker into PAGE_DIR from TEMPLATE, the list of
# the page's files in FILES (separated by ";"), and its cache keyed on a
# SHA-256 of those files: a page with any file changed has a worker of other
# bytes, which the browser installs at the next visit, and a cache of its own.
#   cmake -DPAGE_DIR=... -DTEMPLATE=... -DFILES=... -P web-service-worker.cmake
set(digests "")
set(JULIA_PAGE_FILES "")
foreach(file IN LISTS FILES)
  file(SHA256 ${PAGE_DIR}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND JULIA_PAGE_FILES "  '${file}',\n")
endforeach()
string(SHA256 JULIA_PAGE_RELEASE "${digests}")
string(SUBSTRING ${JULIA_PAGE_RELEASE} 0 16 JULIA_PAGE_RELEASE)
configure_file(${TEMPLATE} ${PAGE_DIR}/service-worker.js @ONLY)
