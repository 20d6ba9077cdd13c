# The manual page's .TH line names the program without a version ("KORVEX"): korvex_manual_version
# writes the version that project() gives into the page's text, for every form the build makes
# of it (the compressed page of the Debian package, the plain text of the Windows zip).
function(korvex_manual_version text version source out_variable)
  set(title_pattern "\n\\.TH KORVEX 1 ([^ \n]+) \"KORVEX\" ")
  if(NOT text MATCHES "${title_pattern}")
    message(FATAL_ERROR "${source}: no line .TH KORVEX 1 DATE \"KORVEX\" \"...\" to take the version")
  endif()
  string(REGEX REPLACE "${title_pattern}" "\n.TH KORVEX 1 \\1 \"KORVEX ${version}\" " text
                       "${text}")
  set(${out_variable} "${text}" PARENT_SCOPE)
endfunction()
