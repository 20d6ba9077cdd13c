# Installation layout and packages of korvex. On Linux the Debian package: the program, its table
# file, its manual page, changelog and copyright, and the tests that check the installed tree and
# the package. On Windows a zip: korvex.exe with its table file beside it, the manual as plain
# text, a README and the copyright, and the tests that check the zip.
include(GNUInstallDirs)

# The changelog's latest entry is the version being built: a new version needs its entry first.
file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/changelog" korvex_changelog_head LIMIT_COUNT 1)
if(NOT korvex_changelog_head MATCHES "^korvex \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with '${korvex_changelog_head}', not with an "
                      "entry for version ${PROJECT_VERSION}")
endif()

if(WIN32)
  # The zip korvex-VERSION-win64.zip holds one folder of that name: korvex.exe (linked statically,
  # no DLL beside it), its table file beside it, where it looks without KOE, and the texts with
  # CR LF line ends: the manual formatted by groff, the README for Windows, the copyright.
  find_program(KORVEX_GROFF groff REQUIRED)
  set(korvex_windows_texts "${PROJECT_BINARY_DIR}/windows")
  set(korvex_text_script "${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake")
  set(korvex_manual_text "${korvex_windows_texts}/korvex.txt")
  set(korvex_readme_text "${korvex_windows_texts}/README.txt")
  set(korvex_copyright_text "${korvex_windows_texts}/COPYRIGHT.txt")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/README-windows.txt"
                 "${korvex_windows_texts}/README.in" @ONLY)
  add_custom_command(OUTPUT "${korvex_manual_text}"
                     COMMAND "${CMAKE_COMMAND}" "-DINPUT=${PROJECT_SOURCE_DIR}/docs/korvex.1"
                             "-DOUTPUT=${korvex_manual_text}" "-DGROFF=${KORVEX_GROFF}"
                             "-DVERSION=${PROJECT_VERSION}" -P "${korvex_text_script}"
                     DEPENDS "${PROJECT_SOURCE_DIR}/docs/korvex.1" "${korvex_text_script}"
                             "${PROJECT_SOURCE_DIR}/cmake/manual_version.cmake"
                     COMMENT "Writing the manual as text, korvex.txt")
  foreach(text IN ITEMS readme copyright)
    if(text STREQUAL "readme")
      set(input "${korvex_windows_texts}/README.in")
    else()
      set(input "${PROJECT_SOURCE_DIR}/packaging/copyright")
    endif()
    add_custom_command(OUTPUT "${korvex_${text}_text}"
                       COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}"
                               "-DOUTPUT=${korvex_${text}_text}" -P "${korvex_text_script}"
                       DEPENDS "${input}" "${korvex_text_script}")
  endforeach()
  add_custom_target(korvex_documents ALL DEPENDS "${korvex_manual_text}" "${korvex_readme_text}"
                                                 "${korvex_copyright_text}")

  install(TARGETS korvex RUNTIME DESTINATION .)
  install(FILES "${KORVEX_BUILT_TABLE_FILE}" "${korvex_manual_text}" "${korvex_readme_text}"
                "${korvex_copyright_text}" DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME korvex)
  set(CPACK_PACKAGE_VENDOR "KORVEX developers")
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGE_FILE_NAME "korvex-${PROJECT_VERSION}-win64")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_SOURCE_GENERATOR ZIP)
  set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/out/")
  include(CPack)

  # The zip as the package step makes it: its files, its texts' line ends, the DLLs that
  # korvex.exe names (Windows' own only), and the unpacked program correcting a bit error with
  # the table file beside it.
  if(BUILD_TESTING)
    add_test(NAME install_windows_zip
             COMMAND sh "${PROJECT_SOURCE_DIR}/tests/install/windows_zip.sh" "${CMAKE_CPACK_COMMAND}"
                     "${CMAKE_BINARY_DIR}" "$<CONFIG>" "${PROJECT_VERSION}" "${CMAKE_OBJDUMP}"
                     "${CMAKE_CROSSCOMPILING_EMULATOR}")
    set_tests_properties(install_windows_zip PROPERTIES LABELS install SKIP_RETURN_CODE 77
                         TIMEOUT 300 RESOURCE_LOCK korvex_install)
  endif()
  return()
endif()

# The manual page (with the version written into its .TH line) and the changelog, compressed as
# Debian wants them, and the copyright file, into the build tree's share/ as they are installed.
find_program(KORVEX_GZIP gzip REQUIRED)
set(KORVEX_BUILT_MANUAL "${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_MANDIR}/man1/korvex.1.gz")
set(korvex_built_changelog "${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_DOCDIR}/changelog.gz")
set(korvex_compress "${PROJECT_SOURCE_DIR}/cmake/compress_document.cmake")
add_custom_command(OUTPUT "${KORVEX_BUILT_MANUAL}"
                   COMMAND "${CMAKE_COMMAND}" "-DINPUT=${PROJECT_SOURCE_DIR}/docs/korvex.1"
                           "-DOUTPUT=${KORVEX_BUILT_MANUAL}" "-DGZIP=${KORVEX_GZIP}"
                           "-DVERSION=${PROJECT_VERSION}" -P "${korvex_compress}"
                   DEPENDS "${PROJECT_SOURCE_DIR}/docs/korvex.1" "${korvex_compress}"
                   COMMENT "Writing the manual page korvex.1.gz")
