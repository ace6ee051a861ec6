// The speaker and the toolkit's pauses. Headless, all is silent and pauses are skipped.
#pragma once

void ToneOn(int hertz);
void ToneOff();
void DelayMs(int milliseconds);
// The alarm's signal on terminals without a speaker: one bell.
void AlarmSignal();
