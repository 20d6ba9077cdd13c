# Writes a text file of the Windows zip with CR LF line ends, which every Windows editor shows as
# lines. With GROFF the input is the manual page, formatted as plain text (no overstriking, bold
# or underlining) with the version written into its .TH line. Run by the build as
#   cmake -DINPUT=... -DOUTPUT=... [-DGROFF=... -DVERSION=...] -P windows_text.cmake
foreach(variable INPUT OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "windows_text.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ "${INPUT}" text)
if(DEFINED GROFF)
  include("${CMAKE_CURRENT_LIST_DIR}/manual_version.cmake")
  korvex_manual_version("${text}" "${VERSION}" "${INPUT}" text)
  get_filename_component(directory "${OUTPUT}" DIRECTORY)
  file(MAKE_DIRECTORY "${directory}")
  file(WRITE "${OUTPUT}.man" "${text}")
  execute_process(COMMAND "${GROFF}" -man -Tascii -P-c -P-b -P-u "${OUTPUT}.man"
                  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
  file(REMOVE "${OUTPUT}.man")
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff failed on ${INPUT} (${status}): ${warnings}")
  endif()
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
