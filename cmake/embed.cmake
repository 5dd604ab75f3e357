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

# dm_embed_assets(target PREFIX name BASE dir FILES paths...): builds the files (paths under BASE)
# into `target`, an executable, readable through the engine's asset server as
# "embedded://name/<path>" from start-up on.
function(dm_embed_assets target)
  cmake_parse_arguments(A "" "PREFIX;BASE" "FILES" ${ARGN})
  set(decls "")
  set(calls "")
  foreach(f IN LISTS A_FILES)
    string(MAKE_C_IDENTIFIER "asset_${A_PREFIX}_${f}" name)
    dm_embed(${target} ${name} ${A_BASE}/${f})
    string(APPEND decls "std::string_view ${name}();\n")
    string(APPEND calls "        add(\"${A_PREFIX}/${f}\", embedded::${name}());\n")
  endforeach()
  set(src ${CMAKE_CURRENT_BINARY_DIR}/embed_assets_${target}.cpp)
  file(WRITE ${src}.in
"// Generated: registers the files built into this program with the asset server.
#include <cstdint>
#include <span>
#include <string_view>

#include \"engine/scene/asset_server.hpp\"

namespace embedded {
${decls}}  // namespace embedded

namespace {
struct Register {
    Register() {
        auto add = [](const char* path, std::string_view bytes) {
            engine::embed_asset(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        };
${calls}    }
} const registered;
}  // namespace
")
  configure_file(${src}.in ${src} COPYONLY)
  target_sources(${target} PRIVATE ${src})
endfunction()
