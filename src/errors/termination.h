// The ends of a run: normal, fatal, and the termination hook that reports run-time errors.
#pragma once

#include <cstdint>
#include <string>

extern bool FatalInProgress;

// Installs ExitHandler as the termination hook, keeping the one before it.
void InstallExitHandler();
// The two-tone alarm, unless quiet.
void AlarmBeep();
// Takes every window off and gives back cursor, blink and video mode.
void RestoreScreen();
// Restores the screen, writes message (when not empty) on StdOut, ends with code.
[[noreturn]] void NormalEnd(const std::string& message, int code = 0);
// Restores the screen, writes title and message on StdErr and (unless DryRun) to the error log,
// sounds the alarm, ends with 2.
[[noreturn]] void FatalError(const std::string& title, const std::string& message);
// FatalError titled "System Error" and the code: 1 cannot open, 2 cannot display a window.
[[noreturn]] void SystemError(std::uint8_t code);
// The termination hook: reports a pending run-time error as a fatal end (exit code 2) unless a
// report is already under way; otherwise closes StdErr and StdOut.
void ExitHandler();
