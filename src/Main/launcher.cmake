# launcherwindow: the launcher window TfmLauncher, which shows the book in its browser or hands
# it to the desktop book viewer. Its layout resource "TFMLAUNCHER" is not in this archive (the
# linker would drop it there as unreferenced): programs link quivo_layouts themselves.
add_library(launcherwindow STATIC ${CMAKE_CURRENT_LIST_DIR}/Launcher.cpp)
target_include_directories(launcherwindow PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(launcherwindow PUBLIC platform)
