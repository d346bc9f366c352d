# The Windows installer CPack makes with NSIS (makensis, Debian's nsis): tablets.exe and the copyright file
# in the program's folder, a Start-menu shortcut with the logo as its icon (the program's own icon resource),
# and an uninstaller that takes all of it away again. The program needs no DLL beside it (static runtime).
install(TARGETS tablets RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION . RENAME copyright.txt)

set(CPACK_GENERATOR NSIS)
# Values reach the NSIS script as written here (backslashes, "${...}").
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME Tablets)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tablets developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive 3D showcase of picture tablets")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tablets)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tablets)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The Start-menu folder "Tablets" with the shortcut "Tablets" to tablets.exe; the shortcut takes the icon
# from the program, and Add/Remove Programs shows the same one.
set(CPACK_PACKAGE_EXECUTABLES tablets Tablets)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME tablets.exe)
set(CPACK_NSIS_DISPLAY_NAME Tablets)
set(CPACK_NSIS_PACKAGE_NAME Tablets)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/packaging/icons/tablets.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/packaging/icons/tablets.ico)
# The entry in Windows' list of programs: NoModify and NoRepair as the numbers Windows reads (the template
# writes them as strings), and the size on disk, in KiB, measured once installed.
set(tablets_uninstall_key "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  WriteRegDWORD SHCTX '${tablets_uninstall_key}' 'NoModify' 1
  WriteRegDWORD SHCTX '${tablets_uninstall_key}' 'NoRepair' 1
  \${GetSize} '$INSTDIR' '/S=0K' $0 $1 $2
  WriteRegDWORD SHCTX '${tablets_uninstall_key}' 'EstimatedSize' $0")
# The uninstaller removes the folder's key under the vendor's and then the vendor's key itself, which holds
# nothing else of ours (the template leaves it behind, empty).
set(tablets_vendor_key "Software\\${CPACK_PACKAGE_VENDOR}")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  DeleteRegKey SHCTX '${tablets_vendor_key}\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}'
  DeleteRegKey /ifempty SHCTX '${tablets_vendor_key}'")
# 64-bit programs go to "Program Files", 32-bit ones to "Program Files (x86)" on a 64-bit system.
# The 64-bit installer is a 64-bit program itself (NSIS's amd64 stubs), so it runs where the program runs.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_SYSTEM_NAME win32)
endif()
# GetSize, for EstimatedSize.
string(APPEND CPACK_NSIS_DEFINES "\n!include FileFunc.nsh")
include(CPack)
