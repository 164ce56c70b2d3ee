#!/usr/bin/env bash
# Cross-builds Cumulor.exe and cumulor-zip.exe for 64-bit Windows into
# build-windows/ and runs
# the tests that apply there through Wine. On a fresh Debian 12 machine (as
# root) it first installs the MinGW-w64 compiler and Wine. The Wine prefix
# lives inside the build folder; a persistent wineserver keeps each test
# start fast and is stopped at the end. CUMULOR_WINDOWS_TESTS=0 builds only.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 googletest
          zip unzip pkgconf dpkg-dev libz-mingw-w64-dev xvfb xdotool imagemagick)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build=${CUMULOR_WINDOWS_BUILD:-build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The emulator ctest runs each test program through: Wine in this prefix.
cat > "$build/wine-run.sh" <<WRAP
#!/bin/sh
export WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "\$@"
WRAP
chmod +x "$build/wine-run.sh"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Preparing the Wine prefix"
    wineboot --init >/dev/null 2>&1 || true
    "$wineserver" -w
fi
# A persistent server for the whole run; stopped however the script ends.
# (an already running server for this prefix is kept: -p then fails harmlessly)
"$wineserver" -p 2>/dev/null || true
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# Wine's own background services start now, away from any pipe: started by a
# test instead, they would keep its output open and ctest would wait for ever.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

cmake/mingw-deps.sh "$build/deps"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DCUMULOR_WINE="$build/wine-run.sh" \
    -DCUMULOR_MINGW_DEPS="$build/deps" ${CUMULOR_LINUX_PROGRAM:+-DCUMULOR_LINUX_PROGRAM="$CUMULOR_LINUX_PROGRAM"} \
    -DCUMULOR_BENCH=OFF "${launcher[@]}"
cmake --build "$build" -j "$(nproc)"
cp "$build/tools/cumulor-zip.exe" "$build/cumulor-zip.exe"
cp "$build/app/win32/Cumulor.exe" "$build/Cumulor.exe"
# Each program is one file for a school's computer: it may import only
# Windows' own DLLs, never a compiler's runtime or a library's.
system_dlls=" advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll "
system_dlls+="ole32.dll oleaut32.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll "
for exe in "$build/cumulor-zip.exe" "$build/Cumulor.exe"; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z'); do
        case "$system_dlls" in
        *" $dll "*) ;;
        *) echo "$(basename "$exe") imports $dll, which Windows does not have" >&2; exit 1 ;;
        esac
    done
done
if [ "${CUMULOR_WINDOWS_TESTS:-1}" != 0 ]; then
    cd "$build"
    ctest --output-on-failure -j "$(nproc)" --timeout 600
fi
