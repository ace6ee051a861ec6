// Stop, continue and size changes while the terminal is taken, and the hand-back from a
// signal. The handlers only write bytes made at the start, put the shell's modes back, stop
// and set flags, all async-signal-safe; the redrawing after a continue or a size change waits
// for the next refresh on the curses side. The size change's handler is here with the others so
// that one place installs every handler and says what they share; taking the new size is curses
// work.
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/kd.h>
#include <sys/ioctl.h>
#endif

#include <cerrno>

#include "display/terminal.h"
#include "display/terminal_state.h"

namespace {

void OnContinue(int) {
  if (TermCursesOn != 0) TermContinued = 1;
}

void OnResize(int) {
  TermResized = 1;
}

// A stop hands the terminal back as an end does, then stops as it would have without this
// handler; the run goes on here when it is continued.
void OnStop(int) {
  int saved_errno = errno;
  TermRestoreFromSignal();
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine = {};
  sigaction(SIGTSTP, &stop, &mine);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
  if (TermCursesOn != 0) TermContinued = 1;
  errno = saved_errno;
}

}  // namespace

void TermCatchSignals() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, nullptr);
  struct sigaction before = {};
  if (sigaction(SIGTSTP, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, nullptr);
}

void TermKeepShellModes() {
  TermHandBack& hand_back = Terminal.HandBack;
  hand_back.HaveShellModes = tcgetattr(Terminal.Device.Fd, &hand_back.ShellModes) == 0;
}

void TermSendResume() {
  const std::string& resume = Terminal.HandBack.Resume;
  (void)!write(Terminal.Device.Fd, resume.data(), resume.size());
}

void TermGiveUpFromSignal() {
  TermRestoreFromSignal();
  TermCursesOn = 0;
  TermIsHeadless = 1;
}

void TermRestoreFromSignal() {
  const TermHandBack& hand_back = Terminal.HandBack;
#if defined(__linux__)
  if (TermSpeaker != 0) (void)ioctl(Terminal.Device.Fd, KIOCSOUND, 0);
#endif
  if (TermCursesOn == 0) return;
  (void)!write(Terminal.Device.Fd, hand_back.Restore, hand_back.RestoreLength);
  if (hand_back.HaveShellModes) tcsetattr(Terminal.Device.Fd, TCSANOW, &hand_back.ShellModes);
}
