# Cross toolchain for Windows: Debian's MinGW-w64 (x86_64, posix threads) against a Qt for
# Windows built with the same compiler (scripts/qt-windows.sh puts one in build/qt-windows).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake -DQT_WINDOWS_ROOT=<folder> \
#         -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake ...
# QT_WINDOWS_ROOT holds qt/ and sqlite/; Debian's own Qt 6.4 supplies moc, rcc and uic.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_AR           /usr/bin/${TOOLCHAIN_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${TOOLCHAIN_PREFIX}-ranlib CACHE FILEPATH "")
set(QT_WINDOWS_ROOT "" CACHE PATH "folder holding the unpacked qt/ and sqlite/")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QT_WINDOWS_ROOT)
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX} ${QT_WINDOWS_ROOT}/qt ${QT_WINDOWS_ROOT}/sqlite)
set(CMAKE_PREFIX_PATH ${QT_WINDOWS_ROOT}/qt)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The runtime dependencies of what gets installed are read with MinGW's objdump.
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND /usr/bin/${TOOLCHAIN_PREFIX}-objdump)
