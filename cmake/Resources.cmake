# Files carried inside launcher.exe, looked up at run time by type and number.
# The four fonts come from Debian's font packages and are copied under the names the
# launcher installs them with; they are never committed.
set(LAUNCHER_FONT_LOMA_REGULAR "/usr/share/fonts/truetype/tlwg/Loma.ttf" CACHE FILEPATH "Loma regular")
set(LAUNCHER_FONT_LOMA_BOLD "/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf" CACHE FILEPATH "Loma bold")
set(LAUNCHER_FONT_CJK_REGULAR "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc" CACHE FILEPATH "CJK sans regular")
set(LAUNCHER_FONT_CJK_BOLD "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc" CACHE FILEPATH "CJK sans bold")

set(_res_dir ${CMAKE_BINARY_DIR}/embedded)
file(MAKE_DIRECTORY ${_res_dir})

# type;number;source;installed name
set(_embedded
  "FONTS|138|${LAUNCHER_FONT_LOMA_REGULAR}|LomaN.ttf"
  "FONTS|139|${LAUNCHER_FONT_LOMA_BOLD}|LomaB.ttf"
  "FONTS|143|${LAUNCHER_FONT_CJK_REGULAR}|SourceHanSansCNRegular.ttf"
  "FONTS|142|${LAUNCHER_FONT_CJK_BOLD}|SourceHanSansCNBold.ttf"
)
# The application icon (resource 107): the windows fall back to it when the skin package
# lacks its own. The image generator draws it; a copy here gives the build a rule for it.
if(LAUNCHER_WITH_QT AND NOT LAUNCHER_FUZZ)
  set(_app_icon ${_res_dir}/app_icon.png)
  add_custom_command(
    OUTPUT ${_app_icon}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${CMAKE_BINARY_DIR}/skin-art/resources/themes/default/public/app_icon_256.png
            ${_app_icon}
    DEPENDS skin_art ${CMAKE_BINARY_DIR}/skin-art/skin-art.stamp
    COMMENT "Taking the application icon"
    VERBATIM)
  list(APPEND LAUNCHER_GENERATED_RESOURCES "ICON|107|${_app_icon}")
endif()

# Files made by the build ("type|number|path"), embedded from where they are written.
foreach(entry IN LISTS LAUNCHER_GENERATED_RESOURCES)
  list(APPEND _embedded "${entry}|")
endforeach()

set(_asm "")
set(_decl "")
set(_reg "")
set(_deps "")
foreach(entry IN LISTS _embedded)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 type)
  list(GET parts 1 number)
  list(GET parts 2 source)
  list(GET parts 3 name)
  if(name STREQUAL "")
    set(copy ${source})
  else()
    set(copy ${_res_dir}/${name})
    configure_file(${source} ${copy} COPYONLY)
  endif()
  list(APPEND _deps ${copy})
  set(sym "launcher_res_${type}_${number}")
  string(APPEND _asm "  .section .rodata.${sym},\"a\"\n  .global ${sym}_begin\n  .global ${sym}_end\n  .balign 16\n${sym}_begin:\n  .incbin \"${copy}\"\n${sym}_end:\n  .byte 0\n")
  string(APPEND _decl "extern \"C\" const unsigned char ${sym}_begin[];\nextern \"C\" const unsigned char ${sym}_end[];\n")
  string(APPEND _reg "  platform::RegisterResource(\"${type}\", ${number}, {${sym}_begin, static_cast<std::size_t>(${sym}_end - ${sym}_begin)});\n")
endforeach()
string(APPEND _asm "  .section .note.GNU-stack,\"\",@progbits\n")

file(WRITE ${_res_dir}/resources.S.in "${_asm}")
configure_file(${_res_dir}/resources.S.in ${_res_dir}/resources.S COPYONLY)
file(WRITE ${_res_dir}/EmbeddedResources.cpp.in
"// Generated: registers the files embedded by resources.S.\n#include <cstddef>\n#include \"platform/Resources.h\"\n${_decl}\nnamespace {\nstruct Registrar {\n  Registrar() {\n${_reg}  }\n} registrar;\n}  // namespace\n")
configure_file(${_res_dir}/EmbeddedResources.cpp.in ${_res_dir}/EmbeddedResources.cpp COPYONLY)
set_source_files_properties(${_res_dir}/resources.S PROPERTIES OBJECT_DEPENDS "${_deps}")
set(EMBEDDED_RESOURCE_SOURCES ${_res_dir}/resources.S ${_res_dir}/EmbeddedResources.cpp)
