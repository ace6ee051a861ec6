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

RunResult RunQuandel(const RunRequest& request);
// The same in two halves: StartQuandel returns the running program's process id at once,
// FinishQuandel waits for it to end.
int StartQuandel(const RunRequest& request);
RunResult FinishQuandel(const RunRequest& request, int pid);

// "Elapsed time hh:mm:ss" and a line end.
bool IsElapsedLine(const std::string& text);

// A fresh directory below the system's temporary directory.
std::string MakeTempDir();
void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void MakeDir(const std::string& path);
