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
      "",
      "  Long options, on the command line only :",
      "",
      "        --dry-run  shows what a run would change, and changes nothing",
      "        --help     shows this text",
      "        --version  shows the program's name and version",
  };
  for (const char* line : kLines) ConWriteLine(StdOut, line);
}

void ShowBanner() {
  ConWriteLine(StdOut, "Quandel 1.10 - Download spacing program for FILES.BBS listings");
  ConWriteLine(StdOut, "Written for the file areas of DOS bulletin-board systems");
  ConWriteLine(StdOut, "Carried to POSIX hosts by the Quandel developers");
}

void InvalidParameters() {
  ConWriteLine(StdErr, "Invalid parameter(s)");
  ConWriteLine(StdErr, "");
  ShowUsage();
  RtHalt(0);
}

void InvalidOptions() {
  ConWriteLine(StdErr, "Invalid option(s) -" + OptionSet.InvalidLetters);
  ConWriteLine(StdErr, "");
  ShowUsage();
  RtHalt(0);
}

void UnknownLongOption(const std::string& word) {
  ConWriteLine(StdErr, "quandel: unknown option " + word);
  ConWriteLine(StdErr, "");
  ShowUsage();
  RtHalt(1);
}

void LongOptionInEnv(const std::string& word, const char* variable) {
  ConWriteLine(StdErr, "quandel: " + word + " in " + variable +
                           ": long options are taken from the command line only");
  ConWriteLine(StdErr, "");
  ShowUsage();
  RtHalt(1);
}

void ParseProgramOptions() {
  // The long options, in the order given, before anything else is read.
  for (const std::string& arg : DosCommandArgs()) {
    if (!IsLongOptionWord(arg)) continue;
    if (arg == "--help") {
      ShowUsage();
      RtHalt(0);
    }
    if (arg == "--version") {
      ShowBanner();
      RtHalt(0);
    }
    if (arg != "--dry-run") UnknownLongOption(arg);
    RunSettings.DryRun = true;
  }
  // Read as letters, a --dry-run here would turn on d and do a real run.
  const std::string kv_opts = EnvValue("KV_OPTS");
  const std::string own = EnvValue("QUANDEL");
  if (std::string word = FirstLongOptionWord(kv_opts); !word.empty()) {
    LongOptionInEnv(word, "KV_OPTS");
  }
  if (std::string word = FirstLongOptionWord(own); !word.empty()) LongOptionInEnv(word, "QUANDEL");
  // KV_OPTS is shared by several programs; QUANDEL follows it so that it has the last word.
  std::string env_text = (kv_opts + own).substr(0, OptionTextMax);
  BuildOptionSet(env_text, "MDQPGK", true);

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
