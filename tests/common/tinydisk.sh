#!/usr/bin/env bash
# A small disk for the full-disk tests: a tmpfs (192 KB unless --size says
# otherwise) mounted at <folder>/tiny, which the Wine tests reach through Z:.
# The setup leaves "mounted.txt" on it (tests look for it to know the disk is
# there) unless --no-mark: a test whose disk must hold an exact number of
# files wants it empty. --empty-bin also empties the tests' own recycle bin,
# <folder>/xdg. Mounting needs root; without it the folder stays an ordinary
# one and the tests that need a full disk say they were skipped.
#   tinydisk.sh setup|cleanup <folder> [--size KB] [--no-mark] [--empty-bin]
set -u
what=${1:?setup or cleanup}
folder=${2:?folder}
shift 2
size=192 mark=1 bin=0
while [ $# -gt 0 ]; do
  case "$1" in
  --size) size=${2:?size in KB}; shift 2 ;;
  --no-mark) mark=0; shift ;;
  --empty-bin) bin=1; shift ;;
  *) echo "tinydisk.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
dir=$folder/tiny
case "$what" in
setup)
  if [ "$bin" = 1 ]; then
    rm -rf "${folder:?}/xdg"
    mkdir -p "$folder/xdg"
  fi
  mkdir -p "$dir"
  if mountpoint -q "$dir"; then umount "$dir" 2>/dev/null || true; fi
  rm -rf "${dir:?}"/* 2>/dev/null
  if mount -t tmpfs -o size=${size}k,mode=0777 lumora-tiny "$dir" 2>/dev/null; then
    if [ "$mark" = 1 ]; then echo "$size KB tmpfs" > "$dir/mounted.txt"; fi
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
echo "tinydisk.sh: setup or cleanup" >&2
exit 2
