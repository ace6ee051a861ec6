/*
 * Forwards each call to the terminal, where a pitch of 0 silences.
 */
#include "display/sound.h"

#include "display/terminal.h"

void ToneOn(int hertz) {
  TermTone(hertz);
}
void ToneOff() {
  TermTone(0);
}
void DelayMs(int milliseconds) {
  TermPause(milliseconds);
}
void AlarmSignal() {
  TermBell();
}
