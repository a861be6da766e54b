#!/usr/bin/env bash
# A small disk for the full-disk cases of the browser's copy and move: a 192 KB
# tmpfs mounted at <folder>/tiny, which the Wine tests reach through Z:.
# Mounting needs root; without it the folder stays an ordinary one and the
# tests that need a full disk say they were skipped.
# The setup also empties the tests' own recycle bin (<folder>/xdg).
#   fileops_tinydisk.sh setup|cleanup <folder>
set -u
what=${1:?setup or cleanup}
dir=${2:?folder}/tiny
case "$what" in
setup)
  # The tests' own recycle bin starts empty.
  rm -rf "${2:?}/xdg"
  mkdir -p "$dir" "${2:?}/xdg"
  if mountpoint -q "$dir"; then umount "$dir" 2>/dev/null || true; fi
  rm -rf "${dir:?}"/* 2>/dev/null
  if mount -t tmpfs -o size=192k,mode=0777 lumora-fileops-tiny "$dir" 2>/dev/null; then
    echo "192 KB tmpfs" > "$dir/mounted.txt"
    echo "small disk mounted at $dir"
  else
    echo "no small disk: mounting a tmpfs needs root (the full-disk tests will be skipped)"
  fi
  exit 0
  ;;
cleanup)
  if mountpoint -q "$dir"; then umount "$dir" || umount -l "$dir"; fi
  exit 0
  ;;
esac
echo "fileops_tinydisk.sh: setup or cleanup" >&2
exit 2
