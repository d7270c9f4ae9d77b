# The plug-in layer: the plug-in base and the host driver (km_platform_plugin), the generic LV2
# wrapper (km_platform_lv2), and km_add_lv2_bundle(), which makes a plug-in class into an LV2
# bundle in the build tree.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KM_LV2 REQUIRED IMPORTED_TARGET lv2)

file(GLOB KM_PLATFORM_PLUGIN_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/platform/plugin/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/host/*.cpp)
# The computer's audio and MIDI devices are the standalone program's alone (km_platform_devices).
set(KM_PLATFORM_DEVICE_SOURCES
  ${CMAKE_SOURCE_DIR}/src/platform/host/audio_device.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/host/jack_probe.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/host/midi_ports.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/host/rtaudio_backend.cpp)
list(REMOVE_ITEM KM_PLATFORM_PLUGIN_SOURCES ${KM_PLATFORM_DEVICE_SOURCES})
add_library(km_platform_plugin STATIC)
km_batches(km_platform_plugin ${KM_PLATFORM_PLUGIN_SOURCES})
target_include_directories(km_platform_plugin PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(km_platform_plugin PRIVATE ${KM_WARNINGS})
target_link_libraries(km_platform_plugin PUBLIC Threads::Threads)

file(GLOB KM_PLATFORM_LV2_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/lv2/*.cpp)
add_library(km_platform_lv2 STATIC)
km_batches(km_platform_lv2 ${KM_PLATFORM_LV2_SOURCES})
target_compile_options(km_platform_lv2 PRIVATE ${KM_WARNINGS})
# km_core only for platform/os (files written whole).
target_link_libraries(km_platform_lv2 PUBLIC km_platform_plugin PkgConfig::KM_LV2 km_core)

if(KM_BUILD_APP)
  pkg_check_modules(KM_RTAUDIO REQUIRED IMPORTED_TARGET rtaudio)
  pkg_check_modules(KM_RTMIDI REQUIRED IMPORTED_TARGET rtmidi)
  pkg_check_modules(KM_ALSA REQUIRED IMPORTED_TARGET alsa)
  # libjack itself only to ask whether a JACK server runs (jack_probe.cpp).
  pkg_check_modules(KM_JACK REQUIRED IMPORTED_TARGET jack)
  add_library(km_platform_devices STATIC)
  km_batches(km_platform_devices ${KM_PLATFORM_DEVICE_SOURCES})
  target_compile_options(km_platform_devices PRIVATE ${KM_WARNINGS})
  target_link_libraries(km_platform_devices PUBLIC km_platform_plugin
    PRIVATE PkgConfig::KM_RTAUDIO PkgConfig::KM_RTMIDI PkgConfig::KM_ALSA PkgConfig::KM_JACK)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/EditorPlatform.cmake)

if(NOT KM_LV2_INSTALL_DIR)
  set(KM_LV2_INSTALL_DIR "$ENV{HOME}/.lv2" CACHE PATH "Folder the LV2 bundles are installed into")
endif()

# km_add_lv2_bundle(<target> BUNDLE <name>.lv2 CLASS <plug-in class> HEADER <header>
#                   [EDITOR <builder function> EDITOR_HEADER <header>] [SOURCES ...] [LIBRARIES ...])
# Builds <target> as the bundle's shared object in ${CMAKE_BINARY_DIR}/lv2/<name>.lv2 and writes
# manifest.ttl and <target>.ttl beside it from the class's configuration record (through
# tools/lv2_turtle). With EDITOR the module also holds the plug-in's X11 editor, made by
# `void <builder>(platform::Plugin&, platform::EditorWindow&)` (needs KM_BUILD_UI). The target
# <target>_install copies the bundle into KM_LV2_INSTALL_DIR (~/.lv2 unless set).
function(km_add_lv2_bundle target)
  cmake_parse_arguments(ARG "" "BUNDLE;CLASS;HEADER;EDITOR;EDITOR_HEADER" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT ARG_BUNDLE OR NOT ARG_CLASS OR NOT ARG_HEADER)
    message(FATAL_ERROR "km_add_lv2_bundle(${target}): BUNDLE, CLASS and HEADER are needed")
  endif()
  set(entry ${CMAKE_CURRENT_BINARY_DIR}/${target}_lv2_entry.cpp)
  if(ARG_EDITOR AND TARGET km_platform_lv2ui)
    file(GENERATE OUTPUT ${entry} CONTENT
"// Made by km_add_lv2_bundle.
#include \"${ARG_HEADER}\"
#include \"${ARG_EDITOR_HEADER}\"
#include \"platform/lv2ui/lv2ui_entry.h\"

KM_LV2_PLUGIN_WITH_EDITOR(${ARG_CLASS}, ${ARG_EDITOR})
")
    list(APPEND ARG_LIBRARIES km_platform_lv2ui)
  else()
    file(GENERATE OUTPUT ${entry} CONTENT
"// Made by km_add_lv2_bundle.
#include \"${ARG_HEADER}\"
#include \"platform/lv2/lv2_entry.h\"

KM_LV2_PLUGIN(${ARG_CLASS})
")
  endif()
  set(bundle_dir ${CMAKE_BINARY_DIR}/lv2/${ARG_BUNDLE})
  add_library(${target} MODULE ${entry} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${KM_WARNINGS})
  target_link_libraries(${target} PRIVATE km_platform_lv2 ${ARG_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${bundle_dir}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # Only lv2_descriptor and the Turtle writer leave the module.
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:km_lv2_turtle> $<TARGET_FILE:${target}> ${bundle_dir}
    COMMENT "Describing ${ARG_BUNDLE}"
    VERBATIM)
  add_dependencies(${target} km_lv2_turtle)
  add_custom_target(${target}_install
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KM_LV2_INSTALL_DIR}/${ARG_BUNDLE}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${bundle_dir} ${KM_LV2_INSTALL_DIR}/${ARG_BUNDLE}
    COMMAND ${CMAKE_COMMAND} -E echo "Installed ${ARG_BUNDLE} into ${KM_LV2_INSTALL_DIR}"
    DEPENDS ${target}
    VERBATIM)
  set_property(TARGET ${target} PROPERTY KM_LV2_BUNDLE_DIR ${bundle_dir})
endfunction()
