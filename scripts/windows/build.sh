#!/usr/bin/env bash
# Cross-builds Orcavix for 64-bit Windows and makes its installer,
# Orcavix-<version>-setup.exe, in the build folder.
#
#   1. scripts/windows/build-deps.sh: the Windows libraries (Qt, libxml2,
#      ICU, zlib, minizip, libxlsxwriter), built once into a cache outside
#      the repository;
#   2. the programs and tests, into build-windows/ (or
#      $ORCAVIX_WINDOWS_BUILD_DIR);
#   3. the folder the installer installs (build-windows/deploy/): what
#      `cmake --install` puts there (programs, mapping documents, README,
#      licence), every DLL the programs load, Qt's plugins and Portuguese
#      texts, the licences of the libraries; binaries stripped, the programs
#      signed when a certificate is given; the build stops when any packed
#      file loads a DLL found neither in the folder nor in Windows
#      (check-dlls.sh);
#   4. the installer, from scripts/windows/installer.nsi (its uninstaller
#      and itself signed too).
#
#   ORCAVIX_JOBS                parallel compile jobs (default: all cores;
#                               ORCAVIX_WINDOWS_JOBS is still read)
#   ORCAVIX_WINDOWS_BUILD_DIR   the build folder (default build-windows/)
#   ORCAVIX_WINDOWS_OUTPUT_DIR  where deploy/ and the installer go (default:
#                               the build folder)
#   ORCAVIX_PUBLISHER           the publisher the programs and the installed
#                               programs' list name, and
#   ORCAVIX_SUPPORT_URL         the link shown there (both kept in the build
#                               folder's CMake cache once given)
#   ORCAVIX_SIGN_PKCS12 ...     signing: see sign.sh
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ORCAVIX_WINDOWS_BUILD_DIR:-$root/build-windows}"
output="${ORCAVIX_WINDOWS_OUTPUT_DIR:-$build}"
jobs="${ORCAVIX_JOBS:-${ORCAVIX_WINDOWS_JOBS:-$(nproc)}}"
cache="${ORCAVIX_WINDOWS_CACHE:-$HOME/.cache/orcavix-windows}"
prefix="$cache/prefix"
triple=x86_64-w64-mingw32

log() { printf '[build] %s\n' "$*"; }

# Where the DLLs the programs load come from: our libraries, then the
# compiler's runtime. A DLL found in none of them must be part of Windows,
# which check-dlls.sh makes sure of. Asked of the compiler once build-deps.sh
# has installed it.
dll_dirs=()
find_dll_dirs() {
    local runtime
    runtime="$("$triple-g++-posix" -print-file-name=libstdc++-6.dll)"
    if [ ! -f "$runtime" ]; then
        echo "The cross compiler knows no libstdc++-6.dll (answered '$runtime')" >&2
        exit 1
    fi
    dll_dirs=("$prefix/bin" "$(dirname "$runtime")" "/usr/$triple/lib")
}

find_dll() {
    local d
    for d in "${dll_dirs[@]}"; do
        if [ -f "$d/$1" ]; then
            echo "$d/$1"
            return 0
        fi
    done
    return 1
}

