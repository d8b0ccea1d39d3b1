# Installing Velmora: the program and its command-line tools in bin/, the
# desktop entry and the application icon under share/, and a Debian package
# through CPack (cpack -G DEB in the build folder).
include(GNUInstallDirs)

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(tool velmora-echo velmora-imgtool velmora-reg velmora-design velmora-history velmora-agent velmora-path)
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
# The reference README links to, one file per topic, with its pictures.
file(GLOB reference_docs "${PROJECT_SOURCE_DIR}/docs/*.md" "${PROJECT_SOURCE_DIR}/docs/*.png")
install(FILES ${reference_docs} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora/docs)
# What Debian asks of every package's documentation folder: the copyright in
# its machine-readable form and the changelog, compressed without name and
# time (a native package's is changelog.gz).
install(FILES "${PROJECT_SOURCE_DIR}/resources/debian/copyright" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)
add_custom_command(OUTPUT changelog.gz
  COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/resources/debian/changelog" > changelog.gz
  DEPENDS "${PROJECT_SOURCE_DIR}/resources/debian/changelog")
add_custom_target(velmora_changelog ALL DEPENDS "${PROJECT_BINARY_DIR}/changelog.gz")
install(FILES "${PROJECT_BINARY_DIR}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)
# For a fleet: Prometheus rules and a Grafana dashboard over the metrics
# the program and the agent serve.
install(FILES "${PROJECT_SOURCE_DIR}/resources/prometheus/velmora-rules.yml"
              "${PROJECT_SOURCE_DIR}/resources/prometheus/prometheus-example.yml"
              "${PROJECT_SOURCE_DIR}/resources/prometheus/agent.conf.example"
              "${PROJECT_SOURCE_DIR}/resources/grafana/velmora-dashboard.json"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora)
# The agent's service, not enabled by the package: systemctl enable --now
# velmora-agent once /etc/velmora/agent.conf names the targets.
# Under the prefix (never the build machine's own /lib), where systemd looks
# for a package's units: /usr/lib/systemd/system.
install(FILES "${PROJECT_SOURCE_DIR}/resources/systemd/velmora-agent.service" DESTINATION lib/systemd/system)
# One completion file serves every tool; bash-completion loads a command's
# completion by the command's name, so each tool's name is a link to it.
set(completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES "${PROJECT_SOURCE_DIR}/resources/completion/velmora" DESTINATION ${completions})
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/completion-links")
foreach(command velmora-echo velmora-history velmora-imgtool velmora-reg velmora-design velmora-agent velmora-path)
  file(CREATE_LINK velmora "${PROJECT_BINARY_DIR}/completion-links/${command}" SYMBOLIC)
  install(FILES "${PROJECT_BINARY_DIR}/completion-links/${command}" DESTINATION ${completions})
endforeach()

set(CPACK_PACKAGE_NAME "velmora")
set(CPACK_PACKAGE_VENDOR "Velmora developers")
set(CPACK_PACKAGE_CONTACT "Velmora developers <maintainers@velmora.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop latency monitor with a floating overlay and a tray icon")
# The extended description, as package managers show it below the summary
# (CPack puts the summary first itself). No double quotes: CPack mangles them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velmora watches the round-trip time to one host. Every few seconds it sends
an ICMP echo request and shows the result in a small overlay that floats on
the desktop (Ping: 23ms, or a status such as Request Timeout) and in the
colour of its tray icon: green, yellow or red by limits you can move.
.
A settings window edits the target, interval, payload size, TTL and timeout
and the overlay's size, colours, font and transparency with a live preview.
Every probe is kept in a local history, drawn as a graph with loss,
percentiles and jitter; optional alerts, a Prometheus endpoint and timed TCP
connects where ICMP is not allowed.
.
Command-line tools ping a host the way the program does (velmora-echo, with
ping's short options), read and export the history (velmora-history) and
edit the settings (velmora-reg). Velmora runs under X11 and in Wayland
sessions through XWayland.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.example.org/")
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
