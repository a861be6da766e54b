#!/usr/bin/env bash
# A small disk for the full-disk case of the batch save: a 96 KB tmpfs
# mounted at <folder>/tiny (two 16-bit TIFF files of the test's raw files fit,
# a third does not), which the Wine tests reach through Z:. Mounting needs
# root; without it the folder stays an ordinary one and the test says it was
# skipped.
#   saveas_tinydisk.sh setup|cleanup <folder>
set -u
what=${1:?setup or cleanup}
dir=${2:?folder}/tiny
case "$what" in
setup)
  mkdir -p "$dir"
  if mountpoint -q "$dir"; then umount "$dir" 2>/dev/null || true; fi
  rm -rf "${dir:?}"/* 2>/dev/null
  if mount -t tmpfs -o size=96k,mode=0777 lumora-saveas-tiny "$dir" 2>/dev/null; then
    echo "small disk mounted at $dir"
  else
    echo "no small disk: mounting a tmpfs needs root (the full-disk test will be skipped)"
  fi
  exit 0
  ;;
cleanup)
  if mountpoint -q "$dir"; then umount "$dir" || umount -l "$dir"; fi
  exit 0
  ;;
esac
echo "saveas_tinydisk.sh: setup or cleanup" >&2
exit 2
