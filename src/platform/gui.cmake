# platform_gui: the windowing classes (application object, forms read from stored layouts,
# label, button, progress bar, timer) and the form-stream reader they load layouts with.
add_library(platform_gui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FormStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Component.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Label.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgressBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Timer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowClass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Screen.cpp)
target_include_directories(platform_gui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# The control factory makes the browser control by class name once the browser host exists;
# the two libraries then need each other.
target_link_libraries(platform_gui PUBLIC platform_core comctl32 ole32 $<TARGET_NAME_IF_EXISTS:platform_browser>)
# The density calls reach nothing but the system: no exception starts or passes there, so the
# stub carries no unwind tables for them.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Screen.cpp PROPERTIES COMPILE_OPTIONS -fno-exceptions)
