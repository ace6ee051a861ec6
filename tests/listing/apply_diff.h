// A unified diff applied as `patch` applies one, at exactly the lines its hunks name and with
// no fuzz, for tests over the in-memory host. Lines are what `patch` takes them for: bytes up to
// and with an LF.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// The lines of text, each with its LF; the last one without, when text does not end in one.
inline std::vector<std::string> PatchLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// Applies the hunks of diff (one file's section, headers included) to text; false, with why
// said, when the headers are missing, a count is wrong or a hunk does not match.
inline bool ApplyDiff(const std::string& text, const std::string& diff, std::string& result,
                      std::string& why) {
  std::vector<std::string> old_lines = PatchLines(text);
  std::vector<std::string> lines = PatchLines(diff);
  result.clear();
  if (lines.size() < 2 || lines[0].rfind("--- ", 0) != 0 || lines[1].rfind("+++ ", 0) != 0) {
    why = "no headers";
    return false;
  }
  std::size_t next_old = 0;  // the old lines before it are copied or replaced
  std::size_t i = 2;
  while (i < lines.size()) {
    long old_start = 0, old_count = 1, new_start = 0, new_count = 1;
    const char* at = lines[i].c_str();
    if (lines[i].rfind("@@ -", 0) != 0) {
      why = "not a hunk: " + lines[i];
      return false;
    }
    char* end = nullptr;
    old_start = std::strtol(at + 4, &end, 10);
    if (*end == ',') old_count = std::strtol(end + 1, &end, 10);
    if (end[0] != ' ' || end[1] != '+') {
      why = "bad header " + lines[i];
      return false;
    }
    new_start = std::strtol(end + 2, &end, 10);
    if (*end == ',') new_count = std::strtol(end + 1, &end, 10);
    if (std::string(end) != " @@\n") {
      why = "bad header " + lines[i];
      return false;
    }
    std::size_t first = static_cast<std::size_t>(old_count == 0 ? old_start : old_start - 1);
    if (first < next_old || first > old_lines.size()) {
      why = "hunk out of order " + lines[i];
      return false;
    }
    for (std::size_t k = 0; k < first - next_old; ++k) result += old_lines[next_old + k];
    long new_before = static_cast<long>(PatchLines(result).size());
    if (new_start != (new_count == 0 ? new_before : new_before + 1)) {
      why = "new start of " + lines[i];
      return false;
    }
    next_old = first;
    long old_seen = 0, new_seen = 0;
    for (++i; i < lines.size() && lines[i].rfind("@@ ", 0) != 0; ++i) {
      std::string body = lines[i].substr(1);
      bool no_newline = i + 1 < lines.size() && lines[i + 1] == "\\ No newline at end of file\n";
      if (no_newline) body.pop_back();
      char kind = lines[i][0];
      if (kind == ' ' || kind == '-') {
        if (next_old >= old_lines.size() || old_lines[next_old] != body) {
          why = "mismatch at old line " + std::to_string(next_old + 1);
          return false;
        }
        ++next_old;
        ++old_seen;
      }
      if (kind == ' ' || kind == '+') {
        result += body;
        ++new_seen;
      }
      if (kind != ' ' && kind != '-' && kind != '+') {
        why = "bad line " + lines[i];
        return false;
      }
      if (no_newline) ++i;
    }
    if (old_seen != old_count || new_seen != new_count) {
      why = "counts of a hunk";
      return false;
    }
  }
  for (; next_old < old_lines.size(); ++next_old) result += old_lines[next_old];
  return true;
}