# Copies into $1 every DLL the given binaries load, and the DLLs those
# load, as Windows finds them beside the program.
copy_dlls() {
    local dest="$1" queue=("${@:2}") seen=" " bin name path
    while [ ${#queue[@]} -gt 0 ]; do
        bin="${queue[0]}"
        queue=("${queue[@]:1}")
        while read -r name; do
            case "$seen" in *" ${name,,} "*) continue ;; esac
            seen+="${name,,} "
            if path="$(find_dll "$name")"; then
                cp "$path" "$dest/$name"
                queue+=("$dest/$name")
            fi
        done < <(LC_ALL=C "$triple-objdump" -p "$bin" | sed -n 's/^\s*DLL Name: //p')
    done
}

# The licence texts of what the installer carries besides our own code,
# from the Debian packages of the very sources built.
copy_licences() {
    local dest="$1/licencas"
    mkdir -p "$dest"
    cp /usr/share/doc/libqt6core6/copyright "$dest/Qt.txt"
    cp /usr/share/common-licenses/LGPL-3 "$dest/LGPL-3.txt"
    cp /usr/share/common-licenses/GPL-3 "$dest/GPL-3.txt"
    cp /usr/share/doc/libxml2/copyright "$dest/libxml2.txt"
    cp "$prefix/share/icu/"*/LICENSE "$dest/ICU.txt"
    cp /usr/share/doc/zlib1g/copyright "$dest/zlib.txt"
    cp /usr/share/doc/libminizip1/copyright "$dest/minizip.txt"
    cp /usr/share/doc/libxlsxwriter-dev/copyright "$dest/libxlsxwriter.txt"
    cp "/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright" "$dest/GCC-runtime.txt"
    cp /usr/share/doc/mingw-w64-common/copyright "$dest/MinGW-w64.txt"
}

deploy() {
    local stage="$1" bin="$1/bin"
    rm -rf "$stage"
    # The project's own install rules, as on Linux: bin/ the programs,
    # share/orcavix/ the mapping documents, share/doc/orcavix/ README,
    # LICENSE and the example. So laid out, the programs know they are
    # installed: they read the mapping documents from share/orcavix and
    # write only into the user's own folders, never into Program Files.
    cmake --install "$build" --prefix "$stage" >/dev/null
    # What Qt needs beside the programs: its plugins, its Portuguese texts
    # and qt.conf saying where they are.
    mkdir -p "$bin/platforms" "$bin/styles" "$bin/translations"
    cp "$prefix/plugins/platforms/qwindows.dll" "$bin/platforms/"
    cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$bin/styles/"
    cp /usr/share/qt6/translations/qtbase_pt_BR.qm "$bin/translations/"
    cp "$here/qt.conf" "$bin/"
    copy_dlls "$bin" "$bin"/*.exe "$bin"/platforms/*.dll "$bin"/styles/*.dll
    copy_licences "$stage/share/doc/orcavix"
    find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec "$triple-strip" --strip-unneeded {} +
    "$here/check-dlls.sh" "$bin"
    # Signed last: stripping would break the signature.
    local exe
    for exe in "$bin"/*.exe; do "$here/sign.sh" "$exe"; done
}

# NSIS lines installing and removing exactly the deployed files: the
# uninstaller deletes what was installed and nothing else, even when the
# folder chosen held other files.
write_file_lists() {
    local stage="$1" out="$2" d f
    {
        echo "!macro OrcavixInstallFiles"
        while read -r d; do
            echo "  SetOutPath \"\$INSTDIR${d:+\\${d//\//\\}}\""
            find "$stage/$d" -maxdepth 1 -type f -printf '%P\n' | sort | while read -r f; do
                echo "  File \"$stage/${d:+$d/}$f\""
            done
        done < <(cd "$stage" && find . -type d -printf '%P\n' | sort)
        echo "!macroend"
        echo "!macro OrcavixRemoveFiles"
        (cd "$stage" && find . -type f -printf '%P\n' | sort) | while read -r f; do
            echo "  Delete \"\$INSTDIR\\${f//\//\\}\""
        done
        (cd "$stage" && find . -mindepth 1 -type d -printf '%P\n' | sort -r) | while read -r d; do
            echo "  RMDir \"\$INSTDIR\\${d//\//\\}\""
        done
        echo "!macroend"
    } >"$out"
}

# The certificate's files named by absolute paths: makensis runs the
# signing command from another folder.
absolute_signing_paths() {
    local v
    for v in ORCAVIX_SIGN_PKCS12 ORCAVIX_SIGN_PASSWORD_FILE; do
        if [ -n "${!v:-}" ]; then
            [ -f "${!v}" ] || {
                echo "$v names no file: ${!v}" >&2
                exit 1
            }
            export "$v=$(realpath "${!v}")"
        fi
    done
}

main() {
    local start=$SECONDS
    absolute_signing_paths
    ORCAVIX_WINDOWS_JOBS="$jobs" "$here/build-deps.sh"
    find_dll_dirs
    local publisher=()
    [ -z "${ORCAVIX_PUBLISHER:-}" ] || publisher+=(-DORCAVIX_PUBLISHER="$ORCAVIX_PUBLISHER")
    [ -z "${ORCAVIX_SUPPORT_URL:-}" ] || publisher+=(-DORCAVIX_SUPPORT_URL="$ORCAVIX_SUPPORT_URL")
    log "configuring $build"
    # The Linux build's optimisation and warnings (-O2, -Wall -Wextra); the
    # installed copies are stripped.
    cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" \
        -DORCAVIX_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_TESTING=ON "${publisher[@]}" >/dev/null
    cmake --build "$build" -j"$jobs"
    local version
    version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
    mkdir -p "$output"
    local stage="$output/deploy"
    log "collecting the installed files in $stage"
    deploy "$stage"
    write_file_lists "$stage" "$build/generated/installer-files.nsh"
    local setup="$output/Orcavix-$version-setup.exe" sign=()
    [ -z "${ORCAVIX_SIGN_PKCS12:-}" ] || sign=(-DSIGN="$here/sign.sh")
    log "making $(basename "$setup")${sign:+, signed}"
    makensis -V2 -INPUTCHARSET UTF8 \
        -DGENERATED="$build/generated" \
        -DOUTFILE="$setup" \
        "${sign[@]}" \
        "$here/installer.nsi"
    log "done in $((SECONDS - start)) s: $setup ($(du -h "$setup" | cut -f1))"
}

main "$@"
