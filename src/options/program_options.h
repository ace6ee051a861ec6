// The program's settings and its option letters m, d, q, p, g and k.
#pragma once

#include <cstdint>

struct RunSettingsRec {
  std::uint8_t ColourScheme = 2;  // 0 dim background, 1 monochrome, 2 colour
  bool QuietMode = false;
  bool PopUpMode = false;
  bool GeniusMode = false;
  bool KillBackups = false;
  bool DryRun = false;  // --dry-run: the rehearsal, which only reads and tells what would change
};

extern RunSettingsRec RunSettings;

// Reads KV_OPTS, QUANDEL and the command line into RunSettings; a first word --dry-run sets
// DryRun, and the option letters follow it as usual. Ends the run with 0 after
// the usage text, the banner or a rejection; returns only when the options are valid.
void ParseProgramOptions();
// The ten lines of the usage text, on StdOut.
void ShowUsage();
// The title line with the version and two credit lines, on StdOut.
void ShowBanner();
// "Invalid parameter(s)" and an empty line on StdErr, the usage text, then ends with 0.
[[noreturn]] void InvalidParameters();
// "Invalid option(s) -" with InvalidLetters and an empty line on StdErr, the usage text, then
// ends with 0.
[[noreturn]] void InvalidOptions();
