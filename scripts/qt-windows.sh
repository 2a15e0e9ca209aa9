#!/usr/bin/env bash
# Makes Qt 6.4.2 for Windows (x86_64, MinGW-w64 posix threads) available to the `windows`
# preset as build/qt-windows, a link into a cache outside the checkout, so that deleting
# build/ costs nothing and every checkout on the machine shares one copy.
#
# The cache is /var/cache/tallivo/qt-windows-6.4.2 when run as root (CI), otherwise
# ${XDG_CACHE_HOME:-~/.cache}/tallivo/qt-windows-6.4.2; TALLIVO_QT_WINDOWS_CACHE overrides.
# It is filled from the build provided beside the repository (../shared/windows/, or
# $TALLIVO_SHARED/windows/), which has Qt WebSockets too, when that is there; a different provided build (by checksum) replaces it. Otherwise qtbase and SQLite
# are cross-built from Debian's sources (about an hour of CPU time).
#
# Usage: scripts/qt-windows.sh [qtwebsockets]
# Qt WebSockets is the web view tests' client (the program's web view needs no Qt module of
# its own). When named and the Qt lacks it, it is cross-built once into the same prefix,
# its libraries only: from the upstream release source provided in ../shared/windows/src/
# when it is there, otherwise from Debian's source package (qt6-websockets). A Qt that has
# it already is left as it is.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
checkout=$PWD
version=6.4.2
if [ "$(id -u)" -eq 0 ]; then
    cache_root=/var/cache/tallivo
else
    cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/tallivo
fi
cache=${TALLIVO_QT_WINDOWS_CACHE:-$cache_root/qt-windows-$version}
shared=${TALLIVO_SHARED:-$checkout/../shared}/windows
provided=$shared/qt-$version-windows-x86_64-mingw-r2.tar.xz
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
toolchain=(-DCMAKE_TOOLCHAIN_FILE="$checkout/cmake/mingw-toolchain.cmake"
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
for wanted in "$@"; do
    case $wanted in
    qtwebsockets) ;;
    *)
        echo "qt-windows: can build qtwebsockets, not $wanted" >&2
        exit 2
        ;;
    esac
done

# The cross compiler, Debian's Qt tools (moc, rcc, uic) and Wine, which the preset's tests
# run under.
scripts/deps.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 qt6-base-dev-tools wine xz-utils
mkdir -p "$(dirname "$cache")" build
# Two checkouts (or a CI run beside a developer's) fill the cache one at a time.
exec 9>"$cache.lock"
flock 9

# Debian's source of a package, unpacked (upstream tree as released, without Debian's
# packaging patches) into $cache.work/; prints the folder.
debian_source() {
    local package=$1
    if ! apt-get indextargets --format '$(CREATED_BY)' | grep -qx Sources; then
        [ "$(id -u)" -eq 0 ] || {
            echo "apt has no deb-src entry: add one beside the deb entry and run apt-get update" >&2
            exit 1
        }
        # The same archives as the deb entries, for sources.
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
                >/etc/apt/sources.list.d/tallivo-deb-src.sources
        else
            sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list \
                >/etc/apt/sources.list.d/tallivo-deb-src.list
        fi
        apt-get update -qq
    fi
    mkdir -p "$cache.work/download" "$cache.work/$package"
    (cd "$cache.work/download" && apt-get source --download-only -qq "$package" >&2) || {
        echo "qt-windows: apt could not download Debian's source of $package" >&2
        exit 1
    }
    tar -xJf "$cache.work/download/${package}"_*.orig.tar.xz -C "$cache.work/$package"
    echo "$cache.work/$package/$(ls "$cache.work/$package")"
}

