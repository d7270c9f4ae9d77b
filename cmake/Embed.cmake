# km_embed(<target> <file> <symbol>): a static library holding <file> as a byte array
# `const unsigned char <symbol>[]` and its length `<symbol>Size` in namespace km::embedded.
# The bytes come from our own small generator so that large files embed quickly.
if(NOT TARGET km_embed_tool)
  add_executable(km_embed_tool ${CMAKE_SOURCE_DIR}/tools/embed/embed.cpp)
endif()

function(km_embed target file symbol)
  set(out ${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND km_embed_tool ${file} ${out} ${symbol}
    DEPENDS km_embed_tool ${file}
    COMMENT "Embedding ${file}"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
endfunction()
