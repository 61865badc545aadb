# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers. The
# -posix variants are used because Qt and our code need std::thread and
# std::mutex, which the -win32 thread model lacks in GCC 12.
#
# Libraries, headers and CMake packages are looked up only in the MinGW
# sysroot and in the prefix where scripts/windows/build-deps.sh installs the
# libraries for Windows, never in the host's /usr: find_package(Qt6) reads
# the prefix's CMake packages, FindLibXml2, FindICU and the minizip lookup its
# include/ and lib/ (import libraries such as libicuuc.dll.a), pkg-config its
# .pc files.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_orcavix_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_orcavix_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_orcavix_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_orcavix_triple}-windres)

# The prefix can be given with -DORCAVIX_WINDOWS_PREFIX=...; otherwise it is
# the one build-deps.sh uses by default.
if(NOT ORCAVIX_WINDOWS_PREFIX)
    if(DEFINED ENV{ORCAVIX_WINDOWS_CACHE})
        set(ORCAVIX_WINDOWS_PREFIX "$ENV{ORCAVIX_WINDOWS_CACHE}/prefix")
    else()
        set(ORCAVIX_WINDOWS_PREFIX "$ENV{HOME}/.cache/orcavix-windows/prefix")
    endif()
endif()
# try_compile projects re-read this file; pass the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORCAVIX_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_orcavix_triple} ${ORCAVIX_WINDOWS_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${ORCAVIX_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (libxlsxwriter) reads only the prefix's .pc files, never the
# host's.
set(ENV{PKG_CONFIG_LIBDIR} "${ORCAVIX_WINDOWS_PREFIX}/lib/pkgconfig:${ORCAVIX_WINDOWS_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
