# The instrument object's tests link km_plugin. kestomar.lv2 is checked as a host sees it: Debian's
# LV2 tools list, describe and validate it, and kmhost restores and saves its state.
target_link_libraries(km_tests_plugin PRIVATE km_plugin km_platform_lv2 km_lv2_host km_hosted_instrument)
add_dependencies(km_tests_plugin kestomar_lv2 kmhost)
km_test_paths(km_tests_plugin
  KM_TEST_LV2_PATH ${CMAKE_BINARY_DIR}/lv2
  KM_KMHOST_PROGRAM $<TARGET_FILE:kmhost>
  KM_ARDOUR7_POSITIONS ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2/ardour7
  KM_README ${CMAKE_SOURCE_DIR}/README.md)

add_test(NAME plugin/lv2_bundle
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2/check_bundle.sh ${CMAKE_BINARY_DIR}/lv2 urn:orvalis:kestomar)
set_tests_properties(plugin/lv2_bundle PROPERTIES LABELS plugin ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")

# The instrument's editor opened and closed KM_EDITOR_CYCLES times in the lilv test host while it
# plays the demo library (the sanitizer builds check the hand-overs between editor and audio thread).
if(TARGET km_lv2ui_host)
  add_test(NAME plugin/lv2_editor
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/plugin/editor_cycles.sh ${CMAKE_BINARY_DIR}/lv2 urn:orvalis:kestomar
            $<TARGET_FILE:km_lv2ui_host> ${KM_EDITOR_CYCLES} ${CMAKE_CURRENT_BINARY_DIR}/demo_libraries/3/Library)
  set_tests_properties(plugin/lv2_editor PROPERTIES LABELS plugin ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  km_test_reads_demo_libraries(plugin/lv2_editor)
endif()

# The lock-free hand-overs (render state, diagnostics ring, tap ring, preview slots) under their
# stress tests, as a small program of its own so that a ThreadSanitizer build (scripts/test)
# compiles only these. Built only when asked for: elsewhere its tests run in the suites above.
add_executable(km_plugin_thread_tests EXCLUDE_FROM_ALL
  ${CMAKE_CURRENT_SOURCE_DIR}/plugin/render_handover_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/plugin/diagnostics_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/plugin/tap_ring_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/engine/preview_handover_test.cpp
  ${CMAKE_SOURCE_DIR}/src/plugin/render_handover.cpp
  ${CMAKE_SOURCE_DIR}/src/plugin/diagnostics.cpp
  ${CMAKE_SOURCE_DIR}/src/plugin/tap_ring.cpp
  ${CMAKE_SOURCE_DIR}/src/engine/preview_handover.cpp
  ${CMAKE_SOURCE_DIR}/src/engine/hit_ledger.cpp)
target_include_directories(km_plugin_thread_tests PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(km_plugin_thread_tests PRIVATE ${KM_WARNINGS})
target_link_libraries(km_plugin_thread_tests PRIVATE nlohmann_json::nlohmann_json GTest::gtest_main Threads::Threads)

# jalv loads kestomar.lv2 against a JACK server with the dummy driver (not in the sanitizer build:
# jalv itself is not built with them). The instrument's folders point into the build tree.
if(NOT KM_SANITIZE)
  set(km_jalv_home ${CMAKE_CURRENT_BINARY_DIR}/kestomar_jalv_home)
  add_test(NAME plugin/jalv
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2/check_jalv.sh ${CMAKE_BINARY_DIR}/lv2 urn:orvalis:kestomar)
  set_tests_properties(plugin/jalv PROPERTIES LABELS plugin ENVIRONMENT
    "XDG_DATA_HOME=${km_jalv_home}/data;XDG_CONFIG_HOME=${km_jalv_home}/config;XDG_DOCUMENTS_DIR=${km_jalv_home}/docs;KM_SYSTEM_DATA_DIR=${km_jalv_home}/system")
endif()

# Where Debian's Ardour is installed (it is not among the test packages: it is large), its Lua
# session tool saves and reopens a session with the instrument, and rolls it with a note counter
# whose count is held against kmhost's (release builds: Ardour cannot load the sanitizers' bundle).
find_program(KM_ARDOUR_LUA ardour7-lua)
if(KM_ARDOUR_LUA AND NOT KM_SANITIZE)
  add_test(NAME plugin/ardour
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2/check_ardour.sh ${CMAKE_BINARY_DIR}/lv2 urn:orvalis:kestomar
            ${CMAKE_CURRENT_BINARY_DIR}/demo_libraries/3/Library $<TARGET_FILE:kmhost> $<TARGET_FILE:km_loop_print>)
  # About eighteen minutes in real time (Ardour's dummy backend keeps the clock), twenty-two on a
  # busy machine: beyond scripts/test's 600 s.
  set_tests_properties(plugin/ardour PROPERTIES LABELS plugin TIMEOUT 2400 COST 1500)
  km_test_reads_demo_libraries(plugin/ardour)
endif()

# jalv rolled by a JACK timebase master of the tests' own in 4/4, 9/8 and 2/2, looping by locate, and
# ramping its tempo then holding it, the notes it logs held against kmhost's renders of the same
# state (release builds, as for jalv above).
if(NOT TARGET PkgConfig::KM_JACK)
  pkg_check_modules(KM_JACK IMPORTED_TARGET jack)
endif()
if(NOT KM_SANITIZE AND TARGET PkgConfig::KM_JACK)
  add_executable(km_timebase_master ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2/timebase_master.c)
  target_compile_options(km_timebase_master PRIVATE ${KM_WARNINGS})
  target_link_libraries(km_timebase_master PRIVATE PkgConfig::KM_JACK m)
  add_dependencies(km_tests_plugin km_timebase_master)
  add_test(NAME plugin/jalv_transport
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/platform/lv2/check_jalv_transport.sh ${CMAKE_BINARY_DIR}/lv2 urn:orvalis:kestomar
            ${CMAKE_CURRENT_BINARY_DIR}/demo_libraries/3/Library $<TARGET_FILE:kmhost> $<TARGET_FILE:km_timebase_master>)
  # About two minutes: six instances' first rolls, three with loops and three with ramps, each rolled
  # again where the machine disturbed it.
  set_tests_properties(plugin/jalv_transport PROPERTIES LABELS plugin SKIP_RETURN_CODE 77 COST 2000)
  km_test_reads_demo_libraries(plugin/jalv_transport)
endif()

# The audio path's tests count allocations and locks in per-block calls.
target_sources(km_tests_plugin PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/engine/allocation_counter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/engine/lock_counter.cpp)

# kmhost plays loops of several genres through kestomar.lv2 and the MIDI notes it records are
# checked against the loops' hits (release builds: the sanitizers would make it slow).
if(NOT KM_SANITIZE)
  # kmhost's readiness, refusals and streamed files on the real bundle.
  add_test(NAME plugin/kmhost_runs COMMAND km_tests_plugin --gtest_filter=KmhostRuns.* --gtest_brief=1)
  set_tests_properties(plugin/kmhost_runs PROPERTIES LABELS plugin ENVIRONMENT "KM_KMHOST_RUNS=1"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_test(NAME plugin/kmhost_timing COMMAND km_tests_plugin --gtest_filter=KmhostTiming.* --gtest_brief=1)
  set_tests_properties(plugin/kmhost_timing PROPERTIES LABELS plugin ENVIRONMENT "KM_KMHOST_TIMING=1"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  km_test_reads_demo_libraries(plugin/kmhost_runs plugin/kmhost_timing)
endif()

# The host fuzzer over its budget of seeds (tests/plugin/host_fuzz_test.cpp), about half a minute on
# one core in the release build; the sanitizer builds play fewer, and check the continuous runs of one
# loop at one rate. Any seed plays alone with its trace: KM_HOST_FUZZ_SEED=<seed> km_tests_plugin
# --gtest_filter=HostFuzz.*
if(KM_SANITIZE)
  target_compile_definitions(km_tests_plugin PRIVATE KM_HOST_FUZZ_SEEDS=8 KM_HOST_FUZZ_RUNS_CHECKED=1)
else()
  target_compile_definitions(km_tests_plugin PRIVATE KM_HOST_FUZZ_SEEDS=250)
endif()
add_test(NAME plugin/host_fuzz COMMAND km_tests_plugin --gtest_filter=HostFuzz.* --gtest_brief=1)
set_tests_properties(plugin/host_fuzz PROPERTIES LABELS plugin ENVIRONMENT "KM_HOST_FUZZ=1"
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
km_test_reads_demo_libraries(plugin/host_fuzz)
