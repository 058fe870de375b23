# The web browser: the OLE site and container for the system's browser control, and the
# TWebBrowser control that puts it on a form.
add_library(platform_browser STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BrowserSite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BrowserHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebBrowser.cpp)
target_include_directories(platform_browser PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# platform_gui makes TWebBrowser by class name and this builds on its controls: the two
# static libraries need each other, which CMake resolves by repeating them at link time.
target_link_libraries(platform_browser PUBLIC platform_core platform_gui ole32 oleaut32 uuid)
# The site's methods are called only by the browser control, from inside the system's own code,
# which no C++ exception can cross: the site throws nothing and needs no unwind tables, which
# would only make the stub bigger.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/BrowserSite.cpp PROPERTIES COMPILE_OPTIONS -fno-exceptions)
