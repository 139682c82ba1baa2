# Settings of the Windows build: Unicode programs with the system's W calls, a GUI
# subsystem for the two programs (WIN32_EXECUTABLE), the C++ run-time linked in (the
# toolchain file), and the tests run through Wine.
enable_language(C)
enable_language(RC)

# Both programs and their files sit at the top of the installed folder.
set(CMAKE_INSTALL_BINDIR . CACHE PATH "Where the programs go, relative to the installed folder")

# The lowest Windows the programs run on: Windows 7 (6.1). The headers offer what it has, and
# the executables' headers say so, which is where the system's loader reads it.
set(WINDOWS_LOWEST_VERSION 6.1)
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601)
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-municode>)
string(REPLACE "." ";" lowest ${WINDOWS_LOWEST_VERSION})
list(GET lowest 0 lowest_major)
list(GET lowest 1 lowest_minor)
add_link_options(-municode
  LINKER:--major-os-version,${lowest_major},--minor-os-version,${lowest_minor}
  LINKER:--major-subsystem-version,${lowest_major},--minor-subsystem-version,${lowest_minor})

# A program as it is shipped: its debug information, whatever the libraries linked in brought,
# goes into debug/NAME.exe.debug, and bin/ keeps the stripped program, which names that file
# for a debugger. The packages install bin/'s programs as they are.
set(WINDOWS_DEBUG_DIRECTORY ${CMAKE_BINARY_DIR}/debug)
function(windows_keep_debug_information_apart target)
  set(debug_file ${WINDOWS_DEBUG_DIRECTORY}/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WINDOWS_DEBUG_DIRECTORY}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
    COMMENT "Keeping the debug information of ${target} apart"
    VERBATIM)
endfunction()

# ctest runs each test program through Wine in a prefix of the build tree (tests/windows).
find_program(WINE_COMMAND wine)
if(WINE_COMMAND)
  set(WINE_TEST_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${WINE_TEST_PREFIX})
endif()
