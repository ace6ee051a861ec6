// The program's settings and its option letters m, d, q, p, g and k.
#pragma once

#include <cstdint>
#include <string>

struct RunSettingsRec {
  std::uint8_t ColourScheme = 2;  // 0 dim background, 1 monochrome, 2 colour
  bool QuietMode = false;
  bool PopUpMode = false;
  bool GeniusMode = false;
  bool KillBackups = false;
  bool DryRun = false;  // --dry-run: the rehearsal, which only reads and tells what would change
};

extern RunSettingsRec RunSettings;

// Reads KV_OPTS, QUANDEL and the command line into RunSettings; --dry-run, anywhere on the
// command line, sets DryRun. Ends the run with 0 after the usage text, the banner or a
// rejected letter or parameter, with 1 after a rejected long option; returns only when the
// options are valid.
void ParseProgramOptions();
// The usage text, the option letters and then the long options, on StdOut.
void ShowUsage();
// The title line with the version and two credit lines, on StdOut.
void ShowBanner();
// "Invalid parameter(s)" and an empty line on StdErr, the usage text, then ends with 0.
[[noreturn]] void InvalidParameters();
// "Invalid option(s) -" with InvalidLetters and an empty line on StdErr, the usage text, then
// ends with 0.
[[noreturn]] void InvalidOptions();
// "quandel: unknown option " with the word as given and an empty line on StdErr, the usage
// text, then ends with 1.
[[noreturn]] void UnknownLongOption(const std::string& word);
// "quandel: <word> in <variable>: long options are taken from the command line only" and an
// empty line on StdErr, the usage text, then ends with 1.
[[noreturn]] void LongOptionInEnv(const std::string& word, const char* variable);
