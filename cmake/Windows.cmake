# Windows only: each program gets the icon and a version resource, compiled
# by windres. orcavix_windows_program(<target> <description>) does nothing
# elsewhere.
if(NOT WIN32)
  function(orcavix_windows_program)
  endfunction()
  return()
endif()

enable_language(RC)

# Who publishes the program and where a user learns about it, shown in each
# file's properties and in the installed programs' list ("Programas e
# Recursos"): by default the maintainer's name, and the home page or else the
# maintainer's address. A publisher sets both for its release, e.g.
# -DORCAVIX_PUBLISHER="Empresa Ltda" -DORCAVIX_SUPPORT_URL=https://...
string(REGEX REPLACE " *<.*" "" _orcavix_maintainer_name "${ORCAVIX_MAINTAINER}")
set(ORCAVIX_PUBLISHER "${_orcavix_maintainer_name}" CACHE STRING
    "Publisher named in the Windows programs and installer")
if(ORCAVIX_HOMEPAGE_URL)
  set(_orcavix_support_url "${ORCAVIX_HOMEPAGE_URL}")
elseif(ORCAVIX_MAINTAINER MATCHES "<([^>]+)>")
  set(_orcavix_support_url "mailto:${CMAKE_MATCH_1}")
else()
  set(_orcavix_support_url "")
endif()
set(ORCAVIX_SUPPORT_URL "${_orcavix_support_url}" CACHE STRING
    "Link shown for Orcavix in Windows' list of installed programs")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE ORCAVIX_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)

# The icon file, made from the PNG sizes of dist/icons (the 256 one kept as
# PNG inside, as Windows expects); remade when a PNG changes.
find_program(ORCAVIX_ICOTOOL icotool REQUIRED)
set(ORCAVIX_WINDOWS_ICON ${PROJECT_BINARY_DIR}/generated/orcavix.ico)
set(_orcavix_icon_args)
set(_orcavix_icon_pngs)
foreach(size 16 24 32 48 64 128 256)
  set(png ${PROJECT_SOURCE_DIR}/dist/icons/hicolor/${size}x${size}/apps/orcavix.png)
  list(APPEND _orcavix_icon_pngs ${png})
  if(size EQUAL 256)
    list(APPEND _orcavix_icon_args --raw=${png})
  else()
    list(APPEND _orcavix_icon_args ${png})
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_orcavix_icon_pngs})
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
# Kept when it is up to date, so that a new configure relinks nothing.
set(_orcavix_icon_stale FALSE)
foreach(png ${_orcavix_icon_pngs})
  if(NOT EXISTS ${ORCAVIX_WINDOWS_ICON} OR ${png} IS_NEWER_THAN ${ORCAVIX_WINDOWS_ICON})
    set(_orcavix_icon_stale TRUE)
  endif()
endforeach()
if(_orcavix_icon_stale)
  execute_process(
    COMMAND ${ORCAVIX_ICOTOOL} --create --output=${ORCAVIX_WINDOWS_ICON} ${_orcavix_icon_args}
    COMMAND_ERROR_IS_FATAL ANY)
endif()

# What the installer script (scripts/windows/installer.nsi) takes from here.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/installer.nsh CONTENT [[
!define ORCAVIX_VERSION "@PROJECT_VERSION@"
!define ORCAVIX_VERSION_QUAD "@PROJECT_VERSION_MAJOR@.@PROJECT_VERSION_MINOR@.@PROJECT_VERSION_PATCH@.0"
!define ORCAVIX_APP_ID "@ORCAVIX_APP_ID@"
!define ORCAVIX_PUBLISHER "@ORCAVIX_PUBLISHER@"
!define ORCAVIX_COPYRIGHT "@ORCAVIX_COPYRIGHT@"
!define ORCAVIX_SUPPORT_URL "@ORCAVIX_SUPPORT_URL@"
!define ORCAVIX_ICON "@ORCAVIX_WINDOWS_ICON@"
]] @ONLY)

function(orcavix_windows_program target description)
  set(ORCAVIX_PROGRAM_NAME ${target})
  set(ORCAVIX_PROGRAM_DESCRIPTION ${description})
  set(ORCAVIX_VERSION_QUAD
      "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  # A console program (orcavix-tool) reads its arguments and names files in
  # UTF-8, as it does elsewhere; the windowed program goes through Qt's wide
  # calls and keeps the system's code page.
  get_target_property(windowed ${target} WIN32_EXECUTABLE)
  if(windowed)
    set(ORCAVIX_MANIFEST_CODE_PAGE "")
  else()
    set(ORCAVIX_MANIFEST_CODE_PAGE "\n      <activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>")
  endif()
  set(ORCAVIX_MANIFEST ${PROJECT_BINARY_DIR}/generated/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/dist/windows/program.manifest.in ${ORCAVIX_MANIFEST} @ONLY)
  set(rc ${PROJECT_BINARY_DIR}/generated/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/dist/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS
                                               "${ORCAVIX_WINDOWS_ICON};${ORCAVIX_MANIFEST}")
endfunction()
