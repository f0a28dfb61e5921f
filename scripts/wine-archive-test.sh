#!/usr/bin/env bash
# The company archive on Windows: korsi7-transfer.exe under Wine, with the
# Russian code page (LANG=ru_RU.UTF-8, code page 1251), publishes, lists and
# fetches jobs on a private PostgreSQL cluster of this machine over TCP with
# sslmode=verify-full and a test authority, every path Cyrillic: the user's
# folder (as %LOCALAPPDATA%\korsi7 of a user "Иван Петров"), its kestro.conf
# and outbox, the authority's certificate named by sslrootcert=, the job
# files. A wrong authority is refused with the Russian message and the job
# waits in the outbox until the right one sends it; the authority in libpq's
# own place (%APPDATA%\postgresql\root.crt) is found without sslrootcert=.
# Last, the time of publishing a job of 65,535 readings is printed (a
# figure, not a check).
#   scripts/wine-archive-test.sh [windows build folder] [linux build folder]
# Needs both builds (scripts/build.sh windows, scripts/build.sh normal),
# openssl and PostgreSQL 15 (scripts/install-deps.sh).
# Prints "wine-archive: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."

windows=${1:-build/windows}
linux=${2:-build/normal}
exe=$PWD/$windows/tools/transfer/korsi7-transfer.exe
transfer=$PWD/$linux/tools/transfer/korsi7-transfer
bench=$PWD/$linux/tools/archive_publish_bench/korsi7-archive-bench
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
for f in "$exe" "$transfer" "$bench" "$wine"; do
  [ -x "$f" ] || { echo "wine-archive: missing $f"; echo "wine-archive: 0 passed, 1 failed"; exit 1; }
done

export WINEPREFIX=$PWD/$windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
# A Russian Windows: the ANSI code page is 1251.
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
work=$(mktemp -d)
state=$work/pg.state
appdata_crt=
cleanup() {
  scripts/pg-test-server.sh stop "$state" >/dev/null 2>&1
  [ -n "$appdata_crt" ] && rm -f "$appdata_crt"
  rm -rf "$work"
}
trap cleanup EXIT

