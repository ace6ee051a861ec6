#include "options/program_options.h"

#include <string>
#include <vector>

#include "options/option_parser.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/run_time.h"

RunSettingsRec RunSettings;

namespace {

// An unset variable gives nothing; a long one keeps its first characters.
std::string EnvValue(const char* name) {
  std::string value;
  if (!DosGetEnv(name, value)) return std::string();
  return value.substr(0, OptionTextMax);
}

}  // namespace

void ShowUsage() {
  static const char* const kLines[] = {
      "Usage : QUANDEL [-[!]options]",
      "",
      "  Valid options are :",
      "",
      "        m  specifies monochrome mode",
      "        d  specifies dim background mode",
      "        q  specifies quiet mode",
      "        p  specifies pop-up window mode",
      "        g  specifies \"genius\" 66 line mode",
      "        k  specifies kill backups",
  };
  for (const char* line : kLines) TextWriteLine(StdOut, line);
}

void ShowBanner() {
  TextWriteLine(StdOut, "Quandel 1.10 - Download spacing program for FILES.BBS listings");
  TextWriteLine(StdOut, "Written for the file areas of DOS bulletin-board systems");
  TextWriteLine(StdOut, "Carried to POSIX hosts by the Quandel developers");
}

void InvalidParameters() {
  TextWriteLine(StdErr, "Invalid parameter(s)");
  TextWriteLine(StdErr, "");
  ShowUsage();
  RtHalt(0);
}

void InvalidOptions() {
  TextWriteLine(StdErr, "Invalid option(s) -" + OptionSet.InvalidLetters);
  TextWriteLine(StdErr, "");
  ShowUsage();
  RtHalt(0);
}

void ParseProgramOptions() {
  // The long forms every Unix command answers, looked at before anything else is read.
  const std::vector<std::string>& args = DosCommandArgs();
  if (!args.empty() && args[0] == "--help") {
    ShowUsage();
    RtHalt(0);
  }
  if (!args.empty() && args[0] == "--version") {
    ShowBanner();
    RtHalt(0);
  }
  // Written so, as the first word, as the long forms are: the letters follow it.
  std::size_t first_arg = 0;
  if (!args.empty() && args[0] == "--dry-run") {
    RunSettings.DryRun = true;
    first_arg = 1;
  }
  // KV_OPTS is shared by several programs; QUANDEL follows it so that it has the last word.
  std::string env_text = (EnvValue("KV_OPTS") + EnvValue("QUANDEL")).substr(0, OptionTextMax);
  BuildOptionSet(env_text, "MDQPGK", true, first_arg);

  // Bad letters are answered before a '?' or '#' is looked at.
  if (!OptionSet.InvalidLetters.empty()) InvalidOptions();
  if (ParameterText(1) == "?") {
    ShowUsage();
    RtHalt(0);
  }
  if (ParameterText(1) == "#") {
    ShowBanner();
    RtHalt(0);
  }
  if (OptionSet.ParameterCount != 0) InvalidParameters();

  // Options only ever switch settings on; D after M, so dim background wins over both.
  if (OptionValue('M') == 'M') RunSettings.ColourScheme = 1;
  if (OptionValue('D') == 'D') RunSettings.ColourScheme = 0;
  if (OptionValue('Q') == 'Q') RunSettings.QuietMode = true;
  if (OptionValue('P') == 'P') RunSettings.PopUpMode = true;
  if (OptionValue('G') == 'G') RunSettings.GeniusMode = true;
  if (OptionValue('K') == 'K') RunSettings.KillBackups = true;
}
