// The option set after any environment text, letter list and arguments: Letters
// and Values of one length, no letter twice, only valid letters, values '#' or digits,
// upper case throughout when folding, and no string beyond 255 characters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/fake_dos.h"
#include "options/option_parser.h"
#include "text/text_ops.h"

namespace {

bool IsLetter(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

}  // namespace

// Input: a flags byte, then the environment text, the letter list and the
// command tail, separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  bool fold_case = bytes[0] & 1;
  std::vector<std::string> parts(1);
  for (std::size_t i = 1; i < size; ++i) {
    if (bytes[i] == 0) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(bytes[i]);
    }
  }
  parts.resize(std::max<std::size_t>(parts.size(), 2));
  std::string env_text = parts[0].substr(0, OptionTextMax);
  std::string letter_spec = parts[1].substr(0, OptionTextMax);
  // The rest is the command tail, split as the host splits it.
  std::vector<std::string> args;
  std::string word;
  for (std::size_t i = 2; i < parts.size(); ++i) {
    for (char ch : parts[i] + ' ') {
      if (static_cast<unsigned char>(ch) > 0x20) {
        word += ch;
      } else if (!word.empty()) {
        args.push_back(word);
        word.clear();
      }
    }
  }

  FakeReset();
  FakeArgs(args);
  BuildOptionSet(env_text, letter_spec, fold_case);
  const OptionSetRec& set = OptionSet;

  std::string valid;
  for (char ch : fold_case ? UpperCase437(letter_spec) : letter_spec) {
    if (IsLetter(ch)) valid += ch;
  }
  if (set.FoldCase != fold_case) std::abort();
  if (set.Letters.size() != set.Values.size()) std::abort();
  if (set.LetterCount != set.Letters.size()) std::abort();
  for (const std::string* text :
       {&set.InvalidLetters, &set.Letters, &set.Values, &set.Parameters}) {
    if (text->size() > OptionTextMax) std::abort();
  }
  for (std::size_t i = 0; i < set.Letters.size(); ++i) {
    char letter = set.Letters[i];
    if (set.Letters.find(letter) != i) std::abort();  // twice
    if (valid.find(letter) == std::string::npos) std::abort();
    char value = set.Values[i];
    if (value != '#' && (value < '0' || value > '9')) std::abort();
    if (OptionValue(letter) != (value == '#' ? letter : value)) std::abort();
  }
  if (fold_case && (UpperCase437(set.Letters) != set.Letters ||
                    UpperCase437(set.InvalidLetters) != set.InvalidLetters)) {
    std::abort();
  }
  if (!set.Parameters.empty() && (static_cast<unsigned char>(set.Parameters.front()) <= 0x20 ||
                                  static_cast<unsigned char>(set.Parameters.back()) <= 0x20)) {
    std::abort();
  }
  return 0;
}
