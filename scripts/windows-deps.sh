#!/usr/bin/env bash
# The libraries of the Windows build that Debian ships no MinGW build of,
# made from Debian's own source packages with the MinGW-w64 cross compiler
# and kept in a cache of this machine, one folder per version, so a second
# build (in this clone or another) does not make them again:
#   SQLite: the amalgamation of Debian's sqlite3 source, as a static library
#   libxlsxwriter: Debian's libxlsxwriter source against libz-mingw-w64, static
#   OpenSSL: Debian's openssl source, static (libpq's TLS)
#   libpq: PostgreSQL's client library from Debian's postgresql-15 source,
#     static, against that OpenSSL (the company archive)
# Prints the four install folders, one per line (for CMAKE_FIND_ROOT_PATH).
#   scripts/windows-deps.sh
# Needs a deb-src entry for Debian's main archive (scripts/install-deps.sh
# adds one) and the packages that script installs. The cache is
# $KORSI_DEPS_CACHE, else $XDG_CACHE_HOME/korsi7/windows-deps, else
# ~/.cache/korsi7/windows-deps.
set -euo pipefail

cache=${KORSI_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korsi7/windows-deps}
mingw=x86_64-w64-mingw32
cc=$mingw-gcc-posix
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$cache"
# Two builds started at once (two clones, two flavours) make each library
# once: the second waits here and finds it done.
exec 9>"$cache/.lock"
flock 9

# The version apt-get source would fetch, from the package lists alone.
source_version() {
  local v
  v=$(apt-get source --print-uris "$1" 2>/dev/null | grep -oE "'[^']*/${1}_[^']*\\.dsc'" | head -n 1 \
      | sed -E "s/.*\\/${1}_(.*)\\.dsc'/\\1/; s/%2[bB]/+/g; s/%3[aA]/:/g; s/%7[eE]/~/g")
  if [ -z "$v" ]; then
    echo "windows-deps: no source package $1 found: add a deb-src entry for Debian's main archive" \
         "(scripts/install-deps.sh does) and run apt-get update" >&2
    return 1
  fi
  echo "$v"
}

# Unpacks Debian's source of package $1 (Debian's patches applied) into $2.
fetch_source() {
  local package=$1 into=$2
  rm -rf "$into"
  mkdir -p "$into"
  (cd "$into" && apt-get source "$package" >fetch.log 2>&1) || { tail -n 20 "$into/fetch.log" >&2; return 1; }
}

build_sqlite() {
  local version prefix work src
  version=$(source_version sqlite3)
  prefix=$cache/sqlite3-$version
  if [ -f "$prefix/.done" ]; then echo "$prefix"; return; fi
  echo "windows-deps: building SQLite $version for Windows" >&2
  work=$(mktemp -d)
  fetch_source sqlite3 "$work"
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
  # The amalgamation (one sqlite3.c) is made by the source's own tools, on
  # this machine; only that file is cross-compiled.
  mkdir -p "$work/amalgamation"
  (cd "$work/amalgamation" && "$src/configure" --disable-tcl >configure.log 2>&1 \
     && make -j"$(nproc)" sqlite3.c >make.log 2>&1) \
    || { tail -n 20 "$work/amalgamation/"*.log >&2; return 1; }
  rm -rf "$prefix"
  mkdir -p "$prefix/include" "$prefix/lib"
  # Serialized threading as Debian's own build; no loadable extensions
  # (the program loads none).
  "$cc" -O2 -c "$work/amalgamation/sqlite3.c" -o "$work/sqlite3.o" \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_OMIT_LOAD_EXTENSION
  "$mingw-ar" rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3.o"
  cp "$work/amalgamation/sqlite3.h" "$prefix/include/"
  cp "$src/LICENSE.md" "$prefix/" 2>/dev/null || true
  echo "$version" >"$prefix/.done"
  rm -rf "$work"
  echo "$prefix"
}

