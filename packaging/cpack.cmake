# The Debian package (scripts/package): CPack's DEB generator over the
# install rules. The shared libraries the programs link (libtelnet, libpng,
# ncurses, the C++ runtime) become Depends through dpkg-shlibdeps; SDL2 is
# opened only for the window display, so it is a recommendation.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorbit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorbit developers <quorbit@quorbit.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "trivia game door for bulletin board systems")
# Debian's lines of the long description are at most 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Quorbit is a trivia game that a BBS runs as a door: a caller rolls a die,"
  "the face picks one of six categories and a question is drawn. It reads"
  "every common drop file, plays on a serial port, a socket, telnet or"
  "standard I/O, to ANSI and RIPscrip callers, and comes with quoredit,"
  "the sysop's question editor, and quorleague, which ranks the scores in"
  "a bulletin and carries them between the boards of an InterBBS league.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": those programs go to /usr/games, which a BBS started as a
# service does not have on its PATH.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")
# A league's mail goes through binkd; quorleague only writes its files.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binkd")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
