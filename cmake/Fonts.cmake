# The editor's typefaces, embedded at build time and never kept in the repository: Inter and
# Roboto from Debian's packages (fonts-inter, fonts-roboto-unhinted), Big Shoulders Display Bold
# from the @fontsource package on the npm registry, fetched by FetchDisplayFace.cmake into a cache
# folder outside the build tree (so a new build folder does not fetch it again). Each face's licence
# text is embedded beside it.
set(KM_INTER_DIR /usr/share/fonts/opentype/inter CACHE PATH "Folder of Inter's OpenType files")
set(KM_ROBOTO_FILE /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf
    CACHE FILEPATH "Roboto Regular (TrueType)")
include(${CMAKE_CURRENT_LIST_DIR}/FetchDisplayFace.cmake)
set(km_display_font ${km_fontsource_package}/${km_display_face_file})

set(km_font_files
  ${km_display_font} fontBigShouldersDisplayBold
  ${KM_INTER_DIR}/Inter-Regular.otf fontInterRegular
  ${KM_INTER_DIR}/Inter-Medium.otf fontInterMedium
  ${KM_INTER_DIR}/Inter-SemiBold.otf fontInterSemiBold
  ${KM_ROBOTO_FILE} fontRobotoRegular
  ${km_fontsource_package}/LICENSE licenceBigShouldersDisplay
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
