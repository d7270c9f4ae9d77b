# Fetches the display face's npm tarball into KM_FONTSOURCE_DIR and unpacks it there, unless an
# unpacked copy is already in place. Included by Fonts.cmake and runnable alone:
#   cmake [-DKM_FONTSOURCE_DIR=<folder>] [-DKM_FONTSOURCE_URL=<url>] -P cmake/FetchDisplayFace.cmake
# Configures started at once (scripts/test starts three) take turns under a lock on the folder,
# each downloads to a name of its own, and only a whole file with the published hash is kept.
# Sets km_fontsource_package to the unpacked package folder.
set(KM_FONTSOURCE_VERSION 5.3.0)
# The registry's own integrity value for that version (dist.integrity, as hex).
set(KM_FONTSOURCE_SHA512
    778f9372cabf59fa0a7aa59f07ac0575e343b126189e29496d234da5fe70e773255ab18701cf58be40230ba89de8f8050e219a14ab177cfd1114042da6dd1ba2)
if(NOT KM_FONTSOURCE_URL)
  set(KM_FONTSOURCE_URL
      https://registry.npmjs.org/@fontsource/big-shoulders-display/-/big-shoulders-display-${KM_FONTSOURCE_VERSION}.tgz)
endif()
set(km_display_face_file files/big-shoulders-display-latin-700-normal.woff)
set(km_font_lock "")

# By default a cache folder of the user's; an unpacked copy made by hand (offline, or behind a
# proxy) can be named in the environment too.
if(NOT KM_FONTSOURCE_DIR)
  if(DEFINED ENV{KM_FONTSOURCE_DIR} AND NOT "$ENV{KM_FONTSOURCE_DIR}" STREQUAL "")
    set(km_fontsource_default "$ENV{KM_FONTSOURCE_DIR}")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(km_fontsource_default "$ENV{XDG_CACHE_HOME}/kestomar/fontsource-big-shoulders-display-${KM_FONTSOURCE_VERSION}")
  else()
    set(km_fontsource_default "$ENV{HOME}/.cache/kestomar/fontsource-big-shoulders-display-${KM_FONTSOURCE_VERSION}")
  endif()
  if(CMAKE_SCRIPT_MODE_FILE)
    set(KM_FONTSOURCE_DIR "${km_fontsource_default}")
  else()
    set(KM_FONTSOURCE_DIR "${km_fontsource_default}"
        CACHE PATH "Where the package @fontsource/big-shoulders-display is unpacked")
  endif()
endif()

# KM_FONTSOURCE_DIR may name the folder that holds "package" or the unpacked "package" itself.
function(km_find_fontsource_package out)
  if(EXISTS ${KM_FONTSOURCE_DIR}/package/${km_display_face_file})
    set(${out} ${KM_FONTSOURCE_DIR}/package PARENT_SCOPE)
  elseif(EXISTS ${KM_FONTSOURCE_DIR}/${km_display_face_file})
    set(${out} ${KM_FONTSOURCE_DIR} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(km_fontsource_failed reason)
  message(FATAL_ERROR
    "Could not fetch the display face (Big Shoulders Display, the one download the build needs "
    "besides Debian's packages) from\n  ${KM_FONTSOURCE_URL}\n${reason}\n"
    "Two ways round it:\n"
    "  - fetch that file another way (a browser, `npm pack @fontsource/big-shoulders-display@${KM_FONTSOURCE_VERSION}`), "
    "unpack it (tar xzf) and point KM_FONTSOURCE_DIR at the folder that holds its \"package\" "
    "folder: as an environment variable for scripts/run and scripts/test, or cmake -DKM_FONTSOURCE_DIR=...;\n"
    "  - behind a proxy that inspects HTTPS, add its certificate authority to the system's trust "
    "store (copy it to /usr/local/share/ca-certificates/ and run update-ca-certificates).")
endfunction()

km_find_fontsource_package(km_fontsource_package)
if(NOT km_fontsource_package)
  file(MAKE_DIRECTORY ${KM_FONTSOURCE_DIR})
  file(LOCK ${KM_FONTSOURCE_DIR} DIRECTORY GUARD PROCESS TIMEOUT 900 RESULT_VARIABLE km_font_lock)
  if(NOT km_font_lock EQUAL 0)
    km_fontsource_failed("The folder ${KM_FONTSOURCE_DIR} could not be locked: ${km_font_lock}.")
  endif()
  # Another configure may have fetched it while this one waited for the lock.
  km_find_fontsource_package(km_fontsource_package)
endif()
if(NOT km_fontsource_package)
  string(RANDOM LENGTH 10 km_font_tag)
  set(km_font_part ${KM_FONTSOURCE_DIR}/download-${km_font_tag}.part)
  set(km_font_unpack ${KM_FONTSOURCE_DIR}/unpack-${km_font_tag})
  message(STATUS "Fetching ${KM_FONTSOURCE_URL}")
  file(DOWNLOAD ${KM_FONTSOURCE_URL} ${km_font_part} TLS_VERIFY ON STATUS km_font_status)
  list(GET km_font_status 0 km_font_code)
  list(GET km_font_status 1 km_font_words)
  if(NOT km_font_code EQUAL 0)
    file(REMOVE ${km_font_part})
    km_fontsource_failed("The download failed: ${km_font_words} (error ${km_font_code}).")
  endif()
  file(SHA512 ${km_font_part} km_font_hash)
  if(NOT km_font_hash STREQUAL KM_FONTSOURCE_SHA512)
    file(REMOVE ${km_font_part})
    km_fontsource_failed("The file arrived whole but its SHA-512 is not the registry's published one "
                         "(a proxy's page in its place, or another file).")
  endif()
  # Unpacked beside the folder and moved in whole, so a reader never sees half a package.
  file(ARCHIVE_EXTRACT INPUT ${km_font_part} DESTINATION ${km_font_unpack})
  file(REMOVE_RECURSE ${KM_FONTSOURCE_DIR}/package)
  file(RENAME ${km_font_unpack}/package ${KM_FONTSOURCE_DIR}/package)
  file(RENAME ${km_font_part} ${KM_FONTSOURCE_DIR}/big-shoulders-display-${KM_FONTSOURCE_VERSION}.tgz)
  file(REMOVE_RECURSE ${km_font_unpack})
  km_find_fontsource_package(km_fontsource_package)
  if(NOT km_fontsource_package)
    km_fontsource_failed("The tarball holds no package/${km_display_face_file}.")
  endif()
endif()
if(km_font_lock EQUAL 0)
  file(LOCK ${KM_FONTSOURCE_DIR} DIRECTORY RELEASE)
endif()
