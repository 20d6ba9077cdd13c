# The include graph of src/, checked against the graph that src/CMakeLists.txt states; fails with
# one line per include that goes against it. Run from anywhere: cmake -P tools/check_includes.cmake
# (.ci/run does, and CTest runs it as the test include_graph).
#
# The rules:
#  - src/CMakeLists.txt states the graph twice, in the comment at its top ("#   X  <- Y, Z: ...",
#    the names of folders before the first colon and outside parentheses, "everything" for all
#    others) and in its target_link_libraries(korvex_X ... korvex_Y ...) calls; both must name
#    the same libraries.
#  - A file in src/X/ includes "X/..." and "Y/..." for the libraries Y that korvex_X links, and
#    nothing else of src/; the build's parts/version.h (from parts/version.h.in) counts as parts.
#  - Outside src/platform/ nothing includes "platform/posix/..." or "platform/windows/...": the
#    headers of platform/ itself are the one interface of every system.
#  - The headers of one operating system (OS_HEADERS and OS_HEADER_FOLDERS below) are included
#    under src/platform/ only.
#  - src/main.cc includes driver/ headers only and calls nothing but korvex::driver.
cmake_minimum_required(VERSION 3.25)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(src "${root}/src")

# Headers of POSIX systems and the GNU C library, and of Windows and its C runtime. Compared in
# lower case (Windows' file names ignore case).
set(OS_HEADERS
    aio.h alloca.h dirent.h dlfcn.h elf.h err.h error.h execinfo.h fcntl.h features.h fnmatch.h
    ftw.h getopt.h glob.h grp.h iconv.h langinfo.h libgen.h link.h malloc.h mqueue.h netdb.h
    nl_types.h paths.h poll.h pthread.h pwd.h sched.h semaphore.h signal.h spawn.h stdio_ext.h
    syslog.h termios.h ucontext.h unistd.h utime.h utmp.h wordexp.h
    bcrypt.h conio.h consoleapi.h dbghelp.h direct.h errhandlingapi.h fileapi.h handleapi.h io.h
    libloaderapi.h ntsecapi.h ntstatus.h objbase.h process.h processthreadsapi.h psapi.h share.h
    shellapi.h shlobj.h shlwapi.h stringapiset.h synchapi.h sysinfoapi.h tchar.h userenv.h
    winbase.h wincon.h wincrypt.h windef.h windows.h winnls.h winnt.h winsock2.h winternl.h
    winuser.h ws2tcpip.h)
# Folders of such headers: every header in them is one system's.
set(OS_HEADER_FOLDERS arpa asm bits linux mach net netinet sys)

set(faults "")
macro(fault text)
  list(APPEND faults "${text}")
endmacro()

# The text of `file` (relative to src/) in `result`, its semicolons (which would split it as a
# list) turned into commas.
function(read_source file result)
  file(READ "${src}/${file}" content)
  string(REPLACE ";" "," content "${content}")
  set(${result} "${content}" PARENT_SCOPE)
endfunction()

# The number of the line of `content` that holds `text` first.
function(line_of content text result)
  string(FIND "${content}" "${text}" at)
  string(SUBSTRING "${content}" 0 ${at} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks count)
  math(EXPR line "${count} + 1")
  set(${result} ${line} PARENT_SCOPE)
endfunction()

