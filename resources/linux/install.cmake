# Installing as a Linux desktop program (`cmake --install`, and the Debian package
# from `cpack -G DEB`): the executables, a desktop entry that opens GB/GBC/GBA files,
# the icon in the hicolor theme, AppStream metadata and the man pages.
include(GNUInstallDirs)
set(app_id org.brindlecast.Brindlecast)
set(linux_dir ${CMAKE_CURRENT_LIST_DIR})

if(TARGET brindlecast)
  install(TARGETS brindlecast RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS brindlecast-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(${linux_dir}/${app_id}.metainfo.xml ${CMAKE_BINARY_DIR}/linux/${app_id}.metainfo.xml @ONLY)
configure_file(${linux_dir}/brindlecast.6 ${CMAKE_BINARY_DIR}/linux/brindlecast.6 @ONLY)
configure_file(${linux_dir}/brindlecast-headless.6 ${CMAKE_BINARY_DIR}/linux/brindlecast-headless.6 @ONLY)
install(FILES ${linux_dir}/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/linux/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/linux/brindlecast.6 ${CMAKE_BINARY_DIR}/linux/brindlecast-headless.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${linux_dir}/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${app_id}.png)
endforeach()
install(FILES ${BRINDLECAST_ROOT}/resources/license.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brindlecast RENAME copyright)

# The Debian package: its run-time dependencies are worked out by dpkg-shlibdeps from
# the shared libraries the executables link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindlecast)
set(CPACK_PACKAGE_VENDOR "The Brindlecast developers")
set(CPACK_PACKAGE_CONTACT "The Brindlecast developers <developers@brindlecast.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Emulator of the Game Boy family and the Game Boy Advance")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Emulator of the Game Boy family and the Game Boy Advance\n Runs Game Boy, Game Boy Color, Super Game Boy and Game Boy Advance games in a\n window with sound, battery saves, screenshots, the Game Boy Printer and\n debugger windows, plus a headless runner for tests and automation.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL opens libGL itself and we open libarchive when an archive is loaded, so no
# library dependency names them; the menus need the font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libarchive13, fonts-dejavu-core")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
