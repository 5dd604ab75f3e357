# dm_embed(target NAME file): builds the bytes of `file` into `target`. The code reads them with
#   namespace embedded { std::string_view NAME(); }
# The file may be made by the build itself (give its path as the custom command's OUTPUT).
function(dm_embed target name file)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/embed_${name}.cpp)
  file(WRITE ${src}.in
"#include <string_view>
// Generated: the bytes of ${file}.
__asm__(\".section .rodata\\n.balign 16\\ndm_embed_${name}_begin:\\n.incbin \\\"${file}\\\"\\ndm_embed_${name}_end:\\n.byte 0\\n.previous\\n\");
extern \"C\" const char dm_embed_${name}_begin[] __asm__(\"dm_embed_${name}_begin\");
extern \"C\" const char dm_embed_${name}_end[] __asm__(\"dm_embed_${name}_end\");
namespace embedded {
std::string_view ${name}() {
    return {dm_embed_${name}_begin, static_cast<std::size_t>(dm_embed_${name}_end - dm_embed_${name}_begin)};
}
}  // namespace embedded
")
  configure_file(${src}.in ${src} COPYONLY)
  set_source_files_properties(${src} PROPERTIES OBJECT_DEPENDS ${file} GENERATED TRUE)
  target_sources(${target} PRIVATE ${src})
endfunction()
