# The Linux packages, included by packages.cmake.
set(packaging "${PROJECT_BINARY_DIR}/packaging")

# The licence as Debian's machine-readable copyright file: the text indented, "." for a blank line.
file(READ LICENSE license)
string(REGEX REPLACE "\n$" "" license "${license}")
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
file(WRITE "${packaging}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: kestrom\n\n"
  "Files: *\nCopyright: 2026 Kestrom\nLicense: Expat\n ${license}\n")

# gzip -9n: no name or time stamp inside, so the same sources give the same package.
find_program(KESTROM_GZIP gzip REQUIRED)
set(compressed)
foreach(source man/encryptor.1 man/decryptor.1 packaging/changelog)
  get_filename_component(name "${source}" NAME)
  add_custom_command(OUTPUT "${packaging}/${name}.gz"
    COMMAND "${KESTROM_GZIP}" -9nc "${PROJECT_SOURCE_DIR}/${source}" > "${packaging}/${name}.gz"
    DEPENDS "${PROJECT_SOURCE_DIR}/${source}" VERBATIM)
  list(APPEND compressed "${packaging}/${name}.gz")
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
install(FILES "${packaging}/encryptor.1.gz" "${packaging}/decryptor.1.gz" DESTINATION share/man/man1)
install(FILES "${packaging}/copyright" "${packaging}/changelog.gz" DESTINATION share/doc/kestrom)

# The tarball also holds LICENSE at its top, as users of a tarball look for it.
file(MAKE_DIRECTORY "${packaging}/top")
configure_file(LICENSE "${packaging}/top/LICENSE" COPYONLY)
set(KESTROM_PACKAGING_TOP "${packaging}/top")
configure_file(cmake/cpack_options.cmake.in "${packaging}/cpack_options.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${packaging}/cpack_options.cmake")

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the synopsis first itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The encryptor turns a text file into a cipher file, line by line: each line's
bytes are packed into 16-bit values, run through a number-theoretic transform
modulo 998244353 and written as groups of eight hexadecimal digits. The
decryptor turns the cipher file back into the text, byte for byte.
.
There is no key: anyone with the decryptor can read a cipher file. It hides
text from a casual look and protects nothing from anyone who has the program.
.
Both hold a short dialogue in Chinese when started without arguments, and
work from the command line and in pipes.")
find_program(KESTROM_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KESTROM_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
