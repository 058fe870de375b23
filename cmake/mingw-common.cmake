# Shared part of both mingw-w64 toolchain files; MINGW_TRIPLET names the target.
# QUIVO_MINGW_THREADS picks the compiler variant: "win32" (the default, for what we ship: no
# winpthread in the executables, about 25 KiB less stub) or "posix" (for the tree that builds
# and runs the tests, whose std::thread and std::mutex the win32 variant lacks).
set(QUIVO_MINGW_THREADS win32 CACHE STRING "mingw-w64 thread model: win32 or posix")
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-${QUIVO_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-${QUIVO_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No link time stamp in the PE header (it is 0 instead): two builds of one commit give the
# same executables, so release archives can be compared byte for byte. A link option rather
# than the *_LINKER_FLAGS_INIT variables, which a tree configured earlier would not pick up.
add_link_options(-Wl,--no-insert-timestamp)
