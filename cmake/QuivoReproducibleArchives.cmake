# CPack post-build script (CPACK_POST_BUILD_SCRIPTS, cmake/QuivoPackaging.cmake): packs each
# archive that CPack has just made again, from the same staged files, so that it depends on
# those files only. Two packings of one commit give the same bytes, whoever packs it and on
# whatever machine. CPack writes the .sha256 files after this script: they are the checksums
# of these archives.
#
# Why CPack's own archive is not kept: CMake 3.25's archive generators (libarchive) do date
# every entry at SOURCE_DATE_EPOCH and write no time into the gzip header, but
#   - they record the packing account as each entry's owner and group (ids and names, in the
#     tar headers and in the zip's Unix extra fields), so another account gives other bytes;
#   - they add a folder's entries in the order the file system lists them (hash order on
#     ext4, depending on the file system's hash seed; creation order elsewhere), so another
#     machine gives another order; CPack has no option to sort them;
#   - zip's DOS dates are local times, and staged folders get the modes of the umask.
# So the staged folder is packed by tar and zip as before CPack: entries sorted by name, owner
# and group root, folders 0755 and files readable by all and writable by the owner only,
# every date SOURCE_DATE_EPOCH (default: the time of the last commit), no time of packing and
# no extra attributes. This is the whole of the post-processing; what goes into the archive,
# under which names, is install()'s and CPack's.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  execute_process(COMMAND git -C "${CPACK_QUIVO_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch 0)
  endif()
endif()
set(ENV{TZ} UTC)
set(ENV{LC_ALL} C)

# CPACK_PACKAGING_INSTALL_PREFIX is /FOLDER, staged below the temporary directory.
string(REGEX REPLACE "^/" "" folder "${CPACK_PACKAGING_INSTALL_PREFIX}")
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
if(folder STREQUAL "" OR folder MATCHES "/" OR NOT IS_DIRECTORY "${stage}/${folder}")
  message(FATAL_ERROR "reproducible archives: no staged folder ${stage}/${folder}")
endif()
execute_process(COMMAND find "${folder}" -type d -exec chmod 0755 {} +
                COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY "${stage}")
execute_process(COMMAND find "${folder}" -type f -exec chmod go-w,a+r {} +
                COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY "${stage}")
execute_process(COMMAND find "${folder}" -exec touch -h -d @${epoch} {} +
                COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY "${stage}")

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${archive}")
  if(archive MATCHES "\\.tar\\.gz$")
    execute_process(
      COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${epoch}
                  --format=gnu -cf - "${folder}"
      COMMAND gzip -9 -n
      OUTPUT_FILE "${archive}" WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
  elseif(archive MATCHES "\\.zip$")
    # -X: no extra attributes (owner, times beyond the DOS date); -D: no folder entries.
    execute_process(
      COMMAND find "${folder}"
      COMMAND sort
      COMMAND zip -q -X -D -@ "${archive}"
      WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
  else()
    message(FATAL_ERROR "reproducible archives: no rule for ${archive}")
  endif()
endforeach()
