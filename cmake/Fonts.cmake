# The editor's typefaces, embedded at build time and never kept in the repository: Inter and
# Roboto from Debian's packages (fonts-inter, fonts-roboto-unhinted), Big Shoulders Display Bold
# from the @fontsource package on the npm registry. The configure step downloads that one
# tarball over HTTPS, checks it against its published SHA-512 and unpacks it into a cache folder
# outside the build tree (so a new build folder does not fetch it again). Each face's licence
# text is embedded beside it.
set(KM_INTER_DIR /usr/share/fonts/opentype/inter CACHE PATH "Folder of Inter's OpenType files")
set(KM_ROBOTO_FILE /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf
    CACHE FILEPATH "Roboto Regular (TrueType)")
set(KM_FONTSOURCE_VERSION 5.3.0)
# The registry's own integrity value for that version (dist.integrity, as hex).
set(KM_FONTSOURCE_SHA512
    778f9372cabf59fa0a7aa59f07ac0575e343b126189e29496d234da5fe70e773255ab18701cf58be40230ba89de8f8050e219a14ab177cfd1114042da6dd1ba2)
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(km_cache_home "$ENV{XDG_CACHE_HOME}")
else()
  set(km_cache_home "$ENV{HOME}/.cache")
endif()
set(KM_FONTSOURCE_DIR "${km_cache_home}/kestomar/fontsource-big-shoulders-display-${KM_FONTSOURCE_VERSION}"
    CACHE PATH "Where the package @fontsource/big-shoulders-display is unpacked")

set(km_display_font ${KM_FONTSOURCE_DIR}/package/files/big-shoulders-display-latin-700-normal.woff)
if(NOT EXISTS ${km_display_font})
  set(km_font_url
      https://registry.npmjs.org/@fontsource/big-shoulders-display/-/big-shoulders-display-${KM_FONTSOURCE_VERSION}.tgz)
  set(km_font_tarball ${KM_FONTSOURCE_DIR}/big-shoulders-display-${KM_FONTSOURCE_VERSION}.tgz)
  file(MAKE_DIRECTORY ${KM_FONTSOURCE_DIR})
  message(STATUS "Fetching ${km_font_url}")
  # Downloaded under a temporary name: only a whole file with the right hash is kept.
  file(DOWNLOAD ${km_font_url} ${km_font_tarball}.part TLS_VERIFY ON STATUS km_font_status)
  list(GET km_font_status 0 km_font_code)
  if(km_font_code EQUAL 0)
    file(SHA512 ${km_font_tarball}.part km_font_hash)
  endif()
  if(NOT km_font_code EQUAL 0 OR NOT km_font_hash STREQUAL KM_FONTSOURCE_SHA512)
    file(REMOVE ${km_font_tarball}.part)
    if(km_font_code EQUAL 0)
      set(km_font_status "the download's SHA-512 is not the published one")
    endif()
    message(FATAL_ERROR "Could not fetch the display face from ${km_font_url}: ${km_font_status}")
  endif()
  file(RENAME ${km_font_tarball}.part ${km_font_tarball})
  file(ARCHIVE_EXTRACT INPUT ${km_font_tarball} DESTINATION ${KM_FONTSOURCE_DIR})
  if(NOT EXISTS ${km_display_font})
    message(FATAL_ERROR "${km_display_font} is not in ${km_font_tarball}")
  endif()
endif()

set(km_font_files
  ${km_display_font} fontBigShouldersDisplayBold
  ${KM_INTER_DIR}/Inter-Regular.otf fontInterRegular
  ${KM_INTER_DIR}/Inter-Medium.otf fontInterMedium
  ${KM_INTER_DIR}/Inter-SemiBold.otf fontInterSemiBold
  ${KM_ROBOTO_FILE} fontRobotoRegular
  ${KM_FONTSOURCE_DIR}/package/LICENSE licenceBigShouldersDisplay
  /usr/share/doc/fonts-inter/copyright licenceInter
  /usr/share/doc/fonts-roboto-unhinted/copyright licenceRoboto)
add_library(km_embedded_fonts INTERFACE)
while(km_font_files)
  list(POP_FRONT km_font_files file symbol)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing (run scripts/deps)")
  endif()
  km_embed(km_embedded_${symbol} ${file} ${symbol})
  target_link_libraries(km_embedded_fonts INTERFACE km_embedded_${symbol})
endwhile()
