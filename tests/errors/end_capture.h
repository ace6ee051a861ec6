// Ends of a run inside death tests: the fake's console and error log are written to the real
// standard error when the run ends, for EXPECT_EXIT to match.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "errors/termination.h"
#include "fakes/fake_dos.h"
#include "fakes/fake_terminal.h"
#include "options/program_options.h"
#include "platform/console.h"
#include "platform/io_result.h"
#include "platform/run_time.h"

// What a run left: "[stdout]", "[stderr]" and "[QUANDEL.ERR]" (or "[no log]"), each followed
// by what it holds.
inline std::string EndCapture(const std::string& out, const std::string& err,
                              const std::string* log) {
  return "[stdout]\n" + out + "[stderr]\n" + err + (log ? "[QUANDEL.ERR]\n" + *log : "[no log]\n");
}

inline void WriteEndCapture(int) {
  auto it = FakeFiles.find("QUANDEL.ERR");
  std::string text =
      EndCapture(FakeStdOut, FakeStdErr, it == FakeFiles.end() ? nullptr : &it->second.Data);
  (void)!write(2, text.data(), text.size());
}

// A fresh fake with the console bound and ExitHandler installed, as after start-up, on
// 5 March 1991.
inline void PrepareEnd() {
  FakeReset();
  FakeTerminalReset();
  FakeExitExpected = true;
  FakeOnExit = WriteEndCapture;
  FakeDate = DosDate{1991, 3, 5};
  RunSettings = RunSettingsRec{};
  IoChecking = true;
  (void)BindStdHandle(StdOut, 1);
  (void)BindStdHandle(StdErr, 2);
  ExitProc = nullptr;
  InstallExitHandler();
}

// A matcher for text in which "SSSS:OOOO" stands for any error address.
inline ::testing::PolymorphicMatcher<::testing::internal::MatchesRegexMatcher> WithAnyAddress(
    const std::string& text) {
  const std::string placeholder = "SSSS:OOOO";
  std::string regex;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, placeholder.size(), placeholder) == 0) {
      regex += "[0-9A-F]{4}:[0-9A-F]{4}";
      i += placeholder.size() - 1;
      continue;
    }
    if (std::string_view(".[]()*+?{}|^$\\").find(text[i]) != std::string_view::npos) regex += '\\';
    regex += text[i];
  }
  return ::testing::MatchesRegex(regex);
}
