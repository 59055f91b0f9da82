# Sourced by the scripts that check the release's bills of materials:
# CycloneDX's own validator (@cyclonedx/cyclonedx-library, with ajv), as
# script/lib/sbom-check/package-lock.json pins it, installed under
# build/sbom-check, again only when the lock file changes.
#   install_sbom_check     installs it, unless it is
#   validate_sboms BOM...  fails unless each is valid CycloneDX 1.5 JSON
#                          with SPDX licence expressions

_sbom_check_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/sbom-check" && pwd)
_sbom_check_home=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/sbom-check

# shellcheck source=script/lib/packages.bash
source "$(dirname "${BASH_SOURCE[0]}")/packages.bash"
# shellcheck source=script/lib/npm.bash
source "$(dirname "${BASH_SOURCE[0]}")/npm.bash"

install_sbom_check() {
  # Debian's npm, unless the node installed came with an npm of its own.
  command -v node >/dev/null || install_listed node
  command -v npm >/dev/null || install_listed npm
  # The XML side's optional modules (libxmljs2 builds native code) are not
  # needed for JSON.
  npm_install_locked "$_sbom_check_source" "$_sbom_check_home" @cyclonedx/cyclonedx-library --omit=optional
  cp "$_sbom_check_source/validate.mjs" "$_sbom_check_home/"
}

validate_sboms() {
  node "$_sbom_check_home/validate.mjs" "$@"
}
