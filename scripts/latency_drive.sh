# The latency drive (bench/latency_drive): a FUSE file system, built with the host's C
# compiler, that mirrors a directory and adds a delay to each request, as a share does.
# Sourced by the benchmark and the test scripts. Mounting needs root and /dev/fuse; the
# mount is made with allow_other, so Wine run as any user can use it.

latency_drive_source="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/bench/latency_drive"

# latency_drive_build OUT_DIR: builds OUT_DIR/latency_drive (when its sources are newer) and
# prints its path; fails, saying why on stderr, without a C compiler or libfuse3's headers.
latency_drive_build() {
  local out="$1/latency_drive"
  if ! command -v gcc >/dev/null || ! pkg-config --exists fuse3 2>/dev/null; then
    echo "latency drive: gcc and libfuse3-dev are needed (scripts/setup.sh installs them)" >&2
    return 1
  fi
  mkdir -p "$1"
  local src newer=0
  for src in "$latency_drive_source"/*.[ch]; do [ "$src" -nt "$out" ] && newer=1; done
  if [ ! -x "$out" ] || [ $newer -eq 1 ]; then
    # shellcheck disable=SC2046
    gcc -O2 -Wall -Wextra -std=gnu11 $(pkg-config --cflags fuse3) -o "$out" \
      "$latency_drive_source"/*.c $(pkg-config --libs fuse3) >&2 || return 1
  fi
  echo "$out"
}

# latency_drive_can_mount: succeeds when this process may mount it; else says why on stderr.
latency_drive_can_mount() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "latency drive: mounting needs root" >&2; return 1
  fi
  if [ ! -c /dev/fuse ]; then
    echo "latency drive: no /dev/fuse on this machine" >&2; return 1
  fi
}

# latency_drive_mounted MOUNT: succeeds when something is mounted at MOUNT (an absolute
# path without symbolic links), even a drive whose program has died, which no stat reaches.
latency_drive_mounted() {
  awk -v m="$1" '$5 == m { found = 1 } END { exit !found }' /proc/self/mountinfo
}

# latency_drive_mount PROGRAM BACKING MOUNT DELAY_US COUNTERS: mounts BACKING at MOUNT with
# DELAY_US per request, Wine's server as the relay, and waits until the mount is up. The
# delays charged per file go to COUNTERS at unmount. Sets latency_drive_pid.
latency_drive_mount() {
  local program="$1" backing="$2" mount="$3" delay="$4" counters="$5"
  # A drive whose program died leaves its mount, which answers nothing: take it away.
  if latency_drive_mounted "$mount" && ! mountpoint -q "$mount" 2>/dev/null; then
    umount -l "$mount" 2>/dev/null || true
  fi
  mkdir -p "$mount"
  "$program" --delay-us "$delay" --relay wineserver --counters "$counters" \
    "$backing" "$mount" -o allow_other 2>"$counters.log" &
  latency_drive_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    mountpoint -q "$mount" && return 0
    kill -0 "$latency_drive_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "latency drive: $mount could not be mounted: $(cat "$counters.log")" >&2
  kill "$latency_drive_pid" 2>/dev/null || true
  latency_drive_pid=
  return 1
}

# latency_drive_unmount MOUNT: unmounts it (lazily when it is busy) and waits until the
# program has written its counters. Does nothing when it is not mounted.
latency_drive_unmount() {
  local mount="$1"
  if latency_drive_mounted "$mount"; then
    umount "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null || true
  fi
  if [ -n "${latency_drive_pid:-}" ]; then
    wait "$latency_drive_pid" 2>/dev/null || true
    latency_drive_pid=
  fi
}
