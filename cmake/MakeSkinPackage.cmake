# Script (cmake -P): zips the skin tree into the package.
#   SOURCE  the source tree's resources/ folder
#   ART     the generated images' resources/ folder (may be missing)
#   STAGE   a scratch folder
#   OUTPUT  the package to write; rewritten only when a file's name or content changed, so the
#           executable that embeds it is not rebuilt by a build that changed nothing. (The zip
#           writer stores access times, so the archive's own bytes are no measure.)
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/resources")
file(COPY "${SOURCE}/" DESTINATION "${STAGE}/resources")
if(ART AND IS_DIRECTORY "${ART}")
  file(COPY "${ART}/" DESTINATION "${STAGE}/resources")
endif()
file(GLOB_RECURSE files RELATIVE "${STAGE}" LIST_DIRECTORIES false "${STAGE}/resources/*")
list(SORT files)
set(manifest "")
foreach(f IN LISTS files)
  file(SHA256 "${STAGE}/${f}" digest)
  string(APPEND manifest "${digest} ${f}\n")
endforeach()
set(manifest_file "${OUTPUT}.manifest")
if(EXISTS "${OUTPUT}" AND EXISTS "${manifest_file}")
  file(READ "${manifest_file}" previous)
  if(previous STREQUAL manifest)
    return()
  endif()
endif()
set(list_file "${STAGE}/files.txt")
string(REPLACE ";" "\n" lines "${files}")
file(WRITE "${list_file}" "${lines}\n")
# A fixed time stamp and a sorted list give the same bytes for the same tree.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${STAGE}/resources.zip" --format=zip
          "--mtime=2000-01-01 00:00:00 UTC" --files-from=files.txt
  WORKING_DIRECTORY "${STAGE}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "skin package: zipping failed (${result})")
endif()
file(COPY_FILE "${STAGE}/resources.zip" "${OUTPUT}")
file(WRITE "${manifest_file}" "${manifest}")
