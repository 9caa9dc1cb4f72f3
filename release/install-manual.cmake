# Run by cmake --install (and so by cpack): the manual page, with the data
# folder it names taken from the prefix actually installed into, compressed
# as Debian keeps manual pages. Set by the install rule: OCTA_MANUAL_SOURCE,
# OCTA_MANUAL_WORK (a build folder), OCTA_DATADIR and OCTA_MANDIR (relative
# to the prefix), OCTA_MAKE_ARCHIVE and PROJECT_VERSION.
set(OCTA_DATA_DIR "${CMAKE_INSTALL_PREFIX}/${OCTA_DATADIR}/octa")
# Installs into different places may run at once (a package being built
# while the tests install): each gets a folder of its own.
string(SHA1 destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(work ${OCTA_MANUAL_WORK}/manual-${destination})
configure_file(${OCTA_MANUAL_SOURCE} ${work}/octa.6 @ONLY)
execute_process(COMMAND ${OCTA_MAKE_ARCHIVE} gzip ${work}/octa.6 ${work}/octa.6.gz COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${OCTA_MANDIR}/man6" TYPE FILE FILES ${work}/octa.6.gz)
file(REMOVE_RECURSE ${work})
