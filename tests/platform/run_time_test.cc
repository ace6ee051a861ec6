/*
 * Checks how a run ends. Halting walks the ExitProc chain, in which a hook reinstates the one
 * saved before it, and a run-time error prints its code and address. The endings happen in
 * EXPECT_EXIT's child process, judged by exit code and standard error.
 */
#include "platform/run_time.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "fakes/fake_dos.h"

namespace {

std::string trail;
RtExitHook first_kept = nullptr;
RtExitHook second_kept = nullptr;

void FirstHook() {
  trail += "first;";
  ExitProc = first_kept;
}

// Ends the run again from inside the chain; the chain goes on below it.
void SecondHook() {
  trail += "second;";
  ExitProc = second_kept;
  // The later code wins: a run halted with 3 exits with 7.
  RtHalt(7);
}

// Installed first, so it runs last, when the trail is complete.
void PrintTrail() {
  (void)!write(2, trail.data(), trail.size());
}

// EXPECT_EXIT matches standard error only, hence descriptor 2.
void PrintStdOut(int) {
  (void)!write(2, FakeStdOut.data(), FakeStdOut.size());
}

TEST(RunTimeTest, EveryHookRunsOnceDownTheChain) {
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        ExitProc = PrintTrail;
        first_kept = ExitProc;
        ExitProc = FirstHook;
        second_kept = ExitProc;
        ExitProc = SecondHook;
        RtHalt(3);
      },
      ::testing::ExitedWithCode(7), "^second;first;$");
}

TEST(RunTimeTest, AnUnreportedRunTimeErrorIsReportedByTheRunTime) {
  FakeReset();
  EXPECT_EXIT(
      {
        FakeExitExpected = true;
        FakeOnExit = PrintStdOut;
        RtRunError(5, 0x000102A3);
      },
      ::testing::ExitedWithCode(5), "^Runtime error 005 at 0001:02A3\\.\n$");
}

TEST(RunTimeTest, ImageOffsetsAreStableWithinOneBuild) {
  EXPECT_EQ(RtImageOffset(reinterpret_cast<const void*>(&RtHalt)),
            RtImageOffset(reinterpret_cast<const void*>(&RtHalt)));
  EXPECT_NE(RtImageOffset(reinterpret_cast<const void*>(&RtHalt)), 0u);
}

}  // namespace
