# Release archives: CPack packs what install() puts (the rules are in tools/bookpack), one
# archive per tree, with its SHA-256 checksum beside it (ARCHIVE.sha256, as sha256sum writes):
#   a Linux tree:   pagorin-quivo-VERSION-linux-x86_64.tar.gz, holding pagorin-quivo-VERSION/
#   a Windows tree: pagorin-quivo-VERSION-windows.zip, holding pagorin-quivo-VERSION-windows/
# scripts/release.sh packs the release trees (cpack --preset release-host, release-win32);
# `cpack` in any other tree packs that tree the same way.
set(CPACK_PACKAGE_NAME pagorin-quivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows)
  set(quivo_archive_folder ${CPACK_PACKAGE_FILE_NAME})
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" quivo_system)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${quivo_system})
  set(quivo_archive_folder ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION})
endif()
# The archive's one folder is named by the install prefix rather than after the archive, so
# the Linux one unpacks to pagorin-quivo-VERSION/ (bin/, share/) as a prefix would be named.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /${quivo_archive_folder})
# The tools are installed stripped (install(TARGETS) only: the stubs go as they were linked).
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# The archives are reproducible: see the script for what CPack does and does not do for it.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/QuivoReproducibleArchives.cmake)
set(CPACK_QUIVO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
