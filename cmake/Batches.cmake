# km_batches(<target> <sources>...): adds the sources to <target> compiled in batches of eight
# (unity builds) when KM_BATCHES is on. Each batch parses the standard and project headers once
# instead of eight times, which halves the build. So helpers in a file's anonymous namespace need
# names of their own among the files batched with it (GCC names a clash), and shared ones belong
# in a header. A source marked SKIP_UNITY_BUILD_INCLUSION, or with compile options of its own, is
# compiled on its own. The batch files name their sources relative to the project folder (CMake's
# own unity files use absolute paths, which reach __FILE__), so a checkout in another folder
# reuses the compiler cache.
function(km_batches target)
  set(singles)
  set(batched)
  foreach(src ${ARGN})
    get_filename_component(src ${src} ABSOLUTE)
    get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(options ${src} COMPILE_OPTIONS)
    if(KM_BATCHES AND NOT skip AND NOT options)
      list(APPEND batched ${src})
    else()
      list(APPEND singles ${src})
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${singles})
  if(NOT batched)
    return()
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  list(LENGTH batched count)
  math(EXPR last "(${count} - 1) / 8")
  foreach(batch RANGE ${last})
    math(EXPR first "${batch} * 8")
    list(SUBLIST batched ${first} 8 members)
    set(content "// Made by km_batches.\n")
    foreach(src ${members})
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${src})
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    # Written only when it changes, so a new configure does not rebuild the batch.
    set(out ${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${batch}.cpp)
    file(CONFIGURE OUTPUT ${out} CONTENT "${content}" @ONLY)
    target_sources(${target} PRIVATE ${out})
  endforeach()
endfunction()
