// The problem store: the lines kept for standard error and the area at work of a report.
#include "display/problem_store.h"

#include <gtest/gtest.h>

#include "fakes/fake_dos.h"
#include "platform/console.h"
#include "platform/io_result.h"

namespace {

// The loops below call SetUp again for each case, so anything a case changes has to be put back
// there; the comparisons are against the whole of FakeStdErr, and text left by one case would fail
// the next.
class ProblemStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    InitProblemLines();
    IoChecking = true;
    (void)BindStdHandle(StdErr, 2);
  }
};

TEST_F(ProblemStoreTest, AReportGetsTheGatheredLinesThenTheAreaAtWork) {
  struct Case {
    const char* label;
    bool end_work;
    const char* err;
  } cases[] = {
      {"area at work", false, "A\\FILES.BBS not found\nProcessing B\\FILES.BBS\n"},
      {"area done", true, "A\\FILES.BBS not found\n"},
  };
  for (const Case& c : cases) {
    SetUp();
    GatherProblem("A\\FILES.BBS not found");
    SetAreaAtWork("Processing B\\FILES.BBS");
    // Ending the area takes away only its own line: the gathered "not found" line must still come
    // out.
    if (c.end_work) EndAreaAtWork();
    WriteProblemsBeforeReport();
    EXPECT_EQ(FakeStdErr, c.err) << c.label;
  }
}

// The step line tells what failed and what that means; a failure from before the step began
// is no part of it.
TEST_F(ProblemStoreTest, TheFailingStepFollowsTheAreaWhenTheHostReportedAFailureDuringIt) {
  const std::string area = "Processing B\\FILES.BBS\n";
  const std::string failure = "B\\FILES.$$$: No space left on device";
  // The flags stand apart from the order of the calls: in the loop an early failure comes first,
  // then the step, then a failure during it, then the end of the area.
  struct Case {
    const char* label;
    bool failure_before_step, failure_during_step, set_step, end_work;
    std::string err;
  } cases[] = {
      {"failed during the step", false, true, true, false,
       area + failure + ": the new listing cannot be written\n"},
      {"failed before the step", true, false, true, false, area},
      {"no step", false, true, false, false, area},
      {"area done", false, true, true, true, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    SetAreaAtWork("Processing B\\FILES.BBS");
    // Both failure flags set the same text, so only its place before or after SetStepAtWork
    // decides whether the step line is expected.
    if (c.failure_before_step) FakeLastFailure = failure;
    if (c.set_step) SetStepAtWork("the new listing cannot be written");
    if (c.failure_during_step) FakeLastFailure = failure;
    if (c.end_work) EndAreaAtWork();
    WriteProblemsBeforeReport();
    EXPECT_EQ(FakeStdErr, c.err) << c.label;
    // FakeStdErr accumulates, so a second call that wrote the lines again would double the text.
    WriteProblemsBeforeReport();
    EXPECT_EQ(FakeStdErr, c.err) << c.label << ": written once";
  }
}

}  // namespace
