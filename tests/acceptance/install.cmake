# Installing: `cmake --install` into a temporary DESTDIR, and the Debian package. Both
# need the desktop program built (the installation is the whole program).
if(TARGET brindlecast)
  find_program(INSTALL_DESKTOP_VALIDATE desktop-file-validate)
  find_program(INSTALL_APPSTREAMCLI appstreamcli)
  find_program(INSTALL_DPKG_DEB dpkg-deb)
  find_program(INSTALL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  add_test(NAME install_destdir
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/../install/install_check.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/install_destdir)
  add_test(NAME install_deb_package
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/../install/deb_check.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/install_deb)
  set_tests_properties(install_destdir install_deb_package PROPERTIES LABELS acceptance TIMEOUT 300)
  if(NOT INSTALL_DESKTOP_VALIDATE OR NOT INSTALL_APPSTREAMCLI)
    set_tests_properties(install_destdir PROPERTIES DISABLED ON)
  endif()
  if(NOT INSTALL_DPKG_DEB OR NOT INSTALL_DPKG_SHLIBDEPS)
    set_tests_properties(install_deb_package PROPERTIES DISABLED ON)
  endif()
endif()
