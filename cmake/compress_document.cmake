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
  set(title_pattern "\n\\.TH KORVEX 1 ([^ \n]+) \"KORVEX\" ")
  if(NOT text MATCHES "${title_pattern}")
    message(FATAL_ERROR "${INPUT}: no line .TH KORVEX 1 DATE \"KORVEX\" \"...\" to take the version")
  endif()
  string(REGEX REPLACE "${title_pattern}" "\n.TH KORVEX 1 \\1 \"KORVEX ${VERSION}\" " text
                       "${text}")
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
