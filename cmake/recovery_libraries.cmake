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

# OpenSSL's libcrypto, version 3 (the EVP digest interface without the deprecated calls), as a
# shared library. Its static one is not linked in: it defines internal functions under names that
# ISA-L exports too (gf_mul of its curve448 code), which would then take the place of ISA-L's.
find_package(OpenSSL 3 COMPONENTS Crypto)
if(NOT OpenSSL_FOUND OR NOT TARGET OpenSSL::Crypto)
  message(FATAL_ERROR "OpenSSL's libcrypto 3 was not found: the recovery files need its SHA-256. "
                      "Install the Debian package libssl-dev, or set OPENSSL_ROOT_DIR.")
endif()
