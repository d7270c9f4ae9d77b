# The editor's platform: the drawing and control layer (km_platform_gfx: Cairo, FreeType,
# HarfBuzz, the embedded fonts, PNG files), the X11 window (km_platform_window) and the LV2
# editor entry (km_platform_lv2ui).
find_package(PkgConfig REQUIRED)
pkg_check_modules(KM_CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft freetype2 harfbuzz)
pkg_check_modules(KM_STB REQUIRED IMPORTED_TARGET stb)
include(${CMAKE_CURRENT_LIST_DIR}/Fonts.cmake)

file(GLOB KM_PLATFORM_GFX_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/gfx/*.cpp)
# The pixel loops that blend cached shapes into the frame are worth vectorising (integer math only).
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/gfx/cairo_graphics.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Release>:-O3>")
add_library(km_platform_gfx STATIC)
km_batches(km_platform_gfx ${KM_PLATFORM_GFX_SOURCES})
target_include_directories(km_platform_gfx PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(km_platform_gfx PRIVATE ${KM_WARNINGS})
# km_core only for platform/os (files written whole, programs started).
target_link_libraries(km_platform_gfx PUBLIC Threads::Threads km_core
                      PRIVATE PkgConfig::KM_CAIRO PkgConfig::KM_STB km_embedded_fonts)

if(KM_BUILD_UI)
  # Xext's shape extension for the corner's cover, RandR for the monitors the corner keeps within,
  # XCB with RENDER and SHAPE for the frame keeper's connection of its own.
  pkg_check_modules(KM_X11 REQUIRED IMPORTED_TARGET x11 xext xrandr cairo-xlib xcb xcb-render xcb-shape)
  file(GLOB KM_PLATFORM_WINDOW_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/window/*.cpp)
  # Xlib's macros (KeyPress, None) must not meet the window's file in a batch: it names its own
  # types of those names before it includes Xlib.
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/window/x11_drag_out.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/window/x11_corner_cover.cpp ${CMAKE_SOURCE_DIR}/src/platform/window/x11_work_area.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/window/x11_frame_keeper.cpp
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  add_library(km_platform_window STATIC)
  km_batches(km_platform_window ${KM_PLATFORM_WINDOW_SOURCES})
  target_compile_options(km_platform_window PRIVATE ${KM_WARNINGS})
  target_link_libraries(km_platform_window PUBLIC km_platform_gfx PRIVATE PkgConfig::KM_X11 PkgConfig::KM_CAIRO)

  file(GLOB KM_PLATFORM_LV2UI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/lv2ui/*.cpp)
  add_library(km_platform_lv2ui STATIC)
  km_batches(km_platform_lv2ui ${KM_PLATFORM_LV2UI_SOURCES})
  target_compile_options(km_platform_lv2ui PRIVATE ${KM_WARNINGS})
  target_link_libraries(km_platform_lv2ui PUBLIC km_platform_lv2 km_platform_window)
endif()
