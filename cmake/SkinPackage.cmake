# The skin package "resources.zip": the source tree's resources/ plus the images the artist's
# generator writes (target skin_art, output mirroring resources/), embedded in launcher.exe as
# resource "RESOURCES" 129. Include after the skin_art target is defined, before Resources.cmake.
set(SKIN_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/skin-package/resources.zip)
set(_skin_art_dir ${CMAKE_BINARY_DIR}/skin-art/resources)
# The script runs on every build (cheap) and rewrites the package only when its bytes change.
add_custom_target(skin_package ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/resources -DART=${_skin_art_dir}
          -DSTAGE=${CMAKE_BINARY_DIR}/skin-package/stage -DOUTPUT=${SKIN_PACKAGE_ZIP}
          -P ${CMAKE_SOURCE_DIR}/cmake/MakeSkinPackage.cmake
  BYPRODUCTS ${SKIN_PACKAGE_ZIP}
  COMMENT "Packing the skin package")
# The generator may be defined in a folder added later: look for it once everything is read.
function(_skin_package_use_art)
  if(TARGET skin_art)
    add_dependencies(skin_package skin_art)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _skin_package_use_art)
list(APPEND LAUNCHER_GENERATED_RESOURCES "RESOURCES|129|${SKIN_PACKAGE_ZIP}")
