# Shared part of both mingw-w64 toolchain files; MINGW_TRIPLET names the target.
# QUIVO_MINGW_THREADS picks the compiler variant: "posix" (needed by GoogleTest, which uses
# std::mutex) or "win32" (no winpthread in the executables: the smaller product stub).
set(QUIVO_MINGW_THREADS posix CACHE STRING "mingw-w64 thread model: posix or win32")
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-${QUIVO_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-${QUIVO_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
