/*
 * Starts the built program, or a shell command that can use it, in a child process with its own
 * environment and headless session, and collects what the run left behind. StartQuandel sends both
 * output streams to files in the request's directory. FinishQuandel waits, reads those files and
 * removes them, so both halves need the same Dir, and two runs in one directory at once would
 * share the files. With a pause, the order is StartQuandel, AwaitPause, ReleasePause,
 * FinishQuandel, all over one socket pair. The remaining functions are file and text helpers for
 * the tests.
 */
#include "e2e/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string OutPath(const RunRequest& request) {
  return request.Dir + "/.quandel-out";
}
std::string ErrPath(const RunRequest& request) {
  return request.Dir + "/.quandel-err";
}

}  // namespace

RunResult RunQuandel(const RunRequest& request) {
  return FinishQuandel(request, StartQuandel(request));
}

int StartQuandel(const RunRequest& request, RunPause* pause) {
  std::string out_path = OutPath(request);
  std::string err_path = ErrPath(request);
  std::vector<std::string> argv_text;
  if (request.Shell.empty()) {
    argv_text.push_back(QUANDEL_BINARY);
    argv_text.insert(argv_text.end(), request.Args.begin(), request.Args.end());
  } else {
    argv_text = {"/bin/sh", "-c", request.Shell};
  }
  std::vector<std::string> env_text = {"PATH=/usr/bin:/bin", std::string("Q=") + QUANDEL_BINARY};
  for (const auto& [name, value] : request.Env) env_text.push_back(name + "=" + value);
  int test_end = -1;
  int program_end = -1;
  if (pause != nullptr) PreparePause(pause->At, pause->OnWrite, env_text, test_end, program_end);

  pid_t pid = fork();
  if (pid == 0) {
    // Exit code 126 means the directory could not be entered, 127 below that execve failed.
    if (chdir(request.Dir.c_str()) != 0) _exit(126);
    // Done in the child only, so the parent's copy keeps its close-on-exec flag.
    SetInheritable(program_end);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    setsid();  // no controlling terminal: the run is headless
    // The pointers refer into argv_text and env_text, which must stay unchanged until execve; both
    // arrays need the closing null.
    std::vector<char*> argv;
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& var : env_text) envp.push_back(var.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // With the parent's copy closed, the child's end holds the socket open, so AwaitPause reads end
  // of file once the program ends.
  if (program_end >= 0) close(program_end);
  if (pause != nullptr) pause->Fd = test_end;
  return pid;
}

RunResult FinishQuandel(const RunRequest& request, int pid, RunPause* pause) {
  std::string out_path = OutPath(request);
  std::string err_path = ErrPath(request);
  int status = 0;
  // Closed before wait4, which would otherwise wait on a program that is itself still waiting; -1
  // prevents a second close.
  if (pause != nullptr && pause->Fd >= 0) {
    close(pause->Fd);
    pause->Fd = -1;
  }
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  RunResult result;
  // A run killed by SIGTERM (15) gives 143, the same value as a plain exit with 143.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.PeakRssKib = usage.ru_maxrss;
  result.Out = ReadFile(out_path);
  result.Err = ReadFile(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return result;
}

void PreparePause(const std::string& at, bool on_write, std::vector<std::string>& env,
                  int& test_end, int& program_end) {
  int ends[2];
  // Close-on-exec keeps the test's end out of the program, so closing it here is seen there as end
  // of file.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  test_end = ends[0];
  program_end = ends[1];
  env.push_back("LD_PRELOAD=" QUANDEL_PAUSE_SHIM);
  env.push_back("QUANDEL_PAUSE_AT=" + at);
  // fork keeps descriptor numbers, so this one is still right in the child.
  env.push_back("QUANDEL_PAUSE_FD=" + std::to_string(program_end));
  if (on_write) env.push_back("QUANDEL_PAUSE_OP=write");
  // The sanitized build's run-time would refuse a library loaded before it.
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
}

void SetInheritable(int fd) {
  if (fd >= 0) fcntl(fd, F_SETFD, 0);
}

bool AwaitPause(int test_end) {
  std::string line;
  while (line.find('\n') == std::string::npos) {
    struct pollfd ready = {test_end, POLLIN, 0};
    // The 30 s start anew with each poll; the line may come in pieces, such as "pau" and "sed\n".
    int got = poll(&ready, 1, 30000);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    char buffer[64];
    ssize_t count = read(test_end, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    line.append(buffer, static_cast<std::size_t>(count));
  }
  return line == "paused\n";
}

void ReleasePause(int test_end) {
  // MSG_NOSIGNAL: a program that has ended meanwhile is no reason for a SIGPIPE here.
  while (send(test_end, "g", 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

bool IsElapsedLine(const std::string& text) {
  const std::string pattern = "Elapsed time 99:99:99\n";
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    // A 9 in the pattern stands for one digit; ranges are not checked, so 00:00:75 passes.
    if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/quandel-e2e-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the directory's real name.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream file(path, std::ios::binary);
  file << data;
}

// A file that cannot be opened reads as an empty string; use FileExists to tell the two apart.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream data;
  data << file.rdbuf();
  return data.str();
}

bool FileExists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a dangling link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

void MakeDir(const std::string& path) {
  // The result is ignored, so tests may call this again for a directory they already made.
  mkdir(path.c_str(), 0755);
}
