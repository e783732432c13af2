# Cross-compiling lexoconv.exe for 64-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The runtime (libgcc, libstdc++, winpthread) is linked statically, so the
# .exe runs alone on any Windows. Tests are not built when cross-compiling.
#
# For code added later: anything POSIX-only (fontconfig, FreeType, iconv...)
# is linked under if(NOT WIN32); the Win32 side links its system libraries
# under if(WIN32) (gdi32 for the TrueType gaiji fonts, see src/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LEXOCONV_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model gives the complete C++ standard library.
find_program(CMAKE_CXX_COMPILER NAMES ${LEXOCONV_MINGW_PREFIX}-g++-posix ${LEXOCONV_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${LEXOCONV_MINGW_PREFIX}-gcc-posix ${LEXOCONV_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${LEXOCONV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LEXOCONV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# A release .exe carries no symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# The tests run the Linux binary; wine runs the .exe from scripts/test-windows.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