build_xlsxwriter() {
  local version prefix work src
  version=$(source_version libxlsxwriter)
  # The name says the build has the patch: a cache made without it is not used.
  prefix=$cache/libxlsxwriter-$version-widepaths
  if [ -f "$prefix/.done" ]; then echo "$prefix"; return; fi
  echo "windows-deps: building libxlsxwriter $version for Windows" >&2
  work=$(mktemp -d)
  fetch_source libxlsxwriter "$work"
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libxlsxwriter-*' | head -n 1)
  # Workbooks opened by their UTF-8 names through the wide Windows calls,
  # which Debian's source leaves out of a MinGW build.
  patch -d "$src" -p1 --quiet <"$here/scripts/patches/libxlsxwriter-wide-paths.patch" \
    || { echo "windows-deps: the libxlsxwriter patch does not apply to $version" >&2; return 1; }
  rm -rf "$prefix"
  # zlib is Debian's libz-mingw-w64, linked statically as the rest.
  cmake -S "$src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DZLIB_INCLUDE_DIR=/usr/$mingw/include -DZLIB_LIBRARY=/usr/$mingw/lib/libz.a \
    >"$work/configure.log" 2>&1 || { tail -n 20 "$work/configure.log" >&2; return 1; }
  cmake --build "$work/build" -j"$(nproc)" >"$work/build.log" 2>&1 || { tail -n 20 "$work/build.log" >&2; return 1; }
  cmake --install "$work/build" >/dev/null
  cp "$src/License.txt" "$prefix/" 2>/dev/null || true
  echo "$version" >"$prefix/.done"
  rm -rf "$work"
  echo "$prefix"
}

# OpenSSL for libpq's TLS, as static libraries: no-shared halves the build
# time of a fresh machine, and korsi7-transfer.exe stays one file that runs
# alone. The legacy provider is compiled in (no-module): no DLL is loaded.
# The folders OpenSSL reads its configuration and loads its modules from
# are compiled in; this machine's install folder would name a path any
# Windows user may create (C:\root\...), so they are under the folder only
# an administrator writes, as in OpenSSL's own Windows builds. (Configure
# reads a Windows path as relative on this machine: they are given to make.)
build_openssl() {
  local version prefix work src
  version=$(source_version openssl)
  prefix=$cache/openssl-$version-static-ssldir
  if [ -f "$prefix/.done" ]; then echo "$prefix"; return; fi
  echo "windows-deps: building OpenSSL $version for Windows" >&2
  work=$(mktemp -d)
  fetch_source openssl "$work"
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'openssl-*' | head -n 1)
  rm -rf "$prefix"
  # 3.0 has no switch for its programs or manuals: build_libs and
  # install_dev make and install the libraries and headers alone.
  (cd "$src" && ./Configure mingw64 --cross-compile-prefix=$mingw- --prefix="$prefix" --libdir=lib \
       no-shared no-module no-tests CC=gcc-posix >"$work/configure.log" 2>&1) \
    || { tail -n 20 "$work/configure.log" >&2; return 1; }
  local ssldir="C:/Program Files/Common Files/SSL"
  (cd "$src" && make -j"$(nproc)" build_libs OPENSSLDIR="$ssldir" ENGINESDIR="$ssldir/engines-3" \
       MODULESDIR="$ssldir/ossl-modules" >"$work/build.log" 2>&1 && make install_dev >"$work/install.log" 2>&1) \
    || { tail -n 20 "$work/build.log" "$work/install.log" >&2; return 1; }
  # libxlsxwriter carries MD5_Init, MD5_Update and MD5_Final of its own (on
  # its own MD5_CTX); in one program they would clash with OpenSSL's, so
  # OpenSSL's are renamed throughout its library, callers and all (neither
  # the program nor libpq calls them by name).
  printf '%s korsi_ossl_%s\n' MD5_Init MD5_Init MD5_Update MD5_Update MD5_Final MD5_Final >"$work/md5.map"
  "$mingw-objcopy" --redefine-syms="$work/md5.map" "$prefix/lib/libcrypto.a" || return 1
  cp "$src/LICENSE.txt" "$prefix/" 2>/dev/null || true
  echo "$version" >"$prefix/.done"
  rm -rf "$work"
  echo "$prefix"
}

