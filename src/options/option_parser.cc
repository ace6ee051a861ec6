#include "options/option_parser.h"

#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "text/text_ops.h"

OptionSetRec OptionSet;

namespace {

// Strings of the option set hold at most OptionTextMax characters; the rest is dropped.
void AppendCapped(std::string& text, std::string_view more) {
  if (text.size() >= OptionTextMax) return;
  text.append(more.substr(0, OptionTextMax - text.size()));
}

std::string Capped(std::string_view text) {
  return std::string(text.substr(0, OptionTextMax));
}

bool IsLetter(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

void DropLetter(std::size_t pos) {
  OptionSet.Letters.erase(pos, 1);
  OptionSet.Values.erase(pos, 1);
}

// Letters holds each letter once, so it never outgrows the cap; Values keeps pace with it.
void AddLetter(char letter, char value) {
  if (OptionSet.Letters.size() >= OptionTextMax) return;
  OptionSet.Letters.push_back(letter);
  OptionSet.Values.push_back(value);
}

}  // namespace

void SplitLetterSpec(const std::string& letter_spec, std::string& valid_letters,
                     std::string& value_limits) {
  valid_letters.clear();
  value_limits.clear();
  bool in_letters = false;  // a non-letter run right after a letter may set its limit
  for (std::size_t p = 0; p < letter_spec.size(); ++p) {
    char ch = letter_spec[p];
    if (IsLetter(ch)) {
      valid_letters.push_back(ch);
      value_limits.push_back('#');
      in_letters = true;
      continue;
    }
    // Only the first character of a run of non-letters counts; the rest are dropped.
    if (in_letters && IsDigit(ch)) value_limits.back() = ch;
    in_letters = false;
  }
}

std::string EnvOptionWord(const std::string& env_text) {
  std::string word;
  for (char ch : env_text) {
    if (ch != ' ') word.push_back(ch);
  }
  return word;
}

void ApplyOptionWord(const std::string& word, const std::string& valid_letters,
                     const std::string& value_limits, std::string& collector) {
  std::string text = OptionSet.FoldCase ? UpperCase437(word) : word;
  bool negate = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '!') {
      negate = true;
      continue;
    }
    if (ch == '-' || ch == '/') continue;
    std::size_t spec_pos = valid_letters.find(ch);
    if (spec_pos == std::string::npos) {
      AppendCapped(collector, std::string_view(&ch, 1));
      continue;
    }
    std::size_t on_pos = OptionSet.Letters.find(ch);
    char limit = spec_pos < value_limits.size() ? value_limits[spec_pos] : '#';
    if (limit != '#') {
      // A value letter with no character after it has nothing to take: rejected alone.
      if (i + 1 >= text.size()) {
        AppendCapped(collector, std::string_view(&ch, 1));
        continue;
      }
      char value = text[++i];
      if (value >= '0' && value <= limit) {
        if (on_pos != std::string::npos) DropLetter(on_pos);
        AddLetter(ch, value);
      } else {
        AppendCapped(collector, std::string_view(&text[i - 1], 2));
      }
      continue;
    }
    if (negate) {
      if (on_pos != std::string::npos) DropLetter(on_pos);
    } else if (on_pos == std::string::npos) {
      AddLetter(ch, '#');
    }
  }
}

bool IsLongOptionWord(const std::string& word) {
  return word.size() > 2 && word[0] == '-' && word[1] == '-' && word[2] != '-' && word[2] != '/' &&
         word[2] != '!';
}

std::string FirstLongOptionWord(const std::string& text) {
  std::string word;
  for (char ch : text + ' ') {
    if (static_cast<unsigned char>(ch) > 0x20) {
      word.push_back(ch);
      continue;
    }
    if (IsLongOptionWord(word)) return word;
    word.clear();
  }
  return std::string();
}

void BuildOptionSet(const std::string& env_text, const std::string& letter_spec, bool fold_case) {
  OptionSet.FoldCase = fold_case;
  std::string letters = Capped(letter_spec);
  if (fold_case) letters = UpperCase437(letters);
  OptionSet.InvalidLetters.clear();
  OptionSet.Letters.clear();
  OptionSet.Values.clear();
  OptionSet.Parameters.clear();
  OptionSet.ParameterCount = 0;

  std::string valid_letters;
  std::string value_limits;
  SplitLetterSpec(letters, valid_letters, value_limits);

  // The environment may carry letters for other programs: what is not ours is dropped.
  std::string scratch;
  ApplyOptionWord(EnvOptionWord(Capped(env_text)), valid_letters, value_limits, scratch);

  const std::vector<std::string>& args = DosCommandArgs();
  for (const std::string& arg : args) {
    // Read as letters, --dryrun would be taken apart into letters it never meant.
    if (IsLongOptionWord(arg)) continue;
    if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) {
      ApplyOptionWord(arg, valid_letters, value_limits, OptionSet.InvalidLetters);
    } else {
      AppendCapped(OptionSet.Parameters, arg);
      AppendCapped(OptionSet.Parameters, " ");
      // Counted in full even when Parameters is cut, so that no number of stray
      // parameters can add up to a clean command line.
      ++OptionSet.ParameterCount;
    }
  }
  OptionSet.LetterCount = static_cast<std::uint16_t>(OptionSet.Letters.size());
  OptionSet.Parameters = TrimBlanks(OptionSet.Parameters);
}

char OptionValue(char letter) {
  if (OptionSet.FoldCase) letter = static_cast<char>(UpperCase437(letter));
  std::size_t pos = OptionSet.Letters.find(letter);
  if (pos == std::string::npos) return '\0';
  std::string entry = OptionEntry(static_cast<std::uint16_t>(pos + 1));
  return entry.size() == 2 ? entry[1] : entry[0];
}

std::string OptionEntry(std::uint16_t n) {
  if (n < 1 || n > OptionSet.Letters.size()) return std::string(1, '\0');
  std::string entry(1, OptionSet.Letters[n - 1]);
  if (n <= OptionSet.Values.size() && IsDigit(OptionSet.Values[n - 1])) {
    entry.push_back(OptionSet.Values[n - 1]);
  }
  return entry;
}

std::string ParameterText(std::uint8_t n) {
  return WordAt(n, OptionSet.Parameters, " ");
}