add_custom_command(OUTPUT "${korvex_built_changelog}"
                   COMMAND "${CMAKE_COMMAND}" "-DINPUT=${PROJECT_SOURCE_DIR}/packaging/changelog"
                           "-DOUTPUT=${korvex_built_changelog}" "-DGZIP=${KORVEX_GZIP}"
                           -P "${korvex_compress}"
                   DEPENDS "${PROJECT_SOURCE_DIR}/packaging/changelog" "${korvex_compress}"
                   COMMENT "Writing the changelog changelog.gz")
set(korvex_built_copyright "${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_DOCDIR}/copyright")
configure_file("${PROJECT_SOURCE_DIR}/packaging/copyright" "${korvex_built_copyright}" COPYONLY)
add_custom_target(korvex_documents ALL DEPENDS "${KORVEX_BUILT_MANUAL}" "${korvex_built_changelog}")

# Directories as Debian has them whatever the umask of the one who installs or packages.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# What the build wrote, in the layout the build tree has too: bin/ and share/korvex/, where the
# program finds its table file without KOE, and the documents.
install(TARGETS korvex RUNTIME DESTINATION "${KORVEX_BIN_DIR}")
install(FILES "${KORVEX_BUILT_TABLE_FILE}" DESTINATION "${KORVEX_DATA_DIR}")
install(FILES "${KORVEX_BUILT_MANUAL}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${korvex_built_changelog}" "${korvex_built_copyright}"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# The Debian package, installed under /usr (the prefix that the Debian generator uses by
# default; setting it here would move the source archive too).
set(KORVEX_PACKAGE_MAINTAINER "KORVEX developers <korvex@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvex)
set(CPACK_PACKAGE_VENDOR "KORVEX developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${KORVEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send files through packet-radio mailboxes as checked text")
set(CPACK_PACKAGE_DESCRIPTION_FILE "${PROJECT_SOURCE_DIR}/packaging/description.txt")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are read from the executable's shared libraries where the Debian tool for it
# exists; elsewhere the C library is named (the release build links the C++ runtime in).
find_program(KORVEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KORVEX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
# libcrypto is loaded when recovery files are written or read, not linked: its package is named
# beside what the tool reads from the executable (cmake/recovery_libraries.cmake found it).
if(KORVEX_LIBCRYPTO_PACKAGE)
  if(CPACK_DEBIAN_PACKAGE_DEPENDS)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${KORVEX_LIBCRYPTO_PACKAGE}")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${KORVEX_LIBCRYPTO_PACKAGE}")
  endif()
endif()

# A source archive of the tree holds neither build trees nor the repository's history.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/out/")

include(CPack)

# Tests of the installed tree and the package. They install and package what the build made, so
# they run after it; they share the build tree's install manifests and therefore run one at a time.
# The checker's test reads the package that the package test leaves, and runs beside the others.
if(BUILD_TESTING)
  set(korvex_install_tests "${PROJECT_SOURCE_DIR}/tests/install")
  set(korvex_test_package_dir "${PROJECT_BINARY_DIR}/tests/package")
  add_test(NAME install_tree
           COMMAND sh "${korvex_install_tests}/install_tree.sh" "${CMAKE_COMMAND}"
                   "${CMAKE_BINARY_DIR}" "$<CONFIG>" "$<TARGET_FILE:korvex>" "${PROJECT_VERSION}")
  add_test(NAME install_bit_correction
           COMMAND sh "${korvex_install_tests}/bit_correction.sh" "${CMAKE_COMMAND}"
                   "${CMAKE_BINARY_DIR}" "$<CONFIG>" "$<TARGET_FILE:korvex>")
  add_test(NAME install_debian_package
           COMMAND sh "${korvex_install_tests}/debian_package.sh" "${CMAKE_CPACK_COMMAND}"
                   "${CMAKE_BINARY_DIR}" "$<CONFIG>" "${PROJECT_VERSION}"
                   "${korvex_test_package_dir}")
  add_test(NAME install_lintian
           COMMAND sh "${korvex_install_tests}/lintian.sh" "${korvex_test_package_dir}")
  add_test(NAME install_manual_page
           COMMAND sh "${korvex_install_tests}/manual_page.sh" "${KORVEX_BUILT_MANUAL}"
                   "${PROJECT_SOURCE_DIR}/src/parts/exit_code.h" "${PROJECT_VERSION}")
  set(korvex_install_test_names install_tree install_bit_correction install_debian_package)
  set_tests_properties(${korvex_install_test_names} install_lintian install_manual_page
                       PROPERTIES LABELS install SKIP_RETURN_CODE 77 TIMEOUT 120)
  set_tests_properties(${korvex_install_test_names} PROPERTIES RESOURCE_LOCK korvex_install)
  set_tests_properties(install_debian_package PROPERTIES FIXTURES_SETUP korvex_package)
  set_tests_properties(install_lintian PROPERTIES FIXTURES_REQUIRED korvex_package)
endif()
