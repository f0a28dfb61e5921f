#!/usr/bin/env bash
# A Russian Windows user's files under Wine: LANG=ru_RU.UTF-8 (ANSI code page
# 1251) and the user Иван, whose %USERPROFILE%, %LOCALAPPDATA% and %TEMP% are
# Cyrillic folders (scripts/wine-russian.sh). Every save and open goes into
# folders and under names with Cyrillic letters, «», №, ё and Ø (a letter
# outside code page 1251):
#   1. the windows' saves and opens (.ks, .xml, .xlsx, .kjob, the PDFs, a
#      failed save), the per-user folder, the log, the data and job files,
#      as the test programs that run them, in the Cyrillic %TEMP%;
#   2. korsi7-transfer.exe read -o (.ks, .xml, .csv, .xlsx) from the simulated
#      gauge through COM5, --log into a Cyrillic folder: the files equal the
#      Linux program's reading of the same gauge; check of the file read;
#   3. korsi7.exe --check-start makes %LOCALAPPDATA%\korsi7 under the profile.
#   scripts/wine-russian-test.sh [windows build folder] [linux build folder]
# Needs both builds (scripts/build.sh windows, scripts/build.sh normal) and
# the ru_RU.UTF-8 locale (scripts/install-deps.sh). Prints
# "wine-russian: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."

windows=${1:-build/windows}
linux=${2:-build/normal}
export KORSI_WINDOWS_BUILD=$PWD/$windows
run=$PWD/scripts/wine-russian.sh
exe=$PWD/$windows/tools/transfer/korsi7-transfer.exe
sim=$PWD/$linux/tools/gauge_sim/korsi7-gauge-sim
transfer=$PWD/$linux/tools/transfer/korsi7-transfer
for f in "$exe" "$sim" "$transfer"; do
  [ -x "$f" ] || { echo "wine-russian: missing $f"; echo "wine-russian: 0 passed, 1 failed"; exit 1; }
done
profile=$("$run" --profile) || { echo "wine-russian: no Russian Wine prefix"; echo "wine-russian: 0 passed, 1 failed"; exit 1; }
prefix=$KORSI_WINDOWS_BUILD/wine-prefix-ru

# The user's own folder for the files: C:\users\Иван\Мои документы\Проверка «Север» №3
folder_unix="$profile/Мои документы/Проверка «Север» №3"
folder_win='C:\users\Иван\Мои документы\Проверка «Север» №3'
work=$(mktemp -d)
sims=()
cleanup() {
  for p in "${sims[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -f "$prefix/dosdevices/com5"
  rm -rf "$work" "$profile/Мои документы"
}
trap cleanup EXIT
rm -rf "$profile/Мои документы"
mkdir -p "$folder_unix"

checks_name=wine-russian
. "$(dirname "${BASH_SOURCE[0]}")/wine-checks.sh"

# 1. The test programs whose cases save and open files, in the Cyrillic %TEMP%.
test_programs=(
  tests/ui/main_window/cyrillic_files_test.exe
  tests/app/user_folder_test.exe
  tests/services/log_test.exe
  tests/storage/recordset/data_file_test.exe
  tests/inspection/job_file_test.exe
  tests/storage/archive/archive_commands_test.exe
)
for t in "${test_programs[@]}"; do
  name=$(basename "$t" .exe)
  if [ ! -f "$windows/$t" ]; then
    check "$name (not built)" false
    continue
  fi
  QT_QPA_PLATFORM=offscreen timeout 300 "$run" "$PWD/$windows/$t" --gtest_brief=1 >"$work/$name.out" 2>&1
  status=$?
  check "$name in a Cyrillic %TEMP% under code page 1251" test "$status" -eq 0
  [ "$status" -eq 0 ] || grep -a -E '^\[  FAILED|Failure|error' "$work/$name.out" | head -n 20 | sed 's/^/    /'
done

# Starts a simulator with the given options and links COM5 of the prefix to it
# (not in a subshell, so that cleanup knows every simulator).
start_sim() {
  local out=$work/sim.$RANDOM
  "$sim" "$@" >"$out" 2>/dev/null &
  sims+=($!)
  for _ in $(seq 100); do
    [ -s "$out" ] && break
    sleep 0.05
  done
  sim_pty=$(head -n 1 "$out")
  ln -sfn "$sim_pty" "$prefix/dosdevices/com5"
}

