# Settings of the Windows build: Unicode programs with the system's W calls, a GUI
# subsystem for the two programs (WIN32_EXECUTABLE), the C++ run-time linked in (the
# toolchain file), and the tests run through Wine.
enable_language(C)
enable_language(RC)

# Both programs and their files sit at the top of the installed folder.
set(CMAKE_INSTALL_BINDIR . CACHE PATH "Where the programs go, relative to the installed folder")

add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601)
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-municode>)
add_link_options(-municode)

# ctest runs each test program through Wine in a prefix of the build tree (tests/windows).
find_program(WINE_COMMAND wine)
if(WINE_COMMAND)
  set(WINE_TEST_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${WINE_TEST_PREFIX})
endif()
