# Cross-compiles Windows binaries with MinGW-w64 (posix threads) and runs them under Wine.
# The shipped build is 32-bit (x86): it runs on every Windows version the program supports,
# 32- and 64-bit. LARKDECK_ARCH=x86_64 makes a 64-bit build of the same tree.
set(LARKDECK_ARCH i686 CACHE STRING "Target processor: i686 (shipped) or x86_64")
set_property(CACHE LARKDECK_ARCH PROPERTY STRINGS i686 x86_64)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LARKDECK_ARCH)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${LARKDECK_ARCH})
set(triple ${LARKDECK_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../env/wine-run.sh)
