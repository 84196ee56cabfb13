# The layers as libraries: one per layer, each linking only the layers below it.
#
# Headers stay beside their sources in src/<layer>/, and include lines name them as
# "<layer>/<file>.h". What a layer may see is set by the build: it makes an include tree of its
# own, <build>/include/<layer>/<layer> linking to src/<layer>, and that folder is the layer's
# public include directory. A library's include path then holds its own layer and the layers it
# links, so an include of a higher layer's header fails to compile. src/ itself is on no
# include path.
set(LAUNCHER_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# The include folder of one layer's headers, made on first use; its path goes to out_var.
function(launcher_layer_include_dir layer out_var)
  set(dir ${LAUNCHER_INCLUDE_ROOT}/${layer})
  set(target ${CMAKE_SOURCE_DIR}/src/${layer})
  set(current "")
  if(IS_SYMLINK ${dir}/${layer})
    file(READ_SYMLINK ${dir}/${layer} current)
  endif()
  if(NOT current STREQUAL target)
    file(MAKE_DIRECTORY ${dir})
    file(REMOVE ${dir}/${layer})
    file(CREATE_LINK ${target} ${dir}/${layer} SYMBOLIC)
  endif()
  set(${out_var} ${dir} PARENT_SCOPE)
endfunction()

# Gives the target the layer's headers as its public include folder.
function(launcher_layer_headers target layer)
  launcher_layer_include_dir(${layer} dir)
  target_include_directories(${target} PUBLIC ${dir})
endfunction()

# Static libraries resolve late: a call up the layers still links in any program that links
# the higher layer as well. So every layer is also linked whole (each of its objects, used or
# not) into a small program with only the layers below it, where such a call has nothing to
# resolve against and the build stops. These programs are never run.
function(launcher_layer_fence target)
  add_executable(${target}_fence ${CMAKE_SOURCE_DIR}/cmake/LayerFence.cpp)
  target_link_libraries(${target}_fence PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
  set_target_properties(${target}_fence PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer-fence)
endfunction()

# A Qt-free layer: its sources are those of CORE_SOURCES in its folder; the arguments after
# the name are what it links (the layers below, outside libraries).
function(launcher_add_layer layer)
  set(sources ${CORE_SOURCES})
  list(FILTER sources INCLUDE REGEX "^src/${layer}/")
  add_library(layer_${layer} STATIC ${sources})
  launcher_layer_headers(layer_${layer} ${layer})
  target_link_libraries(layer_${layer} PUBLIC ${ARGN})
  target_compile_definitions(layer_${layer} PRIVATE ${LAUNCHER_BUILD_SETTINGS})
  if(NOT LAUNCHER_FUZZ)
    launcher_layer_fence(layer_${layer})
  endif()
endfunction()

# Lowest first. loop: threads, message loops, message targets; resource: the readers of skin
# files by relative path. transfer and data never see each other.
launcher_add_layer(util Threads::Threads OpenSSL::Crypto PkgConfig::JSONCPP)
launcher_add_layer(platform layer_util)
launcher_add_layer(loop layer_platform)
launcher_add_layer(resource layer_platform)
launcher_add_layer(transfer layer_loop CURL::libcurl)
launcher_add_layer(data layer_resource layer_loop)
launcher_add_layer(core layer_transfer layer_data)
launcher_add_layer(pipeline layer_core)
launcher_add_layer(app layer_pipeline)

# Every source of CORE_SOURCES belongs to one of the layers above.
set(_unplaced ${CORE_SOURCES})
list(FILTER _unplaced EXCLUDE REGEX "^src/(util|platform|loop|resource|transfer|data|core|pipeline|app)/")
if(_unplaced)
  message(FATAL_ERROR "Sources in no layer: ${_unplaced}")
endif()

# core: the whole Qt-free side (every layer up to app), for the executables, tools and tests.
add_library(core INTERFACE)
target_link_libraries(core INTERFACE layer_app)
