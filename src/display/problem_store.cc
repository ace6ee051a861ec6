/*
 * Queues problem lines in arrival order and remembers one area and its step, all in file-wide
 * state; a fatal report flushes the queue before naming the area.
 */
#include "display/problem_store.h"

#include <vector>

#include "platform/console.h"
#include "platform/dos.h"

namespace {

std::vector<std::string> gathered;
std::string at_work;
std::string step_at_work;

}  // namespace

void InitProblemLines() {
  gathered.clear();
  at_work.clear();
  step_at_work.clear();
}

void GatherProblem(const std::string& message) {
  gathered.push_back(message);
}

void SetAreaAtWork(const std::string& message) {
  at_work = message;
}

void SetStepAtWork(const std::string& consequence) {
  step_at_work = consequence;
  // Otherwise an earlier step's failure could be reported with this consequence.
  DosForgetFailure();
}

void EndAreaAtWork() {
  at_work.clear();
  step_at_work.clear();
}

void WriteGatheredProblems() {
  // Taken first: a line that cannot be written ends the run, whose report must not try the
  // same lines again.
  std::vector<std::string> lines;
  lines.swap(gathered);
  for (const std::string& line : lines) ConWriteLine(StdErr, line);
}

void WriteProblemsBeforeReport() {
  WriteGatheredProblems();
  std::string line;
  // Emptied before the write, so a second report finds no area and stops.
  line.swap(at_work);
  if (line.empty()) return;
  ConWriteLine(StdErr, line);
  std::string failure = DosLastFailure();
  // Without a recorded failure the area line stands alone.
  if (!step_at_work.empty() && !failure.empty())
    ConWriteLine(StdErr, failure + ": " + step_at_work);
  step_at_work.clear();
}
