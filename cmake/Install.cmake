# What `cmake --install` puts on a system, and the Debian package CPack makes of it: the program, its
# manual page, its menu entry, its icon in the usual sizes, and the copyright file and changelog. Nothing
# else is installed: the engine and toolkit are static libraries linked into the program, and the program
# reads no files of its own.
include(GNUInstallDirs)

install(TARGETS tablets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tablets.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The manual page and the changelog go compressed, as Debian keeps them; -n leaves out the time stamp, so
# the same sources give the same bytes.
find_program(TABLETS_GZIP gzip REQUIRED)
foreach(doc tablets.6 changelog)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${doc}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND ${TABLETS_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/${doc} > ${PROJECT_BINARY_DIR}/packaging/${doc}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${doc} VERBATIM)
endforeach()
add_custom_target(tablets_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/tablets.6.gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/tablets.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tablets)
# Drawn from the logo picture by tools/make_icons.sh; packaging/icons/<N>x<N>.png is the N-pixel icon.
file(GLOB TABLETS_ICONS CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/packaging/icons
  ${PROJECT_SOURCE_DIR}/packaging/icons/*.png)
foreach(icon IN LISTS TABLETS_ICONS)
  get_filename_component(size ${icon} NAME_WE)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${icon}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps RENAME tablets.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tablets)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tablets developers")
set(CPACK_PACKAGE_CONTACT "The Tablets developers <tablets@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive 3D showcase of picture tablets")
set(CPACK_PACKAGE_DESCRIPTION "One full-screen window with a sky, two lights, a turning logo sphere
and 36 picture tablets in four tilted panels. A press on a tablet flips it half
a turn and gives it a new picture. Runs on X11 with OpenGL; its pictures are
built into the program.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# Debian ships its programs stripped; `cmake --install` keeps the symbols unless given --strip.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program opens libGL.so.1 and libGLU.so.1 by name at run time, where dpkg-shlibdeps cannot see them,
# and draws with Mesa's drivers: these are added to the computed dependencies. Its text is drawn in the
# DejaVu fonts (the family the content asks for is mapped to them), the fonts it is tested with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libglu1-mesa, libgl1-mesa-dri, fonts-dejavu-core")
include(CPack)
