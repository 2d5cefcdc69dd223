# debian-sources.sh -- sourced by the cross-build scripts: fetches Debian's source
# packages with apt's own options and private folders. The machine's apt configuration
# is only read (its deb entries, turned into deb-src entries), never changed.
#
#   fetch_debian_sources FOLDER PACKAGE...
# leaves FOLDER/apt (the private lists) and FOLDER/src (each package unpacked with
# Debian's patches applied).
fetch_debian_sources() {
  local folder=$1
  shift
  local apt=$folder/apt
  rm -rf "$apt" "$folder/src"
  mkdir -p "$apt/sources.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$folder/src"
  local i=0 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.d/machine-$((i++)).sources"
  done
  : >"$apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$apt/sources.list"
  done
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.d"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
                 -o "APT::Sandbox::User=$(id -un)")
  apt-get "${options[@]}" update -qq
  (cd "$folder/src" && apt-get "${options[@]}" source --download-only -qq "$@")
  (cd "$folder/src" && for dsc in *.dsc; do dpkg-source -x "$dsc" >/dev/null 2>&1; done)
}
