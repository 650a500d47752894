#!/usr/bin/env bash
# Builds carrylib and runs every test under Wine, in a Wine prefix of the build's own.
# Started as root it installs what is missing, mounts the small drive that the
# free-space tests use, and runs the tests as an ordinary user (under Wine, root may
# write to read-only files, which Windows never allows).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CARRY_BUILD_DIR:-$here/build}"

bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" "$build"

# A Russian locale of the build's own, so that names sort and upper-case by code page 1251.
if [ ! -d "$build/locale/ru_RU.UTF-8" ]; then
  mkdir -p "$build/locale"
  localedef -i ru_RU -f UTF-8 "$build/locale/ru_RU.UTF-8" 2>/dev/null || true
fi

if [ "$(id -u)" -eq 0 ]; then
  user_id=65534
  mkdir -p "$build/smalldrive" "$build/user-home"
  if ! mountpoint -q "$build/smalldrive"; then
    mount -t tmpfs -o size=2m,uid=$user_id,gid=$user_id,mode=0755 tmpfs "$build/smalldrive" ||
      echo "carrylib tests: the small drive could not be mounted; its tests will skip" >&2
  fi
  chown -R $user_id:$user_id "$build/user-home"
  chmod -R a+rwX "$build" 2>/dev/null || true
  as_user=(setpriv --reuid=$user_id --regid=$user_id --clear-groups)
  if "${as_user[@]}" test -w "$build/user-home" -a -r "$here/scripts/run-tests.sh"; then
    "${as_user[@]}" env HOME="$build/user-home" WINEPREFIX="$build/user-home/wineprefix" \
      bash "$here/scripts/run-tests.sh" "$build"
  else
    # A checkout that an ordinary user cannot reach: the tests run as root, and those
    # that need read-only files to be enforced skip.
    echo "carrylib tests: $build is out of an ordinary user's reach; running as root" >&2
    export WINEPREFIX="$build/wineprefix"
    bash "$here/scripts/run-tests.sh" "$build"
  fi
else
  export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
  bash "$here/scripts/run-tests.sh" "$build"
fi
