#!/usr/bin/env bash
# One command on a fresh Debian 12 machine: install the packages, check that
# no include runs upward between the rooms, build the normal,
# address+undefined-sanitizer and thread-sanitizer flavours, and run their
# tests; the normal build is also packed and its package checked. Each
# flavour prints CTest's summary. The Windows cross-build runs its tests
# under Wine and reads the simulated gauge through a Wine COM port. Last the
# fuzz flavour is built and every fuzz target runs for 60 seconds, two at a
# time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

status=0
passed=0
failed=0
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

run() {
  local flavour=$1; shift
  echo "=== $flavour build ==="
  if ! scripts/build.sh "$flavour"; then
    echo "$flavour build failed"
    status=1
    return
  fi
  echo "=== $flavour tests ==="
  if ! ctest --test-dir "build/$flavour" --output-on-failure --no-tests=error -j "$(nproc)" "$@" \
      | tee "$summary"; then
    status=1
  fi
  # "100% tests passed, 0 tests failed out of 64"
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$summary" | tail -n 1 || true)
  if [ -z "$line" ]; then
    status=1
    return
  fi
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

set +e
# No source includes a header from a room above its own.
echo "=== layers ==="
if scripts/check-layers.sh; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  status=1
fi
run normal
# The Debian package of the normal build, checked as a user gets it
# (installed on this machine and removed again).
echo "=== package ==="
if scripts/package.sh && scripts/package-check.sh; then
  passed=$((passed + 1))
else
  echo "package check failed"
  failed=$((failed + 1))
  status=1
fi
run asan
run tsan -L threads
# The Windows cross-build: CTest starts each test program under Wine. Now
# and then Wine fails to start a program, or leaves one that has passed
# hanging at its end (most often the first program of a new Wine server);
# a Windows test that fails is run once more, and one that fails again
# fails.
run windows --repeat until-pass:2
# Runs one of the Wine scripts (scripts/wine-NAME-test.sh), which prints
# "wine-NAME: N passed, M failed"; each of its checks counts.
wine_checks() {
  local name=$1 out line
  out=$(mktemp)
  scripts/wine-"$name"-test.sh build/windows build/normal | tee "$out" || status=1
  if line=$(grep -E "^wine-$name: [0-9]+ passed, [0-9]+ failed\$" "$out"); then
    passed=$((passed + $(sed -E 's/.* ([0-9]+) passed.*/\1/' <<<"$line")))
    failed=$((failed + $(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")))
  else
    failed=$((failed + 1))
    status=1
  fi
  rm -f "$out"
}

# korsi7-transfer.exe reads the simulated gauge of the normal build through
# COM5 under Wine.
echo "=== windows serial under Wine ==="
wine_checks serial

# korsi7.exe under Wine on Xvfb: the training mode and COM5 read whole, and
# the installer installs and uninstalls. The pictures go to
# build/windows/shots.
echo "=== windows desktop program and installer under Wine ==="
if [ -f build/windows/korsi7/korsi7.exe ]; then
  scripts/package.sh windows >/dev/null || echo "windows installer failed"
  wine_checks desktop
else
  echo "no korsi7.exe: Qt for Windows is missing (scripts/build.sh windows said how to make it)"
  failed=$((failed + 1))
  status=1
fi

# A Russian Windows user's saves and opens under Wine: code page 1251 and a
# Cyrillic profile and %TEMP%, Cyrillic, «», №, ё and Ø in every name.
echo "=== windows Russian folders and names under Wine ==="
wine_checks russian

# korsi7-transfer.exe publishes, lists and fetches on a private PostgreSQL
# cluster over TLS (verify-full) under Wine, with the Russian code page and
# Cyrillic folders; the large publish's time is printed.
echo "=== windows company archive under Wine ==="
wine_checks archive

echo "=== fuzz build ==="
if scripts/build.sh fuzz; then
  echo "=== fuzz targets ==="
  scripts/fuzz.sh 60 || status=1
else
  echo "fuzz build failed"
  status=1
fi
set -e

# Every flavour's tests together, for the CI summary.
echo "Total: $passed passed, $failed failed"
exit $status
