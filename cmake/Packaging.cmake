# Debian packages with CPack: `cpack -G DEB` in the build folder (or scripts/packages.sh) makes
# pondra-ludo (the game, its assets, desktop entry and icon, and the browser build where one was
# made) and pondra-server (the server, its systemd unit, /etc/pondra/pondra-server.conf and the
# maintainer scripts that create its user). What only a package needs is in components excluded
# from a plain `cmake --install`, which installs as before.
set(PONDRA_PACKAGE_MAINTAINER "Pondra Ludo developers <pondra-ludo@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")
set(PONDRA_WEB_PLAY_DIR "${CMAKE_SOURCE_DIR}/build-web/play"
    CACHE PATH "the browser build's page folder (scripts/web.sh) packaged into pondra-ludo where it exists")
set(pondra_packaging "${CMAKE_SOURCE_DIR}/packaging")

# Debian keeps games in /usr/games; the game finds its assets from there as from bin/
# (../share/pondra-ludo/assets). A plain `cmake --install` keeps it in bin/.
install(TARGETS pondra-ludo RUNTIME DESTINATION games COMPONENT game_deb EXCLUDE_FROM_ALL)

# The browser build, served by `pondra-server --web-root /usr/share/pondra-ludo/play`.
install(DIRECTORY "${PONDRA_WEB_PLAY_DIR}/" DESTINATION ${CMAKE_INSTALL_DATADIR}/pondra-ludo/play
        COMPONENT game_web EXCLUDE_FROM_ALL OPTIONAL)

# Installs `source` compressed as Debian wants it (gzip -9n) as `dir`/`name` under the prefix.
function(pondra_install_gzipped source dir name component)
  install(CODE "
    set(to \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}\")
    file(MAKE_DIRECTORY \"\${to}\")
    execute_process(COMMAND gzip -9nc \"${source}\" OUTPUT_FILE \"\${to}/${name}\" COMMAND_ERROR_IS_FATAL ANY)
    " COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

pondra_install_gzipped("${pondra_packaging}/man/pondra-ludo.6" ${CMAKE_INSTALL_MANDIR}/man6 pondra-ludo.6.gz game_deb)
pondra_install_gzipped("${pondra_packaging}/man/pondra-server.1" ${CMAKE_INSTALL_MANDIR}/man1 pondra-server.1.gz
                       server_deb)

# Each package's copyright and changelog, as Debian places them.
string(TIMESTAMP pondra_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(package pondra-ludo pondra-server)
  set(doc "${CMAKE_BINARY_DIR}/packaging/${package}")
  file(READ "${pondra_packaging}/debian/changelog.in" text)
  string(REPLACE "@PACKAGE@" "${package}" text "${text}")
  string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" text "${text}")
  string(REPLACE "@MAINTAINER@" "${PONDRA_PACKAGE_MAINTAINER}" text "${text}")
  string(REPLACE "@DATE@" "${pondra_changelog_date}" text "${text}")
  file(WRITE "${doc}/changelog" "${text}")
  if(package STREQUAL pondra-ludo)
    set(component game_deb)
  else()
    set(component server_deb)
  endif()
  install(FILES "${pondra_packaging}/debian/copyright" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
  pondra_install_gzipped("${doc}/changelog" ${CMAKE_INSTALL_DATADIR}/doc/${package} changelog.gz ${component})
endforeach()

# The server's service and its configuration file, printed by the program itself from its
# option table, so the file lists every flag with its default.
install(FILES "${pondra_packaging}/systemd/pondra-server.service" DESTINATION /lib/systemd/system
        COMPONENT server_deb EXCLUDE_FROM_ALL)
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}/etc/pondra\")
  execute_process(COMMAND \"$<TARGET_FILE:pondra-server>\" --print-config
                  OUTPUT_FILE \"\$ENV{DESTDIR}/etc/pondra/pondra-server.conf\" COMMAND_ERROR_IS_FATAL ANY)
  " COMPONENT server_deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pondra-ludo)
set(CPACK_PACKAGE_VENDOR "Pondra Ludo developers")
set(CPACK_PACKAGE_CONTACT "${PONDRA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_SET_DESTDIR ON)  # the unit and the configuration file go to /lib and /etc, outside the prefix
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)  # with DESTDIR, the prefix the package installs under
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL game_assets game_web game_deb server server_deb)
foreach(component game_assets game_web game_deb)
  string(TOUPPER ${component} upper)
  set(CPACK_COMPONENT_${upper}_GROUP ludo)
endforeach()
set(CPACK_COMPONENT_SERVER_GROUP server)
set(CPACK_COMPONENT_SERVER_DEB_GROUP server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")

set(CPACK_DEBIAN_LUDO_PACKAGE_NAME pondra-ludo)
set(CPACK_DEBIAN_LUDO_PACKAGE_SECTION games)
set(CPACK_DEBIAN_LUDO_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_LUDO_DESCRIPTION "board game of four tokens racing home, for two to four players
Race your four tokens from the yard round the ring and up your home column,
against the computer, with friends on one device, or online in rooms of two
or four found at random or by a seven-digit code. Without a server to play
on, the game runs one in its own process.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME pondra-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_DESCRIPTION "room, record and login server of the Pondra Ludo board game
One process on one port: the rooms the games meet in (WebSocket), the
players' records, logins and pictures, health, metrics and a status page.
Runs as the systemd service pondra-server, configured in
/etc/pondra/pondra-server.conf, with its database in /var/lib/pondra.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${pondra_packaging}/debian/postinst;${pondra_packaging}/debian/prerm;${pondra_packaging}/debian/postrm;${pondra_packaging}/debian/conffiles")

include(CPack)
