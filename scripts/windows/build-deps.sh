#!/usr/bin/env bash
# Builds the Windows (x86_64, MinGW-w64) libraries Orcavix links against,
# from Debian's own sources: Qt's base module, libxml2, ICU, and zlib with its
# minizip and libxlsxwriter (the workbooks). They go into a cache folder
# outside the repository and are built only once: a stamp file written at the
# end of each part marks it complete, and a later run that finds it rebuilds
# nothing. The parts are stamped apart (Qt with libxml2, ICU, the zip
# libraries), so adding or changing one does not rebuild the others.
#
#   ORCAVIX_WINDOWS_CACHE  the cache folder (default ~/.cache/orcavix-windows)
#   ORCAVIX_JOBS           parallel compile jobs (default: all cores;
#                          ORCAVIX_WINDOWS_JOBS is still read)
#   ORCAVIX_WINDOWS_KEEP_WORK=1 keeps sources and build trees after success
#
# Layout of the cache:
#   prefix/      the libraries for Windows (bin/*.dll, lib/..., plugins/)
#   work/        sources and build trees while building (removed afterwards)
#   stamp        Qt and libxml2: what was built, from which Debian sources
#   stamp-icu    the same for ICU
#   stamp-zip    the same for zlib, minizip and libxlsxwriter
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
cache="${ORCAVIX_WINDOWS_CACHE:-$HOME/.cache/orcavix-windows}"
prefix="$cache/prefix"
work="$cache/work"
stamp="$cache/stamp"
jobs="${ORCAVIX_JOBS:-${ORCAVIX_WINDOWS_JOBS:-$(nproc)}}"
toolchain="$here/toolchain.cmake"

qt_version=6.4.2
libxml2_version=2.9.14
# Bump when the build options change, so old caches are rebuilt.
recipe=1
stamp_head="orcavix-windows-deps recipe=$recipe qtbase=$qt_version libxml2=$libxml2_version"
icu_version=72.1
icu_major=${icu_version%%.*}
icu_recipe=1
icu_stamp="$cache/stamp-icu"
icu_stamp_head="orcavix-windows-icu recipe=$icu_recipe icu=$icu_version"
zlib_version=1.2.13
xlsxwriter_version=1.1.4
zip_recipe=1
zip_stamp="$cache/stamp-zip"
zip_stamp_head="orcavix-windows-zip recipe=$zip_recipe zlib=$zlib_version libxlsxwriter=$xlsxwriter_version"

packages=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 g++ make
    cmake ninja-build perl python3 dpkg-dev autoconf automake libtool
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    wine wine64 nsis xvfb xauth icoutils
    # Their licence texts, which build.sh packs.
    libxml2 zlib1g libminizip1 libxlsxwriter-dev
)

