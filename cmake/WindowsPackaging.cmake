# The Windows packages, made by cpack in build-windows (packages/): a zip to unpack anywhere,
# and an installer for the current user alone, without administrator rights, with Start-menu
# entries and an uninstaller. In both, Tarnwick keeps its script and listing beside itself.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME quillmark-tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillmark and Tarnwick maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Japanese text picture viewer and hidden batch runner")
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Quillmark Tarnwick")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Quillmark Tarnwick")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES TRUE)
if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt COPYONLY)
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt)
endif()

# Start-menu entries: executable name, then the entry's text.
set(CPACK_PACKAGE_EXECUTABLES Quillmark Quillmark Tarnwick Tarnwick)
set(CPACK_NSIS_DISPLAY_NAME "Quillmark Tarnwick ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Quillmark Tarnwick")
set(CPACK_NSIS_INSTALLED_ICON_NAME Tarnwick.exe)
set(CPACK_NSIS_INSTALL_ROOT "$LOCALAPPDATA\\\\Programs")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# What Tarnwick wrote beside itself goes with the programs.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  Delete \\\"$INSTDIR\\\\TestDir.TXT\\\"
  Delete \\\"$INSTDIR\\\\Testbat.BAT\\\"")

# CPack's installer script asks for administrator rights and installs for all users when it
# gets them; this one stays with the user who runs it: the same script with the user's level,
# the user's shell folders and the user's part of the registry.
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in nsis_template)
string(REPLACE "RequestExecutionLevel admin" "RequestExecutionLevel user" nsis_template "${nsis_template}")
string(REPLACE "SetShellVarContext all" "SetShellVarContext current" nsis_template "${nsis_template}")
string(REPLACE "HKLM \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
  "HKCU \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" nsis_template "${nsis_template}")
foreach(required "RequestExecutionLevel user" "SetShellVarContext current")
  string(FIND "${nsis_template}" "${required}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "CPack's NSIS script has changed: cannot make it install per user (${required})")
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/packaging/NSIS.template.in "${nsis_template}")
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_BINARY_DIR}/packaging)

include(CPack)
