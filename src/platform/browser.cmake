# The web browser host: the OLE site and container for the system's browser control.
add_library(platform_browser STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BrowserSite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BrowserHost.cpp)
target_include_directories(platform_browser PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_browser PUBLIC platform_core ole32 oleaut32 uuid)