log() { printf '[build-deps] %s\n' "$*"; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

has_deb_src() {
    grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list && return 0
    grep -Eqs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources && return 0
    return 1
}

# Writes deb-src entries mirroring the machine's own entries for this
# release (same addresses, suites and components), so that apt-get source
# reaches the very sources of the installed packages.
add_deb_src() {
    local codename out
    # shellcheck source=/dev/null
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    out="$(mktemp)"
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # deb822 stanzas: keep those of type deb whose suites belong to
        # this release; continuation lines (leading blank) stay as they are.
        awk -v rel="$codename" '
            function flush() {
                if (n > 0 && isdeb && ours) {
                    for (i = 1; i <= n; i++) print lines[i]
                    print ""
                }
                n = 0; isdeb = 0; ours = 0
            }
            /^[[:space:]]*$/ { flush(); next }
            /^#/ { next }
            /^Types:/ {
                if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) isdeb = 1
                lines[++n] = "Types: deb-src"; next
            }
            /^Suites:/ {
                for (i = 2; i <= NF; i++)
                    if ($i == rel || index($i, rel "-") == 1) ours = 1
            }
            { lines[++n] = $0 }
            END { flush() }
        ' "$f" >>"$out"
    done
    if [ -f /etc/apt/sources.list ]; then
        # One-line form: deb [options] URI suite components...
        awk -v rel="$codename" '
            $1 == "deb" {
                suite = 3
                if ($2 ~ /^\[/)
                    for (i = 2; i <= NF; i++) if ($i ~ /\]$/) { suite = i + 2; break }
                if ($suite == rel || index($suite, rel "-") == 1) { $1 = "deb-src"; print }
            }
        ' /etc/apt/sources.list >"$out.list"
    fi
    if [ ! -s "$out" ] && [ ! -s "$out.list" ]; then
        rm -f "$out" "$out.list"
        echo "No apt source entry for '$codename' found to make a deb-src entry from." >&2
        exit 1
    fi
    if [ -s "$out" ]; then
        log "adding /etc/apt/sources.list.d/orcavix-deb-src.sources"
        as_root install -m 0644 "$out" /etc/apt/sources.list.d/orcavix-deb-src.sources
    fi
    if [ -s "$out.list" ]; then
        log "adding /etc/apt/sources.list.d/orcavix-deb-src.list"
        as_root install -m 0644 "$out.list" /etc/apt/sources.list.d/orcavix-deb-src.list
    fi
    rm -f "$out" "$out.list"
}

