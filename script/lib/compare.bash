# Sourced by the scripts that compare a capture with a reference picture.
# differing_pixels A B prints how many pixels differ between the pictures A
# and B, by ImageMagick's absolute error count. ImageMagick 6 prints the count
# alone ("0"), ImageMagick 7 the count and its normalized value ("0 (0)"): the
# first word is the count either way. Anything else (a missing file, a size
# mismatch) is printed to standard error and fails.
differing_pixels() {
  local report count
  report=$(compare -metric AE "$1" "$2" null: 2>&1) || true
  count=${report%% *}
  if ! [[ $count =~ ^[0-9]+(\.[0-9]+)?(e\+?[0-9]+)?$ ]]; then
    echo "compare -metric AE $1 $2: $report" >&2
    return 1
  fi
  echo "$count"
}
