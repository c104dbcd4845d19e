# Sourced by the install checks: makes the temporary folder `work` and keeps the build tree's
# install lists (which an install and cpack rewrite) there, putting them back on exit.
#   build_dir=... ; source tools/keep_install_lists.sh
work="$(mktemp -d)"
for list in install_manifest.txt install_folders.txt; do
  [ -e "$build_dir/$list" ] && cp "$build_dir/$list" "$work/saved_$list"
done
restore_install_lists() {
  for list in install_manifest.txt install_folders.txt; do
    rm -f "$build_dir/$list"
    [ -e "$work/saved_$list" ] && cp "$work/saved_$list" "$build_dir/$list"
  done
  rm -rf "$work"
}
trap restore_install_lists EXIT
