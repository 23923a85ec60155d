# Run by cmake --install: installs the logger's systemd unit with its ExecStart
# naming the program of this prefix, whatever --prefix was given.
# Expects TAVRIN_UNIT_SOURCE, TAVRIN_BINDIR and TAVRIN_UNIT_WORK_DIR (in the build tree).
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
get_filename_component(unit_name "${TAVRIN_UNIT_SOURCE}" NAME)
set(unit "${TAVRIN_UNIT_WORK_DIR}/${unit_name}")

file(READ "${TAVRIN_UNIT_SOURCE}" text)
string(REPLACE "ExecStart=/usr/local/bin/tavrin-log " "ExecStart=${prefix}/${TAVRIN_BINDIR}/tavrin-log "
       text "${text}")
file(WRITE "${unit}" "${text}")
# file(INSTALL) adds DESTDIR, tells what it installs and lists it in the manifest.
file(INSTALL "${unit}" DESTINATION "${prefix}/lib/systemd/system")
