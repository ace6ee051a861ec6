# Run by `cmake --install` and by CPack: installs the example service with ExecStart naming
# the program where this installation puts it. The prefix is known only now, since
# `cmake --install --prefix` and the Debian package (/usr) give their own.
# Needs QUANDEL_SERVICE_TEMPLATE, QUANDEL_BIN_DIR, QUANDEL_EXAMPLES_DIR and QUANDEL_WORK_DIR.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(QUANDEL_PROGRAM "${prefix}/${QUANDEL_BIN_DIR}/quandel")
# One work directory for each destination, so that installations run side by side (the
# tests make several at once) never write the same file.
string(SHA1 destination "$ENV{DESTDIR}${prefix}")
set(work "${QUANDEL_WORK_DIR}/${destination}")
configure_file("${QUANDEL_SERVICE_TEMPLATE}" "${work}/quandel.service" @ONLY)
file(INSTALL DESTINATION "${prefix}/${QUANDEL_EXAMPLES_DIR}" TYPE FILE
     FILES "${work}/quandel.service")
