#!/usr/bin/env bash
# Cross-builds the compression libraries the zip methods link (libbz2,
# liblzma, libzstd) as static MinGW-w64 libraries into PREFIX (lib/,
# include/, lib/pkgconfig/), from the source packages Debian ships: Debian
# has no MinGW builds of them. A library already in PREFIX is kept, so only
# a fresh build folder pays for them.
# Usage: mingw-deps.sh PREFIX
set -euo pipefail
prefix=$(mkdir -p "$1" && cd "$1" && pwd)
toolchain=$(cd "$(dirname "$0")" && pwd)/mingw-w64.cmake
cross=x86_64-w64-mingw32
mkdir -p "$prefix/src" "$prefix/lib/pkgconfig" "$prefix/include"
cd "$prefix/src"

# The source packages come through apt; their entries are added once. A
# mirror may list a security update's source without serving it: the other
# versions listed are then tried, newest first (apt checks each one's hashes).
fetch() {
    ls "$1"_*.orig.tar.* >/dev/null 2>&1 && return
    apt-get source --download-only -qq "$1" >/dev/null 2>&1 && return
    if [ ! -f /etc/apt/sources.list.d/cumulor-src.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            >/etc/apt/sources.list.d/cumulor-src.sources
        apt-get update -qq
    fi
    for version in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -rV); do
        apt-get source --download-only -qq "$1=$version" >/dev/null 2>&1 && return
        rm -f "$1"_*
    done
    echo "no source of $1 could be downloaded" >&2
    return 1
}

if [ ! -f "$prefix/lib/libbz2.a" ]; then
    fetch bzip2
    rm -rf bzip2-src && mkdir bzip2-src && tar xf $(ls bzip2_*.orig.tar.* | grep -v "\.asc$") -C bzip2-src --strip-components=1
    (cd bzip2-src &&
        for f in blocksort huffman crctable randtable compress decompress bzlib; do
            "$cross-gcc-posix" -O2 -c "$f.c" -o "$f.o"
        done &&
        "$cross-ar" rcs "$prefix/lib/libbz2.a" ./*.o && cp bzlib.h "$prefix/include/")
fi

if [ ! -f "$prefix/lib/liblzma.a" ]; then
    fetch xz-utils
    rm -rf xz-src && mkdir xz-src && tar xf $(ls xz-utils_*.orig.tar.* | grep -v "\.asc$") -C xz-src --strip-components=1
    cmake -S xz-src -B xz-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_SHARED_LIBS=OFF >/dev/null
    cmake --build xz-build --target liblzma -j 2 >/dev/null
    cp xz-build/liblzma.a "$prefix/lib/"
    cp -r xz-src/src/liblzma/api/lzma.h xz-src/src/liblzma/api/lzma "$prefix/include/"
fi

if [ ! -f "$prefix/lib/libzstd.a" ]; then
    fetch libzstd
    rm -rf zstd-src && mkdir zstd-src && tar xf $(ls libzstd_*.orig.tar.* | grep -v "\.asc$") -C zstd-src --strip-components=1
    cmake -S zstd-src/build/cmake -B zstd-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF \
        -DZSTD_MULTITHREAD_SUPPORT=OFF >/dev/null
    cmake --build zstd-build -j 2 >/dev/null
    cmake --install zstd-build >/dev/null
fi