checks_name=wine-archive
. "$(dirname "${BASH_SOURCE[0]}")/wine-checks.sh"
finish() {
  echo "wine-archive: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
winpath() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# The test authority, another one, and the server's certificate for
# 127.0.0.1 signed by the first (verify-full checks the name).
pki=$work/pki
mkdir -p "$pki"
(
  cd "$pki" &&
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=korsi7-test-ca -keyout ca.key -out ca.crt &&
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=other-ca -keyout other.key -out other.crt &&
  openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr &&
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >san.ext &&
  openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext -out server.crt
) >/dev/null 2>&1 || { echo "wine-archive: the test authority could not be made"; failed=1; finish; }

# The cluster: TCP on 127.0.0.1 through TLS only, the archive made by the
# Linux program, an inspector's role.
if ! scripts/pg-test-server.sh start "$state" --ssl "$pki/server.crt" "$pki/server.key" >/dev/null; then
  echo "wine-archive: the PostgreSQL cluster did not start"; failed=1; finish
fi
host=$(sed -n 's/^host=//p' "$state")
port=$(sed -n 's/^port=//p' "$state")
socket_uri() { echo "postgresql://postgres@/$1?host=$host&port=$port"; }
psql -q -X "$(socket_uri postgres)" -c 'CREATE DATABASE korsi7' >/dev/null 2>&1
printf 'company_archive %s\n' "$(socket_uri korsi7)" >"$work/admin.conf"
"$transfer" archive init --config "$work/admin.conf" >/dev/null 2>&1
psql -q -X "$(socket_uri korsi7)" -c 'CREATE ROLE ivan LOGIN IN ROLE korsi7_inspector' >/dev/null 2>&1
check "the archive is made on the cluster" \
  bash -c "psql -X -At '$(socket_uri korsi7)' -c 'SELECT count(*) FROM korsi7.jobs' 2>/dev/null | grep -qx 0"

# The user's folders, Cyrillic: the program's per-user folder with kestro.conf
# and the outbox, the authority's certificate, the job files.
local_app_data="$work/Иван Петров/AppData/Local"
userdir=$local_app_data/korsi7
certdir="$work/Иван Петров/Сертификаты «ОТК»"
jobs="$work/Иван Петров/Проверки №1"
mkdir -p "$userdir" "$certdir" "$jobs"
cp "$pki/ca.crt" "$certdir/Центр сертификации.crt"
cp "$pki/other.crt" "$certdir/Чужой центр.crt"
export LOCALAPPDATA
LOCALAPPDATA=$(winpath "$local_app_data")
config_w=$(winpath "$userdir/kestro.conf")
# A file's Windows path as kestro.conf's URI names it: with '/' (a backslash
# escapes in a connection string), the URI's own characters percent-encoded
# (a space too: the line's value is one word), Cyrillic as it is.
uri_path() {
  winpath "$1" | tr '\\' '/' | sed 's/%/%25/g; s/ /%20/g; s/&/%26/g; s/#/%23/g; s/?/%3F/g; s/=/%3D/g; s/+/%2B/g'
}
cert_w=$(uri_path "$certdir/Центр сертификации.crt")
other_w=$(uri_path "$certdir/Чужой центр.crt")
tcp_uri="postgresql://ivan@127.0.0.1:$port/korsi7?sslmode=verify-full"
set_archive() { printf 'company_archive %s\n' "$1" >"$userdir/kestro.conf"; }
# Runs korsi7-transfer.exe with the user's kestro.conf; sets status, out and err.
run_exe() {
  (cd "$jobs" && timeout 120 "$wine" "$exe" "$@" --config "$config_w" >"$work/out" 2>"$work/err")
  status=$?
  out=$(tr -d '\r' <"$work/out")
  err=$(tr -d '\r' <"$work/err")
}
waiting() { "$transfer" archive outbox --config "$userdir/kestro.conf" 2>/dev/null | wc -l; }

"$bench" --job "$jobs/Танк №3 «Север».kjob" 25 "Резервуар «Север» №3" >/dev/null
"$bench" --job "$jobs/Ёмкость 7.kjob" 40 "Ёмкость 7" >/dev/null

# 1. publish with the authority from sslrootcert=, a Cyrillic path.
"$wine" cmd /c exit >/dev/null 2>&1 || true
set_archive "$tcp_uri&sslrootcert=$cert_w"
run_exe publish "$(winpath "$jobs/Танк №3 «Север».kjob")"
check "publish over verify-full with a Cyrillic sslrootcert path (exit 0)" test "$status" -eq 0
check "publish says the revision" bash -c "grep -q 'опубликована в архив компании: ревизия 1' <<<\"\$1\"" _ "$out$err"
check "the server holds the job and its 25 readings over TLS" bash -c \
  "psql -X -At '$(socket_uri korsi7)' -c \"SELECT count(*) FROM korsi7.readings r JOIN korsi7.jobs j ON j.id = r.job_id
   WHERE j.object = 'Резервуар «Север» №3'\" | grep -qx 25"
check "the outbox in the user's folder is empty" test "$(waiting)" -eq 0

# 2. archive list and get.
run_exe archive list --json --object "Резервуар «Север» №3"
check "archive list finds the job (exit 0)" test "$status" -eq 0
job_id=$(python3 -c 'import json, sys; print(json.loads(sys.stdin.read())["jobs"][0]["id"])' <<<"$out" 2>/dev/null)
check "archive list gives its identity" test -n "$job_id"
run_exe archive get "$job_id" -o "$(winpath "$jobs/Из архива «ОТК».kjob")"
check "archive get writes the job into a Cyrillic file (exit 0)" test "$status" -eq 0
check "the fetched job is the published one" bash -c \
  "diff <('$transfer' check '$jobs/Танк №3 «Север».kjob' 2>&1 | tail -n +2) \
        <('$transfer' check '$jobs/Из архива «ОТК».kjob' 2>&1 | tail -n +2) >/dev/null"

# 3. A wrong authority: refused in Russian, the job waits in the outbox, and
#    is sent once the right authority is named.
set_archive "$tcp_uri&sslrootcert=$other_w"
run_exe publish "$(winpath "$jobs/Ёмкость 7.kjob")"
check "a wrong authority: the job is queued (exit 6)" test "$status" -eq 6
check "a wrong authority: the Russian message" \
  bash -c "grep -q 'Сертификат сервера архива компании отвергнут' <<<\"\$1\"" _ "$out$err"
check "a wrong authority: the job waits in the outbox" test "$(waiting)" -eq 1
set_archive "$tcp_uri&sslrootcert=$cert_w"
run_exe archive sync
check "the right authority: archive sync sends the waiting job (exit 0)" test "$status" -eq 0
check "the outbox is empty after the sync" test "$(waiting)" -eq 0

# 4. The authority in libpq's own place, %APPDATA%\postgresql\root.crt, with
#    no sslrootcert= in the URI.
appdata=$("$wine" winepath -u "$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null | tr -d '\r')
if [ -n "$appdata" ] && [ -d "$appdata" ]; then
  mkdir -p "$appdata/postgresql"
  appdata_crt=$appdata/postgresql/root.crt
  cp "$pki/ca.crt" "$appdata_crt"
  set_archive "$tcp_uri"
  run_exe archive list --object "Ёмкость 7"
  check "the authority from %APPDATA%\\postgresql\\root.crt (exit 0)" test "$status" -eq 0
  check "archive list shows the job sent by the sync" bash -c "grep -q 'Ёмкость 7' <<<\"\$1\"" _ "$out"
  rm -f "$appdata_crt"
  appdata_crt=
else
  check "Wine names %APPDATA%" false
fi

# 5. A path with a letter outside code page 1251 (Ø): an existing file is
#    reached by its short 8.3 name (Wine, like NTFS, gives every file one);
#    a file that is not there has none, and the Russian message names it.
odd="$work/Иван Петров/Øst"
mkdir -p "$odd"
cp "$pki/ca.crt" "$odd/ca.crt"
set_archive "$tcp_uri&sslrootcert=$(uri_path "$odd/ca.crt")"
run_exe archive list --object "Ёмкость 7"
check "a path outside the code page reaches libpq by its short name (exit 0)" test "$status" -eq 0
set_archive "$tcp_uri&sslrootcert=$(uri_path "$odd/нет.crt")"
run_exe archive list --object "Ёмкость 7"
check "a missing file outside the code page: exit 6 and the Russian message naming it" \
  bash -c "[ $status -eq 6 ] && grep -q 'Путь «.*Øst.нет.crt» нельзя передать библиотеке PostgreSQL' <<<\"\$1\"" _ "$err"

# The figure: one job of 65,535 readings published by korsi7-transfer.exe
# under Wine to this machine's cluster over TLS (Wine's start included).
"$bench" --job "$jobs/Большая.kjob" 65535 "Большая проверка" >/dev/null
set_archive "$tcp_uri&sslrootcert=$cert_w"
seconds() { LC_ALL=C awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
start=$(date +%s.%N)
run_exe archive outbox
end=$(date +%s.%N)
idle=$(seconds "$start" "$end")
start=$(date +%s.%N)
run_exe publish "$(winpath "$jobs/Большая.kjob")"
end=$(date +%s.%N)
check "publish of 65,535 readings (exit 0)" test "$status" -eq 0
echo "wine-archive: publish of 65,535 readings by korsi7-transfer.exe under Wine over TLS:" \
  "$(seconds "$start" "$end") s (korsi7-transfer.exe archive outbox, Wine's start and no server: $idle s)"
finish
