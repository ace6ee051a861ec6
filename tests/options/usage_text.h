// The usage text exactly as the program prints it on this host, for the tests of both the
// options and the built program.
#pragma once

inline constexpr char kUsage[] =
    "Usage : QUANDEL [-[!]options]\n"
    "\n"
    "  Valid options are :\n"
    "\n"
    "        m  specifies monochrome mode\n"
    "        d  specifies dim background mode\n"
    "        q  specifies quiet mode\n"
    "        p  specifies pop-up window mode\n"
    "        g  specifies \"genius\" 66 line mode\n"
    "        k  specifies kill backups\n"
    "\n"
    "  Long options, on the command line only :\n"
    "\n"
    "        --dry-run  shows what a run would change, and changes nothing\n"
    "        --help     shows this text\n"
    "        --version  shows the program's name and version\n";
