# What the Linux build of the platform libraries links, found once for the project and for the
# fuzzers' project, which builds the same libraries again.
set(SYSTEM_FOLDER linux)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
qt_standard_project_setup()
find_package(PkgConfig REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
# The Qt layer asks the X11 connection itself for a few things.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
