// What TickClock costs per call with the window up, against reading the time of day on every
// call. The main pass calls it after every line read and written.
#include <chrono>
#include <cstdio>

#include "display/clock.h"
#include "display/screen.h"
#include "display/status_window.h"
#include "display/toolkit.h"

namespace {

constexpr int kCalls = 20'000'000;

double NanosecondsPerCall(void (*call)()) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) call();
  std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / kCalls;
}

void TimeOfDayEveryCall() {
  PutText(ElapsedText(), WinTop + 14, WinLeft + 25, 0x07);
}

}  // namespace

int main() {
  ToolkitInit();
  TimePicture = "hh:mm:ss";
  if (OpenStatusWindow() != 0) return 1;
  std::printf("TickClock:                     %6.1f ns a call\n", NanosecondsPerCall(TickClock));
  std::printf("time of day read on every call: %6.1f ns a call\n",
              NanosecondsPerCall(TimeOfDayEveryCall));
  return 0;
}
