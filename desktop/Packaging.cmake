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
# dpkg-shlibdeps adds the libraries the programs link (Qt, fontconfig, the C and C++
# run-times); the font the forms ask for is no library, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