# qtbase and SQLite from Debian's sources, with the commands the provided build was made with.
# Qt's SQLite driver reads each result column's table (sqlite3_column_table_name16), which
# SQLite compiles in only with SQLITE_ENABLE_COLUMN_METADATA; without it qsqlite.dll does not
# link. The rest are SQLite's own defaults, spelled out: serialised threading (the store
# writes from a thread of its own) and loadable extensions left in, since the driver
# calls sqlite3_enable_load_extension.
build_qtbase() {
    scripts/deps.sh dpkg-dev tcl mingw-w64-tools perl
    local qtbase sqlite
    qtbase=$(debian_source qt6-base)
    sqlite=$(debian_source sqlite3)
    (cd "$sqlite" && ./configure >/dev/null && make sqlite3.c >/dev/null &&
        x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_ENABLE_COLUMN_METADATA=1 \
            -DSQLITE_THREADSAFE=1 -c sqlite3.c &&
        x86_64-w64-mingw32-ar rcs libsqlite3.a sqlite3.o)
    mkdir -p "$cache.new/sqlite/include" "$cache.new/sqlite/lib"
    cp "$sqlite/sqlite3.h" "$cache.new/sqlite/include/"
    cp "$sqlite/libsqlite3.a" "$cache.new/sqlite/lib/"
    mkdir -p "$cache.work/qtbase-build" && cd "$cache.work/qtbase-build"
    "$qtbase/configure" -prefix "$cache.new/qt" -release -shared \
        -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
        -nomake examples -nomake tests -opengl desktop -qt-zlib -qt-libpng -qt-libjpeg \
        -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion -sql-sqlite -system-sqlite \
        -no-dbus -no-feature-tabletevent -- -G Ninja "${toolchain[@]}" \
        -DQT_WINDOWS_ROOT="$cache.new" \
        -DSQLite3_INCLUDE_DIR="$cache.new/sqlite/include" \
        -DSQLite3_LIBRARY="$cache.new/sqlite/lib/libsqlite3.a" >/dev/null
    cmake --build . --parallel "$jobs"
    cmake --install . >/dev/null
    cd "$checkout"
}

# Unpacked or built aside and moved into place, so that an interrupted run leaves no
# half-filled cache. A changed provided build replaces the cache (and the modules built
# against the old one).
stamp=
[ -f "$provided" ] && stamp=$(sha256sum "$provided" | cut -d' ' -f1)
if [ ! -d "$cache/qt" ] || { [ -n "$stamp" ] && [ "$(cat "$cache/provided" 2>/dev/null)" != "$stamp" ]; }; then
    rm -rf "$cache.new" "$cache.work"
    mkdir -p "$cache.new"
    if [ -n "$stamp" ]; then
        tar -xJf "$provided" -C "$cache.new"
        echo "$stamp" >"$cache.new/provided"
    else
        echo "qt-windows: no provided build at $provided; building qtbase from Debian's source"
        build_qtbase
    fi
    rm -rf "$cache" "$cache.work"
    mv "$cache.new" "$cache"
fi

for module in "$@"; do
    name=WebSockets
    if [ -f "$cache/qt/lib/cmake/Qt6$name/Qt6${name}Config.cmake" ]; then
        echo "qt-windows: Qt $name is there already"
        continue
    fi
    rm -rf "$cache.work"
    start=$SECONDS
    upstream=$shared/src/$module-everywhere-src-$version.tar.xz
    if [ -f "$upstream" ]; then
        mkdir -p "$cache.work/$module"
        tar -xJf "$upstream" -C "$cache.work/$module"
        source_dir=$cache.work/$module/$module-everywhere-src-$version
    else
        scripts/deps.sh dpkg-dev
        # Debian's archive answers 404 for it today. Without its source the Qt stays as it
        # is, and the Windows build leaves out the tests that use the client (CMake says so).
        if ! source_dir=$(debian_source "qt6-${module#qt}"); then
            echo "qt-windows: no source for $module, neither $upstream nor Debian's:" \
                "Qt $name is not built, and the web view's tests are left out" >&2
            rm -rf "$cache.work"
            continue
        fi
    fi
    cmake -S "$source_dir" -B "$cache.work/$module-build" -G Ninja "${toolchain[@]}" \
        -DQT_WINDOWS_ROOT="$cache" -DCMAKE_PREFIX_PATH="$cache/qt" \
        -DCMAKE_INSTALL_PREFIX="$cache/qt" -DCMAKE_BUILD_TYPE=Release \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >/dev/null
    cmake --build "$cache.work/$module-build" --parallel "$jobs"
    cmake --install "$cache.work/$module-build" >/dev/null
    rm -rf "$cache.work"
    echo "qt-windows: $module cross-built in $((SECONDS - start)) s with $jobs jobs"
done

ln -sfn "$cache" build/qt-windows
echo "qt-windows: Qt $version for Windows in $cache (build/qt-windows)"
