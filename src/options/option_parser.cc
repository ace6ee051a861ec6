#include "options/option_parser.h"

OptionSetRec OptionSet;

// Stand-ins until the option parser is built.
void BuildOptionSet(const std::string&, const std::string&, bool fold_case) {
  OptionSet = OptionSetRec{};
  OptionSet.FoldCase = fold_case;
}
void SplitLetterSpec(const std::string&, std::string&, std::string&) {}
std::string EnvOptionWord(const std::string& env_text) {
  return env_text;
}
void ApplyOptionWord(const std::string&, const std::string&, const std::string&, std::string&) {}
char OptionValue(char) {
  return 0;
}
std::string OptionEntry(std::uint16_t) {
  return std::string(1, '\0');
}
std::string ParameterText(std::uint8_t) {
  return std::string();
}
