# Packages: a .deb and a .tar.gz on Linux, a .zip of the two programs on Windows, each with the
# licence. The .deb keeps to Debian's policy, which lintian checks: a machine-readable copyright
# file, a compressed changelog and compressed manual pages.
set(CPACK_PACKAGE_NAME kestrom)
set(CPACK_PACKAGE_VENDOR Kestrom)
set(CPACK_PACKAGE_CONTACT "Kestrom <kestrom@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text file encryptor and decryptor without a key")
set(CPACK_PACKAGE_VERSION "${KESTROM_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(FILES packaging/README-windows.txt DESTINATION . RENAME readme.txt)
  # The licence as Notepad shows it: with CR LF, as the readme has.
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
  string(REPLACE "\n" "\r\n" licence "${licence}")
  file(WRITE "${CMAKE_BINARY_DIR}/LICENSE.txt" "${licence}")
  install(FILES "${CMAKE_BINARY_DIR}/LICENSE.txt" DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  include(cmake/packages_linux.cmake)
endif()
include(CPack)