# Fetches the Debian sources of packages given as name=version pairs, unless
# all of them are unpacked already.
fetch_sources() {
    mkdir -p "$work/src"
    local p missing=()
    for p in "$@"; do
        source_dir "${p%%=*}" "${p#*=}" >/dev/null 2>&1 || missing+=("${p%%=*}")
    done
    [ ${#missing[@]} -eq 0 ] && return
    if ! has_deb_src; then add_deb_src; fi
    as_root apt-get update -qq
    log "fetching Debian sources of ${missing[*]}"
    (cd "$work/src" && apt-get source -qq "${missing[@]}")
}

# The unpacked source tree of package $1 at upstream version $2.
source_dir() {
    local d
    for d in "$work/src/$1-$2"*/; do
        if [ -d "$d" ]; then
            echo "${d%/}"
            return 0
        fi
    done
    echo "No Debian source of $1 $2 in $work/src (is the release's version another?)." >&2
    return 1
}

# Debian version (with revision) of an unpacked source tree.
debian_version() {
    dpkg-parsechangelog -l "$1/debian/changelog" -S Version
}

# Options every cross build shares.
cross_cmake_args=(
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DORCAVIX_WINDOWS_PREFIX="$prefix"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_INSTALL_MESSAGE=NEVER
    -DBUILD_SHARED_LIBS=ON
)

# cmake_build SOURCE BUILD [OPTIONS...]: a CMake project cross-built with the
# options above and installed into the prefix.
cmake_build() {
    cmake -S "$1" -B "$2" "${cross_cmake_args[@]}" "${@:3}"
    cmake --build "$2" -j"$jobs"
    cmake --install "$2"
}

build_libxml2() {
    local src="$1" build="$work/build-libxml2"
    log "building libxml2 from $(basename "$src")"
    cmake_build "$src" "$build" \
        -DLIBXML2_WITH_ICONV=OFF \
        -DLIBXML2_WITH_ICU=OFF \
        -DLIBXML2_WITH_LZMA=OFF \
        -DLIBXML2_WITH_ZLIB=OFF \
        -DLIBXML2_WITH_PYTHON=OFF \
        -DLIBXML2_WITH_HTTP=OFF \
        -DLIBXML2_WITH_FTP=OFF \
        -DLIBXML2_WITH_MODULES=OFF \
        -DLIBXML2_WITH_TESTS=OFF \
        -DLIBXML2_WITH_PROGRAMS=ON
}

build_qtbase() {
    local src="$1" build="$work/build-qtbase"
    # Host CMake packages of Qt's tools (moc, rcc, uic) live in Debian's
    # multiarch folder.
    local host_cmake_dir
    host_cmake_dir="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake"
    log "building Qt from $(basename "$src")"
    # Only what the program, its tool and its tests use: Core, Gui, Widgets,
    # PrintSupport, Test and the windows platform plugin. Third-party
    # libraries come from Qt's own copies, as MinGW has none of them.
    # OpenGL stays on (dynamic): the 6.4 windows plugin needs it to compile.
    # Debian's source lacks wintab.h, hence no tablet events.
    cmake_build "$src" "$build" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
        -DQT_BUILD_EXAMPLES=OFF \
        -DQT_BUILD_TESTS=OFF \
        -DQT_BUILD_BENCHMARKS=OFF \
        -DQT_BUILD_MANUAL_TESTS=OFF \
        -DFEATURE_system_zlib=OFF \
        -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_doubleconversion=OFF \
        -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_png=OFF \
        -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_textmarkdownreader=OFF \
        -DFEATURE_sql=OFF \
        -DFEATURE_dbus=OFF \
        -DFEATURE_network=OFF \
        -DFEATURE_concurrent=OFF \
        -DFEATURE_xml=OFF \
        -DFEATURE_vulkan=OFF \
        -DFEATURE_tabletevent=OFF \
        -DFEATURE_zstd=OFF \
        -DFEATURE_icu=OFF \
        -DFEATURE_glib=OFF
}

# The ICU data items the total in words reads: the spell-out rules of
# Portuguese and what formatting them loads (the locale's number symbols and
# numbering system, plural rules, the currency names decimal symbols look up),
# each with its fallbacks up to root and the key pools they share. The whole
# data is 31 MB; these few make about 600 kB. Found by tracing which files a
# formatter opens; the total in words' test (tests/test_words.cpp), run on
# Windows, shows they are enough. A default locale other than Portuguese
# finds no data of its own and falls back to root, which changes nothing in
# the words.
icu_data_items=(
    pool.res root.res pt.res pt_BR.res
    numberingSystems.res plurals.res pluralRanges.res
    rbnf/root.res rbnf/pt.res
    curr/pool.res curr/root.res curr/pt.res curr/supplementalData.res
)

build_icu() {
    local src="$1/source" native="$work/build-icu-native" build="$work/build-icu"
    local data="$src/data/in/icudt${icu_major}l.dat"
    log "building ICU from $(basename "$1")"
    # ICU's data tools run while building its data; a cross build takes them
    # from a build of the same source for this machine. Only the libraries
    # and tools are needed from it.
    local icu_features=(--disable-tests --disable-samples --disable-extras
        --disable-icuio --disable-layoutex --disable-icu-config)
    mkdir -p "$native"
    (cd "$native" && CC=gcc CXX=g++ CFLAGS=-O2 CXXFLAGS=-O2 \
        "$src/configure" -q "${icu_features[@]}")
    make -C "$native" -s -j"$jobs"
    # Keep only the data items the program uses; the cross build packs what
    # it finds in data/in into the data library.
    local items="$work/icu-data-items.txt" trimmed="$work/icu-data"
    rm -rf "$trimmed" && mkdir -p "$trimmed"
    printf '%s\n' "${icu_data_items[@]}" >"$items"
    LD_LIBRARY_PATH="$native/lib" "$native/bin/icupkg" -x "$items" -d "$trimmed" "$data"
    LD_LIBRARY_PATH="$native/lib" "$native/bin/icupkg" -a "$items" -s "$trimmed" \
        new "$trimmed/icudt${icu_major}l.dat"
    cp "$trimmed/icudt${icu_major}l.dat" "$data"
    # Shared libraries, as Qt and libxml2 are: icuuc, icuin and icudt DLLs
    # in bin/, import libraries in lib/ (found by CMake's FindICU).
    rm -rf "$build" && mkdir -p "$build"
    (cd "$build" && CFLAGS=-O2 CXXFLAGS=-O2 "$src/configure" -q "${icu_features[@]}" \
        --host=x86_64-w64-mingw32 --with-cross-build="$native" \
        --disable-tools --enable-shared --disable-static \
        --prefix="$prefix" \
        CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix \
        AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib)
    make -C "$build" -s -j"$jobs"
    make -C "$build" -s install >/dev/null
}

# Removes what an earlier ICU build installed into the prefix.
remove_icu() {
    rm -rf "$prefix/include/unicode" "$prefix/lib/icu" "$prefix/share/icu"
    rm -f "$prefix"/bin/icu*.dll "$prefix"/lib/libicu*.a "$prefix"/lib/icu*.dll \
        "$prefix"/lib/pkgconfig/icu-*.pc
}

# zlib and its minizip, which reads the workbooks' zip parts, and
# libxlsxwriter, which writes the fill-in workbook (with that same minizip,
# as Debian builds it). All three as DLLs.
build_zip_libraries() {
    local zlib_src="$1" xlsx_src="$2"
    local zbuild="$work/build-zlib" mbuild="$work/build-minizip" xbuild="$work/build-xlsxwriter"
    log "building zlib and minizip from $(basename "$zlib_src")"
    # Debian's source leaves out win32/, whose zlib1.rc zlib's CMake compiles
    # into the DLL on MinGW: a plain version resource stands in for it.
    if [ ! -f "$zlib_src/win32/zlib1.rc" ]; then
        mkdir -p "$zlib_src/win32"
        cat >"$zlib_src/win32/zlib1.rc" <<EOF
1 VERSIONINFO
FILEVERSION ${zlib_version//./,},0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileDescription", "zlib data compression library"
      VALUE "FileVersion", "$zlib_version"
      VALUE "OriginalFilename", "libzlib1.dll"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 1252
  END
END
EOF
    fi
    cmake_build "$zlib_src" "$zbuild"
    # On Windows zlib's CMake names its import library libzlib.dll.a; what
    # links with -lz (minizip, the .pc files) looks for libz.
    cp "$prefix/lib/libzlib.dll.a" "$prefix/lib/libz.dll.a"
    rm -f "$prefix/lib/libzlibstatic.a"
    rm -rf "$mbuild" && cp -r "$zlib_src/contrib/minizip" "$mbuild"
    (cd "$mbuild" && autoreconf -fi >/dev/null 2>&1 &&
        ./configure -q --host=x86_64-w64-mingw32 --prefix="$prefix" \
            --enable-shared --disable-static \
            CC=x86_64-w64-mingw32-gcc-posix \
            CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib")
    # -no-undefined, which libtool needs to make a DLL for Windows, given to
    # libtool only: configure's compiler checks would choke on it.
    make -C "$mbuild" -s -j"$jobs" LDFLAGS="-L$prefix/lib -no-undefined"
    make -C "$mbuild" -s install >/dev/null
    log "building libxlsxwriter from $(basename "$xlsx_src")"
    cmake_build "$xlsx_src" "$xbuild" -DUSE_SYSTEM_MINIZIP=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
}

# Removes what an earlier build of the zip libraries installed.
remove_zip_libraries() {
    rm -rf "$prefix/include/minizip" "$prefix/include/xlsxwriter" "$prefix/share/pkgconfig/zlib.pc"
    rm -f "$prefix"/include/zlib.h "$prefix"/include/zconf.h "$prefix"/include/xlsxwriter.h \
        "$prefix"/bin/libzlib*.dll "$prefix"/bin/libminizip*.dll "$prefix"/bin/libxlsxwriter*.dll \
        "$prefix"/lib/libz*.a "$prefix"/lib/libminizip*.a "$prefix"/lib/libminizip.la \
        "$prefix"/lib/libxlsxwriter*.a "$prefix"/lib/pkgconfig/{zlib,minizip,xlsxwriter}.pc
}

# A complete build has its stamp and the files later steps depend on.
cache_complete() {
    [ -f "$stamp" ] && [ "$(head -n1 "$stamp")" = "$stamp_head" ] &&
        [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ] &&
        [ -f "$prefix/bin/Qt6Widgets.dll" ] &&
        [ -f "$prefix/plugins/platforms/qwindows.dll" ] &&
        ls "$prefix"/bin/libxml2*.dll >/dev/null 2>&1
}

icu_complete() {
    [ -f "$icu_stamp" ] && [ "$(head -n1 "$icu_stamp")" = "$icu_stamp_head" ] &&
        [ -f "$prefix/include/unicode/rbnf.h" ] &&
        [ -f "$prefix/lib/libicuuc.dll.a" ] &&
        [ -f "$prefix/bin/icudt$icu_major.dll" ]
}

zip_complete() {
    [ -f "$zip_stamp" ] && [ "$(head -n1 "$zip_stamp")" = "$zip_stamp_head" ] &&
        [ -f "$prefix/include/minizip/unzip.h" ] &&
        [ -f "$prefix/lib/pkgconfig/xlsxwriter.pc" ] &&
        ls "$prefix"/bin/libzlib*.dll "$prefix"/bin/libminizip*.dll \
            "$prefix"/bin/libxlsxwriter*.dll >/dev/null 2>&1
}

# write_stamp FILE HEAD SOURCES START: marks a part complete, saying from
# which Debian sources and with which compiler it was built.
write_stamp() {
    {
        echo "$2"
        echo "debian: $3"
        echo "compiler: g++-mingw-w64-x86-64-posix $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
        echo "built: $(date -u +%Y-%m-%dT%H:%M:%SZ) in $((SECONDS - $4)) s"
    } >"$1.tmp"
    mv "$1.tmp" "$1"
}

main() {
    "$here/../deps.sh" "${packages[@]}"
    local start=$SECONDS
    if cache_complete; then
        log "reusing Qt and libxml2 in $cache ($(sed -n 2p "$stamp"))"
    else
        rm -rf "$prefix" "$stamp" "$icu_stamp" "$zip_stamp"
        fetch_sources "qt6-base=$qt_version" "libxml2=$libxml2_version"
        local qt_src xml_src
        qt_src="$(source_dir qt6-base "$qt_version")"
        xml_src="$(source_dir libxml2 "$libxml2_version")"
        build_libxml2 "$xml_src"
        build_qtbase "$qt_src"
        write_stamp "$stamp" "$stamp_head" \
            "qt6-base $(debian_version "$qt_src"), libxml2 $(debian_version "$xml_src")" "$start"
    fi
    if icu_complete; then
        log "reusing ICU in $cache ($(sed -n 2p "$icu_stamp"))"
    else
        local icu_start=$SECONDS icu_src
        rm -f "$icu_stamp"
        remove_icu
        fetch_sources "icu=$icu_version"
        icu_src="$(source_dir icu "$icu_version")"
        build_icu "$icu_src"
        write_stamp "$icu_stamp" "$icu_stamp_head" "icu $(debian_version "$icu_src")" "$icu_start"
    fi
    if zip_complete; then
        log "reusing zlib, minizip and libxlsxwriter in $cache ($(sed -n 2p "$zip_stamp"))"
    else
        local zip_start=$SECONDS zlib_src xlsx_src
        rm -f "$zip_stamp"
        remove_zip_libraries
        fetch_sources "zlib=$zlib_version" "libxlsxwriter=$xlsxwriter_version"
        zlib_src="$(source_dir zlib "$zlib_version")"
        xlsx_src="$(source_dir libxlsxwriter "$xlsxwriter_version")"
        build_zip_libraries "$zlib_src" "$xlsx_src"
        write_stamp "$zip_stamp" "$zip_stamp_head" \
            "zlib $(debian_version "$zlib_src"), libxlsxwriter $(debian_version "$xlsx_src")" "$zip_start"
    fi
    if [ "${ORCAVIX_WINDOWS_KEEP_WORK:-0}" != 1 ]; then rm -rf "$work"; fi
    log "ready in $((SECONDS - start)) s: $cache"
}

main "$@"
