#include "e2e/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "e2e/run_binary.h"

namespace {

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int AltEntries(const std::string& line) {
  std::size_t at = line.find("alt_entries=");
  return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 12);
}

// The shell's side of job control, in the terminal's session: the program in a process group
// of its own in the foreground; on a stop the terminal back to the shell, a mark, then on.
[[noreturn]] void RunAsJob(char** argv, char** envp) {
  signal(SIGTTOU, SIG_IGN);
  pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(0, getpid());
    signal(SIGTTOU, SIG_DFL);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(0, job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) < 0) _exit(126);
    if (!WIFSTOPPED(status))
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    tcsetpgrp(0, getpgrp());
    struct termios modes;
    bool echo = tcgetattr(0, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
    std::string mark = std::string("\x1b]2;") + (echo ? "stopped-echo" : "stopped-noecho") + "\x07";
    (void)!write(0, mark.data(), mark.size());
    // No wait here: the run is held by the pause shim until the test has seen the mark.
    tcsetpgrp(0, job);
    kill(-job, SIGCONT);
  }
}

}  // namespace

std::string ResizeMark(int cols, int rows) {
  return "\x1b]pty-resize;" + std::to_string(cols) + ";" + std::to_string(rows) + "\x07";
}

PtyResult RunOnPty(const PtyRequest& request) {
  std::string out_path = request.Dir + "/.pty-out";
  std::string err_path = request.Dir + "/.pty-err";
  std::vector<std::string> argv_text = {request.Program.empty() ? QUANDEL_BINARY : request.Program};
  argv_text.insert(argv_text.end(), request.Args.begin(), request.Args.end());
  std::vector<std::string> env_text = {"PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : request.Env) env_text.push_back(name + "=" + value);
  int pause = -1;
  int program_end = -1;
  if (!request.PauseAt.empty()) PreparePause(request.PauseAt, false, env_text, pause, program_end);
  bool stopping = request.AtPause == PtyRequest::Key::Stop;

  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(request.Rows);
  size.ws_col = static_cast<unsigned short>(request.Cols);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) std::abort();
  if (pid == 0) {
    if (chdir(request.Dir.c_str()) != 0) _exit(126);
    SetInheritable(program_end);
    if (request.OutToFile) {
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
    }
    auto argv = Pointers(argv_text);
    auto envp = Pointers(env_text);
    if (stopping) RunAsJob(argv.data(), envp.data());
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (program_end >= 0) close(program_end);
  PtyResult result;
  std::string said;                          // by the pause shim
  std::size_t stop_at = std::string::npos;   // the terminal's length when Ctrl-Z was typed
  std::size_t break_at = std::string::npos;  // the same for Ctrl-C
  int holds = 0;                             // told by the shim, not yet answered
  // Where the window must have been drawn whole from: the start, then the last size change's
  // mark. The shim may tell of a hold before the terminal has passed on all the program wrote.
  std::size_t drawn_from = 0;
  // At a hold, once the window has come whole (its frame's last corner): the next size, a
  // mark, and on.
  auto resize = [&] {
    if (holds == 0 || result.Resized >= static_cast<int>(request.Sizes.size()) ||
        result.Terminal.find("\xE2\x95\x9D", drawn_from) == std::string::npos) {
      return;
    }
    const PtyRequest::Size& next = request.Sizes[static_cast<std::size_t>(result.Resized++)];
    struct winsize new_size = {};
    new_size.ws_row = static_cast<unsigned short>(next.Rows);
    new_size.ws_col = static_cast<unsigned short>(next.Cols);
    result.Terminal += ResizeMark(next.Cols, next.Rows);
    drawn_from = result.Terminal.size();
    ioctl(master, TIOCSWINSZ, &new_size);
    --holds;
    ReleasePause(pause);
  };
  char buffer[65536];
  for (;;) {
    struct pollfd ready[2] = {{master, POLLIN, 0}, {pause, POLLIN, 0}};  // -1: not polled
    int got = poll(ready, 2, 30000);
    if (got == 0) {
      kill(pid, SIGKILL);  // hung: the test fails on the exit code
      break;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready[1].revents != 0) {
      ssize_t count = read(pause, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        close(pause);  // the program has ended
        pause = -1;
        continue;
      }
      said.append(buffer, static_cast<std::size_t>(count));
      if (request.AtPause == PtyRequest::Key::Resize) {
        for (std::size_t at; (at = said.find("paused\n")) != std::string::npos;) {
          said.erase(0, at + 7);
          result.Paused = true;
          ++holds;
        }
        resize();
      } else if (!result.Paused && said == "paused\n") {
        result.Paused = true;
        if (request.AtPause == PtyRequest::Key::Stop) {
          stop_at = result.Terminal.size();
          (void)!write(master, "\x1a", 1);
        } else if (request.AtPause == PtyRequest::Key::Break) {
          break_at = result.Terminal.size();
          (void)!write(master, "\x03", 1);
        } else {
          ReleasePause(pause);
        }
      }
    }
    if (ready[0].revents == 0) continue;
    ssize_t count = read(master, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;  // EIO once the child and its terminal are gone
    result.Terminal.append(buffer, static_cast<std::size_t>(count));
    if (request.AtPause == PtyRequest::Key::Resize) resize();
    // The job shell's mark: the program was stopped. The byte that lets it go waits in the
    // socket until the shell has continued it.
    if (stop_at != std::string::npos &&
        result.Terminal.find("\x1b]2;stopped-", stop_at) != std::string::npos) {
      stop_at = std::string::npos;
      ReleasePause(pause);
    }
    // The break handed the normal screen back: the signal was taken, and the run, let go,
    // ends at its next check.
    if (break_at != std::string::npos &&
        result.Terminal.find("\x1b[?1049l", break_at) != std::string::npos) {
      break_at = std::string::npos;
      ReleasePause(pause);
    }
  }
  if (pause >= 0) close(pause);
  result.ExitCode = WaitExit(pid);
  struct termios modes;
  result.EchoAtEnd = tcgetattr(master, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
  close(master);
  if (request.OutToFile) {
    result.Out = ReadFile(out_path);
    result.Err = ReadFile(err_path);
    unlink(out_path.c_str());
    unlink(err_path.c_str());
  }
  return result;
}

PtyReplay ReplayTerminal(const std::string& recording, int cols, int rows, int frame_row,
                         const std::string& frame_text) {
  std::string dir = MakeTempDir();
  std::string path = dir + "/recording";
  WriteFile(path, recording);
  std::vector<std::string> argv_text = {QUANDEL_PYTHON, QUANDEL_PTY_SCREEN, path,
                                        std::to_string(cols), std::to_string(rows)};
  if (frame_row != 0) {
    argv_text.push_back(std::to_string(frame_row));
    argv_text.push_back(frame_text);
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    setenv("PYTHONIOENCODING", "utf-8", 1);
    auto argv = Pointers(argv_text);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string text;
  char buffer[65536];
  ssize_t count;
  while ((count = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  close(pipe_fds[0]);
  if (WaitExit(pid) != 0) std::abort();  // no emulator: nothing to judge by
  unlink(path.c_str());
  rmdir(dir.c_str());

  PtyReplay replay;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "state") {
      replay.AltScreen = line.find("alt=1") != std::string::npos;
      replay.CursorHidden = line.find("hidden=1") != std::string::npos;
      replay.ColourSgr = line.find("colour_sgr=1") != std::string::npos;
      replay.AltEntries = AltEntries(line);
      continue;
    }
    std::size_t bar = line.find('|');
    if (kind == "main") {
      replay.Main.push_back(line.substr(bar + 1, line.size() - bar - 2));
    } else if (kind == "snap") {
      std::string name;
      words >> name;
      replay.Snaps[name].Rows.push_back(line.substr(bar + 1, line.size() - bar - 2));
    } else if (kind == "snapstate") {
      std::string name;
      words >> name;
      replay.Snaps[name].AltScreen = line.find("alt=1") != std::string::npos;
      replay.Snaps[name].CursorHidden = line.find("hidden=1") != std::string::npos;
      replay.Snaps[name].AltEntries = AltEntries(line);
    } else if (kind == "snapattr") {
      std::string name;
      int row;
      words >> name >> row;
      std::vector<int> attrs;
      std::string hex;
      while (words >> hex) attrs.push_back(static_cast<int>(std::strtol(hex.c_str(), nullptr, 16)));
      replay.Snaps[name].Attrs.push_back(attrs);
    }
  }
  return replay;
}

std::string PictureText(const PtyPicture& picture, int row, int first, int last) {
  if (row < 1 || row > static_cast<int>(picture.Rows.size())) return "";
  // The rows are UTF-8: count characters, not bytes.
  const std::string& text = picture.Rows[row - 1];
  std::string part;
  int col = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++col;
    if (col >= first && col <= last) part += text[i];
  }
  return part;
}
