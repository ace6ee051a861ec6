// Titles and messages of run-time errors.
#pragma once

#include <string>

// "DOS Error", "I/O Error", "Critical Error", "Program Error" or "RunTime Error" by the code.
std::string ErrorCategory(int code);
// The text of the code, or "Unknown error".
std::string RunTimeErrorText(int code);