# libpq, PostgreSQL's client library, against that OpenSSL, as a static
# library. Its makefiles make only a DLL on Windows (libpq.a is the DLL's
# import library there), so its objects and those of the two helper
# libraries it links are gathered into one libpq.a here instead. Inside the
# DLL its own small pthread functions (pthread-win32.c, on its own types)
# were private; in a program they would clash with MinGW's winpthreads,
# which std::thread uses, so they are renamed in every object to names of
# libpq's own.
build_libpq() {
  local version prefix work src openssl objs
  openssl=$1
  version=$(source_version postgresql-15)
  prefix=$cache/libpq-$version-static-sysconf
  if [ -f "$prefix/.done" ]; then echo "$prefix"; return; fi
  echo "windows-deps: building libpq $version for Windows" >&2
  work=$(mktemp -d)
  fetch_source postgresql-15 "$work"
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'postgresql-*' | head -n 1)
  rm -rf "$prefix"
  # Static OpenSSL needs Windows' own libraries when configure tries it.
  # libpq looks for pg_service.conf in the compiled-in configuration folder
  # (for a connection with service=): one only an administrator writes, not
  # this machine's install folder, which would name a path under C:\ that
  # any user may create.
  (cd "$src" && ./configure --host=$mingw --prefix="$prefix" CC=$cc \
       --sysconfdir="C:/Program Files/PostgreSQL/etc" \
       --without-readline --without-zlib --without-icu --with-ssl=openssl \
       CPPFLAGS="-I$openssl/include" LDFLAGS="-L$openssl/lib" LIBS="-lcrypt32 -lws2_32 -lgdi32 -luser32 -ladvapi32" \
       >"$work/configure.log" 2>&1) \
    || { tail -n 20 "$work/configure.log" >&2; return 1; }
  # The objects of the DLL, without its version resource.
  objs=$(make -s -C "$src/src/interfaces/libpq" -f Makefile -f - korsi-objs \
         <<<'korsi-objs: ; @echo $(filter-out $(WIN32RES),$(OBJS))')
  (make -C "$src/src/include" \
     && make -C "$src/src/common" -j"$(nproc)" libpgcommon_shlib.a \
     && make -C "$src/src/port" -j"$(nproc)" libpgport_shlib.a \
     && make -C "$src/src/interfaces/libpq" -j"$(nproc)" $objs) >"$work/build.log" 2>&1 \
    || { tail -n 20 "$work/build.log" >&2; return 1; }
  mkdir -p "$prefix/lib" "$prefix/include"
  (cd "$src/src/interfaces/libpq" \
     && printf 'create %s\naddmod %s\naddlib %s\naddlib %s\nsave\nend\n' "$prefix/lib/libpq.a" "$objs" \
          "$src/src/common/libpgcommon_shlib.a" "$src/src/port/libpgport_shlib.a" | "$mingw-ar" -M \
     && "$mingw-nm" --defined-only -g pthread-win32.o | awk '$3 ~ /^pthread_/ { print $3, "korsi_pq_" $3 }' \
          >"$work/pthread.map" \
     && "$mingw-objcopy" --redefine-syms="$work/pthread.map" "$prefix/lib/libpq.a" \
     && "$mingw-ranlib" "$prefix/lib/libpq.a") || return 1
  # The client's public headers alone.
  cp "$src/src/interfaces/libpq/libpq-fe.h" "$src/src/include/postgres_ext.h" \
     "$src/src/include/pg_config_ext.h" "$prefix/include/"
  cp "$src/COPYRIGHT" "$prefix/" 2>/dev/null || true
  echo "$version" >"$prefix/.done"
  rm -rf "$work"
  echo "$prefix"
}

build_sqlite
build_xlsxwriter
openssl_prefix=$(build_openssl)
echo "$openssl_prefix"
build_libpq "$openssl_prefix"
