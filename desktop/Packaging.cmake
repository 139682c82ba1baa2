# The Debian package, made by cpack from the install rules: both programs, the command
# interpreter beside them, the desktop entries and the icons.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmark-tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillmark and Tarnwick maintainers")
set(CPACK_PACKAGE_CONTACT "Quillmark and Tarnwick maintainers <maintainers@users.noreply.c-seed-b93348f1.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Japanese text picture viewer and hidden batch runner")
set(CPACK_PACKAGE_DESCRIPTION
  "Two small Japanese desktop programs that are used together.\n"
  "Quillmark renders the text 談話室 into a vector picture and shows it, plain or\n"
  "stretched to 230 x 130 pixels.\n"
  "Tarnwick writes a short batch script beside itself, runs it out of sight\n"
  "through the included command interpreter (batchcmd), which starts Quillmark\n"
  "and writes a directory listing, and reports when it has ended.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (with file, which cpack uses to find the programs) names the libraries the
# programs link; without them cpack would quietly leave those out, so the list below stands
# in. The font the forms ask for is no library and is always named.
find_program(DPKG_SHLIBDEPS_COMMAND dpkg-shlibdeps)
find_program(FILE_COMMAND file)
if(DPKG_SHLIBDEPS_COMMAND AND FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
else()
  message(STATUS "Package: dpkg-shlibdeps or file is missing (packages dpkg-dev, file); the package names its libraries from a fixed list")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, libc6 (>= 2.34), libfontconfig1 (>= 2.12.6), libgcc-s1 (>= 3.0), libglib2.0-0 (>= 2.32), libqt6core6 (>= 6.4.0), libqt6gui6 (>= 6.4.0), libqt6widgets6 (>= 6.4.0), libstdc++6 (>= 11)")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
