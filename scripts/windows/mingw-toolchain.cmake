# Cross compiling for 64-bit Windows with Debian's mingw-w64 (posix threads flavour).
# Used to build Qt itself; programs then pass Qt's own <prefix>/lib/cmake/Qt6/qt.toolchain.cmake,
# which chains to a copy of this file kept beside the Qt build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TRAVOMEL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRAVOMEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRAVOMEL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TRAVOMEL_MINGW}-windres)

# Libraries and headers come from the mingw tree (and from Qt's prefix, which qt.toolchain.cmake
# adds); tools such as moc and rcc run on the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TRAVOMEL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
