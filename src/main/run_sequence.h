// The run from program start to its end.
#pragma once

// The time picture, the console streams and the monochrome rule.
void StartUp();
// The pass over the control file, the summary and the normal end. Does not return.
[[noreturn]] void ProcessAll();
// The rehearsal (--dry-run): headless, no lock, the same pass over the control file with each
// area rehearsed, then how many entries would be spaced, and the normal end. Does not return.
[[noreturn]] void RehearseAll();
// The whole run. Does not return.
[[noreturn]] void RunProgram();