# 2. korsi7-transfer.exe reads 40 measurements into each kind of file, the
#    log beside them; the Linux program reads the same gauge for comparison.
for name in 'Танк 3.ks' '«Север» №2 ёмкость.xml' 'Øvre палуба.csv' 'Танк 3.xlsx'; do
  start_sim --count 40 --seed 11
  (cd "$work" && timeout 120 "$run" "$exe" read --port 5 -o "$folder_win\\$name" \
      --log "$folder_win\\журнал.log" --quiet >"$work/read.out" 2>&1)
  status=$?
  check "read -o «$name»: exit 0" test "$status" -eq 0
  [ "$status" -eq 0 ] || sed 's/^/    /' "$work/read.out" | head -n 5
  start_sim --count 40 --seed 11
  linux_file="$work/linux.${name##*.}"
  "$transfer" read --port "$sim_pty" -o "$linux_file" --quiet >/dev/null 2>&1
  if [ "${name##*.}" = xlsx ]; then
    check "«$name» holds the Linux workbook's 40 rows" /usr/bin/python3 -c 'import sys, openpyxl
sheets = [[[c.value for c in row] for row in openpyxl.load_workbook(f).active.iter_rows()] for f in sys.argv[1:]]
sys.exit(0 if sheets[0] == sheets[1] and len(sheets[0]) == 41 else 1)' "$folder_unix/$name" "$linux_file"
  else
    check "«$name» is byte for byte the Linux reading" cmp -s "$folder_unix/$name" "$linux_file"
  fi
done
check "the log in the Cyrillic folder names the port" grep -aq 'COM5' "$folder_unix/журнал.log"

# check judges the file read, found by its Cyrillic name.
(cd "$work" && "$run" "$exe" check "$folder_win\\Танк 3.ks" --rule iso19840 --ndft 100 --max 5000 \
    >"$work/check.out" 2>&1)
status=$?
check "check «Танк 3.ks» judges the 40 readings (exit 0 or 1, not a refusal)" test "$status" -le 1
grep -aq '40' "$work/check.out" || { echo "    check said:"; sed 's/^/    /' "$work/check.out" | head -n 5; }

# 3. The desktop program's per-user folder under the Cyrillic profile.
folder_exe=$PWD/$windows/korsi7/korsi7.exe
if [ -f "$folder_exe" ]; then
  rm -rf "$profile/AppData/Local/korsi7"
  QT_QPA_PLATFORM=offscreen timeout 120 "$run" "$folder_exe" --check-start >"$work/start.out" 2>&1
  status=$?
  check "korsi7.exe --check-start: exit 0" test "$status" -eq 0
  check "%LOCALAPPDATA%\\korsi7 made under C:\\users\\Иван" \
    test -f "$profile/AppData/Local/korsi7/kestro.conf" -a -f "$profile/AppData/Local/korsi7/korsi7.mdb"
  # --workdir with a Cyrillic name: the program works there, its log too.
  workdir_unix="$folder_unix/Рабочая папка ё"
  mkdir -p "$workdir_unix"
  cp "$PWD/$windows/korsi7/templates/kestro.conf" "$workdir_unix/"
  cp "$PWD/$windows/korsi7/templates/korsi7.mdb.backup" "$workdir_unix/korsi7.mdb"
  QT_QPA_PLATFORM=offscreen timeout 120 "$run" "$folder_exe" --check-start \
    --workdir "$folder_win\Рабочая папка ё" >"$work/workdir.out" 2>&1
  status=$?
  check "korsi7.exe --workdir «…\Рабочая папка ё» --check-start: exit 0" test "$status" -eq 0
  [ "$status" -eq 0 ] || sed 's/^/    /' "$work/workdir.out" | head -n 5
  log_name=$(sed -n 's/^log_file[[:space:]]\+//p' "$workdir_unix/kestro.conf" | tr -d '\r')
  check "its log ${log_name:-?} made in the Cyrillic working folder" test -f "$workdir_unix/${log_name:-korsi7.log}"
else
  echo "wine-russian: no runnable folder $windows/korsi7: the desktop program's folder is not checked"
fi

echo "wine-russian: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
