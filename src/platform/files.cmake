# platform_files: file streams, paths and folders, folder security, the shell's folders and
# ShellExecuteA, the string table, the registry reader and the session lock (a named mutex over
# kernel handles).
add_library(platform_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FileStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileSystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Security.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StringTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SessionLock.cpp)
target_include_directories(platform_files PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_files PUBLIC platform_core shell32 ole32 advapi32 user32)
# Nothing in the session lock raises or lets an error through (it calls the system alone), and
# unwind tables for it would only make the launcher larger.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/SessionLock.cpp PROPERTIES
                            COMPILE_OPTIONS -fno-exceptions)