# The folders of src/, one library each.
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${src}" "${src}/*")
set(folders "")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${src}/${entry}")
    list(APPEND folders ${entry})
  endif()
endforeach()

read_source(CMakeLists.txt lists_text)

# The graph of the link calls: link_X holds the folders that korvex_X links.
foreach(folder IN LISTS folders)
  set(link_${folder} "")
endforeach()
string(REGEX REPLACE "#[^\n]*" "" code "${lists_text}")
string(REGEX MATCHALL "target_link_libraries\\([^)]*\\)" calls "${code}")
foreach(call IN LISTS calls)
  string(REGEX REPLACE "^target_link_libraries\\(|\\)$" "" call "${call}")
  string(STRIP "${call}" call)
  string(REGEX REPLACE "[ \t\r\n]+" ";" words "${call}")
  list(POP_FRONT words target)
  if(NOT target MATCHES "^korvex_(.+)$" OR NOT CMAKE_MATCH_1 IN_LIST folders)
    continue()
  endif()
  set(folder ${CMAKE_MATCH_1})
  foreach(word IN LISTS words)
    if(word MATCHES "^korvex_(.+)$" AND CMAKE_MATCH_1 IN_LIST folders)
      list(APPEND link_${folder} ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()

# The graph of the comment at the top: stated_X holds the folders that its line for X names.
string(REGEX MATCH "^(#[^\n]*\n)+" top "${lists_text}")
string(REPLACE "\n" ";" top_lines "${top}")
set(entry "")
set(stated "")
foreach(line IN LISTS top_lines)
  if(line MATCHES "^#   ([a-z]+) +<-(.*)$")
    set(entry ${CMAKE_MATCH_1})
    list(APPEND stated ${entry})
    set(text_${entry} "${CMAKE_MATCH_2}")
  elseif(entry AND line MATCHES "^#     +(.*)$")
    string(APPEND text_${entry} " ${CMAKE_MATCH_1}")
  else()
    set(entry "")
  endif()
endforeach()
foreach(entry IN LISTS stated)
  if(NOT entry IN_LIST folders)
    fault("src/CMakeLists.txt: the graph at its top has a line for ${entry}, which is no folder of src/")
    continue()
  endif()
  # What stands in parentheses (twice, for one level of nesting) is comment, then the names end
  # at the first colon.
  set(text "${text_${entry}}")
  string(REGEX REPLACE "\\([^()]*\\)" "" text "${text}")
  string(REGEX REPLACE "\\([^()]*\\)" "" text "${text}")
  string(FIND "${text}" ":" colon)
  if(colon GREATER_EQUAL 0)
    string(SUBSTRING "${text}" 0 ${colon} text)
  endif()
  string(REPLACE "," ";" items "${text}")
  set(stated_${entry} "")
  foreach(item IN LISTS items)
    string(STRIP "${item}" item)
    if(item STREQUAL "everything")
      list(APPEND stated_${entry} ${folders})
      list(REMOVE_ITEM stated_${entry} ${entry})
    elseif(item IN_LIST folders)
      list(APPEND stated_${entry} ${item})
    endif()
  endforeach()
endforeach()
foreach(folder IN LISTS folders)
  if(NOT folder IN_LIST stated)
    fault("src/CMakeLists.txt: src/${folder}/ has no line in the graph at its top")
    continue()
  endif()
  set(linked ${link_${folder}})
  set(named ${stated_${folder}})
  list(REMOVE_DUPLICATES linked)
  list(SORT linked)
  list(SORT named)
  if(NOT "${linked}" STREQUAL "${named}")
    string(REPLACE ";" ", " linked_text "${linked}")
    string(REPLACE ";" ", " named_text "${named}")
    fault("src/CMakeLists.txt: the graph at its top gives ${folder} <- ${named_text}, but korvex_${folder} links ${linked_text}")
  endif()
endforeach()

# Every include of every source of src/.
file(GLOB_RECURSE sources RELATIVE "${src}" "${src}/*.cc" "${src}/*.h")
list(SORT sources)
set(include_count 0)
foreach(file IN LISTS sources)
  if(file MATCHES "^([^/]+)/")
    set(folder ${CMAKE_MATCH_1})
  else()
    set(folder "")
  endif()
  if(folder)
    set(allowed ${folder} ${link_${folder}})
    string(REPLACE ";" "/, " allowed_text "${allowed}")
    set(allowed_text "${allowed_text}/")
  endif()
  read_source(${file} content)
  string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*include[^\n]*" includes "${content}")
  foreach(include IN LISTS includes)
    math(EXPR include_count "${include_count} + 1")
    string(STRIP "${include}" include)
    line_of("${content}" "${include}" line)
    set(at "src/${file}:${line}: ${include}")
    if(include MATCHES "^#[ \t]*include[ \t]*\"([^\"]*)\"")
      set(name "${CMAKE_MATCH_1}")
      if(NOT EXISTS "${src}/${name}" AND NOT name STREQUAL "parts/version.h")
        fault("${at}: names no file of src/ (includes are written from src/, \"folder/file.h\")")
        continue()
      endif()
      string(REGEX REPLACE "/.*" "" target "${name}")
      if(folder STREQUAL "")
        if(NOT target STREQUAL "driver")
          fault("${at}: src/${file} includes driver/ headers only")
        endif()
      elseif(NOT target IN_LIST allowed)
        fault("${at}: ${folder}/ includes ${allowed_text} only, as src/CMakeLists.txt links korvex_${folder}")
      elseif(name MATCHES "^platform/[^/]+/" AND NOT folder STREQUAL "platform")
        fault("${at}: outside platform/ only the headers of platform/ itself are included, not those of one system's folder")
      endif()
    elseif(include MATCHES "^#[ \t]*include[ \t]*<([^>]*)>")
      string(TOLOWER "${CMAKE_MATCH_1}" name)
      string(REGEX REPLACE "/.*" "" top_folder "${name}")
      if(folder STREQUAL "")
        fault("${at}: src/${file} includes driver/ headers only")
      elseif(NOT folder STREQUAL "platform" AND
             (name IN_LIST OS_HEADERS OR (name MATCHES "/" AND top_folder IN_LIST OS_HEADER_FOLDERS)))
        fault("${at}: a header of one operating system, included under src/platform/ only")
      endif()
    else()
      fault("${at}: an include of neither \"...\" nor <...>, which this check cannot judge")
    endif()
  endforeach()
endforeach()

# What the entry point calls.
read_source(main.cc content)
string(REGEX MATCHALL "korvex::[A-Za-z_]+" spaces "${content}")
list(REMOVE_DUPLICATES spaces)
foreach(space IN LISTS spaces)
  if(NOT space STREQUAL "korvex::driver")
    line_of("${content}" "${space}" line)
    fault("src/main.cc:${line}: ${space}: the entry point calls korvex::driver only")
  endif()
endforeach()

list(LENGTH sources file_count)
list(LENGTH faults fault_count)
if(fault_count GREATER 0)
  foreach(text IN LISTS faults)
    message(NOTICE "${text}")
  endforeach()
  message(FATAL_ERROR "src/ goes against the include graph of src/CMakeLists.txt in ${fault_count} place(s), listed above")
endif()
message(STATUS "include graph: the ${include_count} includes of ${file_count} files of src/ keep to src/CMakeLists.txt")
