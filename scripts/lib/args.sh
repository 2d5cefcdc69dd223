# shellcheck shell=bash
# args.sh -- sourced by every script for its arguments: --help prints the usage line and
# the comment at the top of the script; what a script does not know is refused, with
# exit code 2 and one line, before it installs, builds or removes anything.

# kv_help SCRIPT USAGE: the usage line, then the script's opening comment.
kv_help() {
  echo "usage: $2"
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$1"
}

# kv_refuse NAME MESSAGE: one line on standard error, exit 2.
kv_refuse() {
  echo "$1: $2; see 'scripts/$1.sh --help'" >&2
  exit 2
}

# kv_unknown NAME ARGUMENT
kv_unknown() {
  kv_refuse "$1" "unknown argument '$2'"
}

# kv_check_ctest_arguments NAME ARGUMENT...: the ctest options a script hands on. ctest
# itself ignores what it does not know, so a mistyped option would run every test.
kv_check_ctest_arguments() {
  local name=$1
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      # Options with a value of their own.
      -R | -E | -L | -LE | -I | -C | --tests-regex | --exclude-regex | --label-regex | \
        --label-exclude | --build-config | --timeout | --repeat | --repeat-until-fail | \
        --output-junit)
        [ $# -ge 2 ] || kv_refuse "$name" "$1 needs a value"
        shift
        ;;
      # The number of jobs may follow, or not.
      -j | --parallel)
        case ${2:-} in [0-9]*) shift ;; esac
        ;;
      -j[0-9]* | --tests-regex=* | --exclude-regex=* | --label-regex=* | --label-exclude=* | \
        --timeout=* | --repeat=* | --parallel=* | --build-config=* | --output-junit=* | \
        --show-only=* | --no-tests=*) ;;
      -V | -VV | --verbose | --extra-verbose | --output-on-failure | --stop-on-failure | \
        --rerun-failed | -N | --show-only | -Q | --quiet | --progress | --schedule-random) ;;
      *) kv_unknown "$name" "$1" ;;
    esac
    shift
  done
}
