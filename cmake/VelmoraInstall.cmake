# Installing Velmora: the program and its command-line tools in bin/, the
# desktop entry and the application icon under share/, and a Debian package
# through CPack (cpack -G DEB in the build folder).
include(GNUInstallDirs)

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(tool velmora-echo velmora-imgtool velmora-reg velmora-design)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The raw-socket helper is no command for users: it lives in libexec, where
# velmora and velmora-echo look for it (../libexec/velmora beside bin/).
install(TARGETS velmora-icmp-helper RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/velmora)
install(FILES "${PROJECT_SOURCE_DIR}/resources/desktop/velmora.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${PROJECT_SOURCE_DIR}/resources/art/velmora-64.png"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME velmora.png)
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

set(CPACK_PACKAGE_NAME "velmora")
set(CPACK_PACKAGE_VENDOR "Velmora developers")
set(CPACK_PACKAGE_CONTACT "Velmora developers <maintainers@velmora.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop latency monitor with a floating overlay and a tray icon")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
# The build keeps debug information; the package does not.
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The shared libraries the binaries link (Qt 6, libpng, ...) become the
# package's dependencies; zlib is opened at run time, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "zlib1g, qt6-qpa-plugins, fonts-dejavu-core")
# Qt's Wayland platform: only used in a Wayland session without XWayland
# (the overlay prefers X11), where Qt could not start at all without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# Sending echoes needs a raw socket unless ping sockets are allowed for the
# user's group; the package grants cap_net_raw to velmora-icmp-helper alone,
# never to a program that loads Qt.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/resources/debian/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_GENERATOR "DEB")
include(CPack)
