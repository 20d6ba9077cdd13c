# The two libraries of the recovery files, both from Debian packages that .ci/run installs:
# ISA-L (libisal-dev) for the Reed-Solomon erasure code, and OpenSSL's libcrypto (libssl-dev) for
# the SHA-256 of the data file. Without either the build cannot make recovery files, so
# configuring stops and says what to install.

# ISA-L: its pkg-config file where there is one, else the header and the library by name.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(KORVEX_ISAL QUIET IMPORTED_TARGET libisal)
endif()
if(KORVEX_ISAL_FOUND)
  add_library(korvex::isal ALIAS PkgConfig::KORVEX_ISAL)
else()
  find_path(KORVEX_ISAL_INCLUDE_DIR isa-l/erasure_code.h)
  find_library(KORVEX_ISAL_LIBRARY NAMES isal)
  if(NOT KORVEX_ISAL_INCLUDE_DIR OR NOT KORVEX_ISAL_LIBRARY)
    message(FATAL_ERROR "ISA-L was not found (header isa-l/erasure_code.h, library isal): the "
                        "recovery files need it. Install the Debian package libisal-dev, or set "
                        "KORVEX_ISAL_INCLUDE_DIR and KORVEX_ISAL_LIBRARY.")
  endif()
  add_library(korvex::isal UNKNOWN IMPORTED)
  set_target_properties(korvex::isal PROPERTIES IMPORTED_LOCATION "${KORVEX_ISAL_LIBRARY}"
                        INTERFACE_INCLUDE_DIRECTORIES "${KORVEX_ISAL_INCLUDE_DIR}")
endif()

# OpenSSL's libcrypto, version 3 (the EVP digest interface without the deprecated calls). It is
# not linked: the digest loads it at its first use by its shared-object name, read here from the
# library found, so that runs without recovery files do not pay for loading it (1.5 ms and 1.8 MB
# of every run). Its static library is no way out either: it defines internal functions under
# names that ISA-L exports too (gf_mul of its curve448 code), which then take the place of ISA-L's.
find_package(OpenSSL 3 COMPONENTS Crypto)
if(NOT OpenSSL_FOUND OR NOT OPENSSL_CRYPTO_LIBRARY)
  message(FATAL_ERROR "OpenSSL's libcrypto 3 was not found: the recovery files need its SHA-256. "
                      "Install the Debian package libssl-dev, or set OPENSSL_ROOT_DIR.")
endif()
get_filename_component(korvex_crypto_file "${OPENSSL_CRYPTO_LIBRARY}" REALPATH)
if(CMAKE_READELF)
  execute_process(COMMAND "${CMAKE_READELF}" -d "${korvex_crypto_file}"
                  OUTPUT_VARIABLE korvex_crypto_dynamic ERROR_QUIET)
  string(REGEX MATCH "\\(SONAME\\)[^[]*\\[([^]]+)\\]" korvex_crypto_soname "${korvex_crypto_dynamic}")
  set(KORVEX_LIBCRYPTO_SONAME "${CMAKE_MATCH_1}")
endif()
if(NOT KORVEX_LIBCRYPTO_SONAME)
  message(FATAL_ERROR "${OPENSSL_CRYPTO_LIBRARY} is no shared library with a shared-object name: "
                      "the recovery files load libcrypto by its name. Install libssl-dev.")
endif()
# The package that holds it, for the Debian package's dependencies (shlibdeps does not see a
# library that is loaded, not linked).
find_program(KORVEX_DPKG_QUERY dpkg-query)
if(KORVEX_DPKG_QUERY)
  execute_process(COMMAND "${KORVEX_DPKG_QUERY}" -S "${korvex_crypto_file}"
                  OUTPUT_VARIABLE korvex_crypto_owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^[^:,]+" KORVEX_LIBCRYPTO_PACKAGE "${korvex_crypto_owner}")
endif()
