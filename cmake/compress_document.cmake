# Writes a document of the package compressed as Debian wants it (gzip -9n: the best compression,
# no name or time stamp, so that equal input gives equal bytes). Run by the build as
#   cmake -DINPUT=... -DOUTPUT=...gz -DGZIP=... [-DVERSION=...] -P compress_document.cmake
# With VERSION the input is the manual page, whose .TH line names the program without a version
# ("KORVEX"); the version is written into it here, from the one that project() gives.
foreach(variable INPUT OUTPUT GZIP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "compress_document.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ "${INPUT}" text)
if(DEFINED VERSION)
  include("${CMAKE_CURRENT_LIST_DIR}/manual_version.cmake")
  korvex_manual_version("${text}" "${VERSION}" "${INPUT}" text)
endif()

get_filename_component(directory "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${directory}")
file(WRITE "${OUTPUT}.in" "${text}")
execute_process(COMMAND "${GZIP}" -9nc "${OUTPUT}.in" OUTPUT_FILE "${OUTPUT}"
                RESULT_VARIABLE status)
file(REMOVE "${OUTPUT}.in")
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${status}")
endif()
