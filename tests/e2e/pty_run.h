// Runs a program on a pseudo-terminal, records everything it sent to the terminal, and
// replays the recording through a terminal emulator (pty_screen.py) to see what a person saw.
#pragma once

#include <map>
#include <string>
#include <vector>

struct PtyRequest {
  std::string Dir;
  std::string Program;  // QUANDEL_BINARY unless set
  std::vector<std::string> Args;
  std::map<std::string, std::string> Env;  // added to PATH; TERM only when given here
  int Cols = 80;
  int Rows = 25;
  bool OutToFile = false;  // standard output and error to files instead of the terminal
  // The program is held by the pause shim just before it first opens a path ending in this
  // (see PreparePause), and the key is typed while it is held. Several suffixes, one a line,
  // hold it at each in turn.
  std::string PauseAt;
  enum class Key { None, Stop, Break, Resize } AtPause = Key::None;
  // Stop: Ctrl-Z. The program then runs as the job of a small shell, which on the stop takes
  // the terminal, sets the window title to "stopped-echo" or "stopped-noecho" by the
  // terminal's modes, and continues the job; the program is let go once that title came, so
  // the run cannot end before the stop was handled. Break: Ctrl-C, and it is never let go.
  // Resize: no key; at each hold the terminal takes the next of Sizes (which sends SIGWINCH)
  // and the program is let go. A later hold is answered only once the terminal has received
  // the window's title again after the last change: the window drawn anew. Each change is
  // marked in the recording (ResizeMark) where it was made, for ReplayTerminal.
  struct Size {
    int Cols = 80, Rows = 25;
  };
  std::vector<Size> Sizes;
};

// Not a byte the program sends: where the terminal took a new size while it was recorded.
std::string ResizeMark(int cols, int rows);

struct PtyResult {
  int ExitCode = -1;       // 128 + the signal when killed
  bool Paused = false;     // the program was held at PauseAt
  int Resized = 0;         // sizes taken (Key::Resize)
  std::string Terminal;    // every byte the terminal received
  std::string Out, Err;    // with OutToFile
  bool EchoAtEnd = false;  // the terminal echoes typing again after the run
};

PtyResult RunOnPty(const PtyRequest& request);

// A picture of the screen: rows of text and the cells as PC attribute bytes.
struct PtyPicture {
  std::vector<std::string> Rows;
  std::vector<std::vector<int>> Attrs;
  bool AltScreen = false;  // the alternate screen was shown
  bool CursorHidden = false;
  int AltEntries = 0;  // times the alternate screen had been entered by then
};

struct PtyReplay {
  bool AltScreen = false;                   // still on the alternate screen at the end
  bool CursorHidden = false;                // at the end
  bool ColourSgr = false;                   // any colour was set
  int AltEntries = 0;                       // times the alternate screen was entered
  std::vector<std::string> Main;            // the normal screen at the end
  std::map<std::string, PtyPicture> Snaps;  // by window title; "last" as asked
};

// With frame_row, Snaps["last"] is the last alternate screen whose row frame_row held
// frame_text: the window as it was just before it came off. At each ResizeMark the screen
// takes that size, and Snaps["resize-N"] (N from 1) is the picture just before the N-th.
PtyReplay ReplayTerminal(const std::string& recording, int cols, int rows, int frame_row = 0,
                         const std::string& frame_text = "");

// The text of row (from 1) of a picture, columns first to last.
std::string PictureText(const PtyPicture& picture, int row, int first, int last);
