// The walk over AREALIST.CTL: one area directory per line, its first word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

enum ControlProbe : std::uint8_t { ControlOk = 0, ControlMissing = 1, ControlUnreadable = 2 };

// Exit code of a run that found another run at work over the same control file.
inline constexpr int ExitControlBusy = 1;

// Takes the lock file QUANDEL.LCK beside the control file until the run ends, so that two runs
// never work on the same areas at once (the lock goes with the process, however it ends); where
// it cannot be made, a lock on the control file itself, and where neither can be taken, a
// problem line says that the run is not locked. When another run holds the lock, says so on
// StdErr and ends with ExitControlBusy, before anything is touched. A control file that does
// not open is left to the probe, and nothing is locked.
void LockControlFile();
// Opens, reads the first line of, and closes the control file.
ControlProbe ProbeControlFile();
// Reports and rewrites (with DryRun, rehearses) the area of every line of the control file.
void WalkControlFile();
// Empty when the open area's FILES.BBS opens and its first line reads; otherwise the problem
// line: "<dir>FILES.BBS cannot be read: <the host's cause>" where the host refused to read it,
// "<dir>FILES.BBS not found" where it is missing, empty or no file.
std::string ListingProblem(DosArea& area);
// The n-th blank-separated word (from 1); two blanks in a row make an empty word.
std::string NthWord(std::string_view line, int n);
// The area directory of a control line: its first word trimmed and ended at a TAB inside it,
// with a backslash ending it, upper-cased. Never cut otherwise.
std::string AreaDirOf(std::string_view line);
