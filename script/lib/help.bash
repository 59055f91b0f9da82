# Sourced first by every command in script/: given --help or -h as its first
# argument, the command prints its opening comment (what it does, its
# arguments, the environment it reads) and exits, having done nothing else.
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  sed -n '2,/^[^#]/ s/^# \{0,1\}//p' "$0"
  exit 0
fi
