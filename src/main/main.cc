/*
 * Records the arguments and prepares terminal and signal handling before RunProgram, which never
 * returns.
 */
#include "display/terminal.h"
#include "display/toolkit.h"
#include "main/run_sequence.h"
#include "platform/dos.h"
#include "platform/run_time.h"

int main(int argc, char** argv) {
  DosSetArgs(argc, argv);
  ToolkitInit();
  RtInstallSignalHandlers(TermGiveUpFromSignal);
  RunProgram();
}
