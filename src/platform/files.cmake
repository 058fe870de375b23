# platform_files: file streams, paths and folders, folder security, the shell's folders and
# ShellExecuteA, the string table and the registry reader.
add_library(platform_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FileStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileSystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Security.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StringTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Registry.cpp)
target_include_directories(platform_files PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_files PUBLIC platform_core shell32 ole32 advapi32)
