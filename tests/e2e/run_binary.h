// Runs the built program in a directory with a clean environment and captures its output.
#pragma once

#include <map>
#include <string>
#include <vector>

struct RunResult {
  int ExitCode = -1;    // 128 + the signal when killed
  long PeakRssKib = 0;  // the child's peak resident set (wait4), with its own children's
  std::string Out;
  std::string Err;
};

struct RunRequest {
  std::string Dir;
  std::vector<std::string> Args;
  std::map<std::string, std::string> Env;  // added to an otherwise empty environment
  std::string Shell;                       // run through sh -c instead, with $Q the program
};

// Where the pause shim holds a run (see PreparePause).
struct RunPause {
  std::string At;        // a path suffix
  bool OnWrite = false;  // at the first write to such a file, not at its open
  int Fd = -1;           // the test's end of the socket, once started
};

RunResult RunQuandel(const RunRequest& request);
// The same in two halves: StartQuandel returns the running program's process id at once,
// FinishQuandel waits for it to end. With a pause, FinishQuandel first closes the socket, which
// lets a run that is still held go on.
int StartQuandel(const RunRequest& request, RunPause* pause = nullptr);
RunResult FinishQuandel(const RunRequest& request, int pid, RunPause* pause = nullptr);

// The pause shim (tests/e2e/pause_shim.c) preloaded into a program: it holds just before the
// first open of a path ending in at (with on_write: before the first write to such a file)
// and says so on a socket. PreparePause adds its variables to env; program_end must be
// inherited (SetInheritable after the fork), test_end is the test's.
void PreparePause(const std::string& at, bool on_write, std::vector<std::string>& env,
                  int& test_end, int& program_end);
void SetInheritable(int fd);
// Reads the shim's "paused" line: true once the program is held, false when it ended first or
// was not held within 30 s.
bool AwaitPause(int test_end);
// Lets the held program go on.
void ReleasePause(int test_end);

// "Elapsed time hh:mm:ss" and a line end.
bool IsElapsedLine(const std::string& text);

// A fresh directory below the system's temporary directory.
std::string MakeTempDir();
void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void MakeDir(const std::string& path);
