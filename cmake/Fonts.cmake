# The editor's typefaces, embedded at build time and never kept in the repository: Inter and
# Roboto from Debian's packages (fonts-inter, fonts-roboto-unhinted), Big Shoulders Display Bold
# from npm's @fontsource package, which the configure step unpacks into a cache folder outside
# the build tree (so a new build folder does not fetch it again). Each face's licence text is
# embedded beside it.
set(KM_INTER_DIR /usr/share/fonts/opentype/inter CACHE PATH "Folder of Inter's OpenType files")
set(KM_ROBOTO_FILE /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf
    CACHE FILEPATH "Roboto Regular (TrueType)")
set(KM_FONTSOURCE_VERSION 5.3.0)
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(km_cache_home "$ENV{XDG_CACHE_HOME}")
else()
  set(km_cache_home "$ENV{HOME}/.cache")
endif()
set(KM_NPM_FONT_DIR "${km_cache_home}/kestomar/fontsource-big-shoulders-display-${KM_FONTSOURCE_VERSION}"
    CACHE PATH "Where the npm package @fontsource/big-shoulders-display is unpacked")

set(km_display_font ${KM_NPM_FONT_DIR}/package/files/big-shoulders-display-latin-700-normal.woff)
if(NOT EXISTS ${km_display_font})
  find_program(KM_NPM npm)
  if(NOT KM_NPM)
    message(FATAL_ERROR "npm is needed once to fetch @fontsource/big-shoulders-display (run scripts/deps)")
  endif()
  file(MAKE_DIRECTORY ${KM_NPM_FONT_DIR})
  message(STATUS "Fetching @fontsource/big-shoulders-display@${KM_FONTSOURCE_VERSION} into ${KM_NPM_FONT_DIR}")
  execute_process(
    COMMAND ${KM_NPM} pack @fontsource/big-shoulders-display@${KM_FONTSOURCE_VERSION} --pack-destination ${KM_NPM_FONT_DIR}
    WORKING_DIRECTORY ${KM_NPM_FONT_DIR}
    RESULT_VARIABLE km_npm_result OUTPUT_QUIET ERROR_VARIABLE km_npm_error)
  file(GLOB km_font_tarball ${KM_NPM_FONT_DIR}/*.tgz)
  if(NOT km_npm_result EQUAL 0 OR NOT km_font_tarball)
    message(FATAL_ERROR "npm pack @fontsource/big-shoulders-display failed: ${km_npm_error}")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${km_font_tarball} DESTINATION ${KM_NPM_FONT_DIR})
  if(NOT EXISTS ${km_display_font})
    message(FATAL_ERROR "${km_display_font} is not in the npm package")
  endif()
endif()

set(km_font_files
  ${km_display_font} fontBigShouldersDisplayBold
  ${KM_INTER_DIR}/Inter-Regular.otf fontInterRegular
  ${KM_INTER_DIR}/Inter-Medium.otf fontInterMedium
  ${KM_INTER_DIR}/Inter-SemiBold.otf fontInterSemiBold
  ${KM_ROBOTO_FILE} fontRobotoRegular
  ${KM_NPM_FONT_DIR}/package/LICENSE licenceBigShouldersDisplay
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
