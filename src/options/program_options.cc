#include "options/program_options.h"

#include "platform/run_time.h"

RunSettingsRec RunSettings;

// Stand-ins until the program's options are built: every setting keeps its default.
void ParseProgramOptions() {}
void ShowUsage() {}
void ShowBanner() {}
void InvalidParameters() {
  RtHalt(0);
}
void InvalidOptions() {
  RtHalt(0);
}
