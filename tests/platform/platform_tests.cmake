# The plug-in layer's tests: the test instrument as an LV2 bundle in the build tree, the
# in-process tests' links, and the checks that run Debian's LV2 tools and kmhost on the bundle.
km_add_lv2_bundle(km_test_click
  BUNDLE km_test_click.lv2
  CLASS kmtest::ClickSynth
  HEADER ${CMAKE_CURRENT_SOURCE_DIR}/platform/click_synth/click_synth.h
  EDITOR kmtest::buildClickEditor
  EDITOR_HEADER ${CMAKE_CURRENT_SOURCE_DIR}/platform/click_synth/click_editor.h
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform/click_synth/click_synth.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/platform/click_synth/click_editor.cpp)
get_target_property(KM_TEST_CLICK_BUNDLE km_test_click KM_LV2_BUNDLE_DIR)

target_link_libraries(km_tests_platform PRIVATE km_platform_lv2 km_lv2_host km_platform_gfx)
add_dependencies(km_tests_platform km_test_click kmhost)
km_test_paths(km_tests_platform
  KM_TEST_LV2_PATH ${CMAKE_BINARY_DIR}/lv2
  KM_TEST_CLICK_BUNDLE ${KM_TEST_CLICK_BUNDLE}
  KM_KMHOST_PROGRAM $<TARGET_FILE:kmhost>
  KM_ARDOUR7_POSITIONS ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2/ardour7)

# A shared object that asks to stay loaded, as the plug-in does when a close leaves a worker running.
# Its own copy of the one source it needs: km_core's batches would bring objects that pin it anyway.
add_library(km_test_kept_code MODULE ${CMAKE_CURRENT_SOURCE_DIR}/platform/os/kept_code_module.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/os/kept_code.cpp)
target_compile_options(km_test_kept_code PRIVATE ${KM_WARNINGS})
target_include_directories(km_test_kept_code PRIVATE ${CMAKE_SOURCE_DIR}/src)
add_dependencies(km_tests_platform km_test_kept_code)
km_test_paths(km_tests_platform KM_KEPT_CODE_MODULE $<TARGET_FILE:km_test_kept_code>)

# A shared object with thread-local storage and a host of its own that loads it: the leak check at
# the exit of a program that touched such storage (thread_local_module_test.cpp).
add_library(km_test_thread_local_module MODULE ${CMAKE_CURRENT_SOURCE_DIR}/platform/os/thread_local_module.cpp)
add_executable(km_test_thread_local_host ${CMAKE_CURRENT_SOURCE_DIR}/platform/os/thread_local_host.cpp)
foreach(target km_test_thread_local_module km_test_thread_local_host)
  target_compile_options(${target} PRIVATE ${KM_WARNINGS})
endforeach()
target_link_libraries(km_test_thread_local_host PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(km_tests_platform km_test_thread_local_module km_test_thread_local_host)
km_test_paths(km_tests_platform KM_THREAD_LOCAL_MODULE $<TARGET_FILE:km_test_thread_local_module>
  KM_THREAD_LOCAL_HOST $<TARGET_FILE:km_test_thread_local_host>)

# The interpreter only: FindPython3 probes every install it can find and took half the configure.
find_program(KM_PYTHON3 python3 REQUIRED)
add_test(NAME platform/lv2_bundle
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2/check_bundle.sh ${CMAKE_BINARY_DIR}/lv2 urn:kestomar:test:click)
add_test(NAME platform/kmhost
  COMMAND ${KM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2/check_kmhost.py
          $<TARGET_FILE:kmhost> ${CMAKE_BINARY_DIR}/lv2)
set_tests_properties(platform/lv2_bundle platform/kmhost PROPERTIES
  LABELS platform ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")

# jalv is not built with the sanitizers, so it cannot load the sanitizer build's bundle.
if(NOT KM_SANITIZE)
  # What a person sees of the editor in jalv.gtk3 while its corner is dragged, picture by picture.
  add_executable(km_editor_watch ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2ui/editor_watch.cpp)
  target_compile_options(km_editor_watch PRIVATE ${KM_WARNINGS})
  target_include_directories(km_editor_watch PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(km_editor_watch PRIVATE km_platform_gfx PkgConfig::KM_X11)
  add_dependencies(km_tests_platform km_editor_watch)
  add_test(NAME platform/jalv
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2/check_jalv.sh ${CMAKE_BINARY_DIR}/lv2 urn:kestomar:test:click
            $<TARGET_FILE:km_editor_watch> ${CMAKE_BINARY_DIR}/screenshots/jalv-corner-not-whole.png)
  set_tests_properties(platform/jalv PROPERTIES LABELS platform)
endif()

# The Ardour check's judge of loop passes held to its table at the bounds of a row (a second).
add_test(NAME platform/lv2/loop_passes_judge COMMAND ${KM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2/loop_passes_test.py)
set_tests_properties(platform/lv2/loop_passes_judge PROPERTIES LABELS platform)

# The editor's platform: pixel checks read Cairo directly; real text uses the editor's faces.
if(NOT TARGET km_ui)
  message(FATAL_ERROR "The tests need the editor: configure with -DKM_BUILD_UI=ON (an older build folder may hold OFF)")
endif()
target_link_libraries(km_tests_platform PRIVATE PkgConfig::KM_CAIRO km_ui)

# The real window and the LV2 editor, under Xvfb servers the tests start themselves.
if(TARGET km_platform_window)
  target_link_libraries(km_tests_platform PRIVATE km_platform_window km_xdnd_peers km_x_clients PkgConfig::KM_X11)
  km_test_paths(km_tests_platform KM_TEST_SCREENSHOTS ${CMAKE_BINARY_DIR}/screenshots)
  # A window manager stays on its X server for good: its tests have a process (and a server) of their own.
  add_test(NAME platform/window_manager COMMAND km_tests_platform --gtest_brief=1 --gtest_filter=UnderAWindowManager.*)
  set_tests_properties(platform/window_manager PROPERTIES LABELS platform)
endif()

# The LV2 editor as hosts meet it: a lilv host of the tests' own opens the click synth's editor.
if(TARGET km_platform_lv2ui)
  add_executable(km_lv2ui_host ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2ui/ui_host.cpp)
  target_compile_options(km_lv2ui_host PRIVATE ${KM_WARNINGS})
  target_link_libraries(km_lv2ui_host PRIVATE km_lv2_host km_platform_gfx km_xdnd_peers PkgConfig::KM_X11 ${CMAKE_DL_LIBS})
  add_dependencies(km_lv2ui_host km_test_click)
  add_test(NAME platform/lv2_editor
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2ui/check_editor.sh ${CMAKE_BINARY_DIR}/lv2 urn:kestomar:test:click
            $<TARGET_FILE:km_lv2ui_host> ${CMAKE_BINARY_DIR}/screenshots/lv2-click-editor.png ${KM_EDITOR_CYCLES})
  set_tests_properties(platform/lv2_editor PROPERTIES LABELS platform ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  # The window in the two processes that hold it, against hostile X peers (program_peers_test.cpp).
  if(TARGET Kestomar)
    add_dependencies(km_tests_platform Kestomar kestomar_lv2 km_lv2ui_host)
    km_test_paths(km_tests_platform KM_STANDALONE_PROGRAM $<TARGET_FILE:Kestomar>
      KM_LV2UI_HOST $<TARGET_FILE:km_lv2ui_host>)
  endif()
endif()
