#!/usr/bin/env bash
# Runs a Windows program of a build under Wine as a Russian Windows user has
# it: LANG=ru_RU.UTF-8 (so the ANSI code page is 1251 and the console's 866)
# and a user named Иван, whose %USERPROFILE% (C:\users\Иван), %LOCALAPPDATA%,
# %APPDATA% and %TEMP% are all Cyrillic folders.
#   scripts/wine-russian.sh PROGRAM.exe [ARGUMENTS...]
#   scripts/wine-russian.sh --profile      prints the Unix path of C:\users\Иван
# The build is $KORSI_WINDOWS_BUILD (default build/windows); its wine-run.sh
# gives the DLL folders. The prefix is the build's wine-prefix-ru, made on the
# first run (about 10 s); the user's name comes from the prefix, so every run
# has the same folders. Needs the ru_RU.UTF-8 locale (scripts/install-deps.sh
# makes it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORSI_WINDOWS_BUILD:-build/windows}
case "$build" in /*) ;; *) build=$root/$build ;; esac

user=Иван
export WINEPREFIX=$build/wine-prefix-ru
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 USER=$user LOGNAME=$user
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  echo "wine-russian: the locale ru_RU.UTF-8 is missing (scripts/install-deps.sh makes it)" >&2
  exit 2
fi

# The prefix and one server that stays a minute after the last program, made
# under a lock so that programs started side by side find both ready.
(
  flock 9
  if [ ! -f "$WINEPREFIX/.korsi-ready" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    "$wineserver" -p60 9>&- 2>/dev/null || true
    "$wine" wineboot --init 9>&- >/dev/null 2>&1
    [ -d "$WINEPREFIX/drive_c/users/$user" ] || { echo "wine-russian: no C:\\users\\$user in $WINEPREFIX" >&2; exit 1; }
    touch "$WINEPREFIX/.korsi-ready"
  fi
  if "$wineserver" -p60 9>&- 2>/dev/null; then
    "$wine" cmd /c exit 9>&- >/dev/null 2>&1 || true
  fi
) 9>"$WINEPREFIX.lock"

if [ "${1:-}" = --profile ]; then
  echo "$WINEPREFIX/drive_c/users/$user"
  exit 0
fi

# Qt's and MinGW's DLL folders, as the build's own runner has them.
if [ -f "$build/wine-run.sh" ]; then
  eval "$(grep -m1 '^export WINEPATH=' "$build/wine-run.sh")"
fi
exec "$wine" "$@"
