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
# The programs of bin/ are stripped already (windows_keep_debug_information_apart): the
# packages carry them byte for byte.
set(CPACK_STRIP_FILES FALSE)
if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt COPYONLY)
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt)
endif()

# Start-menu entries: the program's path in the installed folder, then the entry's text. The
# programs sit at the top of that folder (CMAKE_INSTALL_BINDIR).
set(CPACK_NSIS_MENU_LINKS Quillmark.exe Quillmark Tarnwick.exe Tarnwick)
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
# Uninstalling leaves nothing behind: the vendor's key goes once it is empty, and the copy of
# the uninstaller that runs from the temporary folder goes with its folder at the system's
# next start (the system's own removal, asked for when the copy starts, takes the folder first,
# while the copy is still in it).
set(vendor_key_removal "DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"\n")
string(REPLACE "${vendor_key_removal}" "${vendor_key_removal}\
  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\"
  StrCmp \"$EXEDIR\" \"$INSTDIR\" uninstallerCopyRemoved
    Delete /REBOOTOK \"$EXEPATH\"
    RMDir /REBOOTOK \"$EXEDIR\"
  uninstallerCopyRemoved:
" nsis_template "${nsis_template}")
foreach(required "RequestExecutionLevel user" "SetShellVarContext current" "uninstallerCopyRemoved:")
  string(FIND "${nsis_template}" "${required}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "CPack's NSIS script has changed: cannot make it install per user (${required})")
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/packaging/NSIS.template.in "${nsis_template}")
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_BINARY_DIR}/packaging)

include(CPack)
