// A general parser of option letters from an environment text and the command line.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::size_t OptionTextMax = 255;

struct OptionSetRec {
  std::string InvalidLetters;  // command-line characters not accepted, in the order met
  std::string Letters;         // the letters that are on, each once, in the order switched on
  std::string Values;          // per letter: '#' or its value character
  std::string Parameters;      // the arguments that are not option words, blank-separated
  std::uint16_t LetterCount = 0;
  std::uint64_t ParameterCount = 0;  // never wraps
  bool FoldCase = false;
};

extern OptionSetRec OptionSet;

// Fills OptionSet from scratch from the environment text and the process's arguments; long
// option words are passed over, for the caller to read.
void BuildOptionSet(const std::string& env_text, const std::string& letter_spec, bool fold_case);
// True for "--" followed by anything but '-', '/' or '!': a long option, a word and never
// letters.
bool IsLongOptionWord(const std::string& word);
// The first long option word of text, whose words end at codes up to 0x20; empty when none.
std::string FirstLongOptionWord(const std::string& text);
// The letters of letter_spec alone, and per letter '#' or its highest value digit.
void SplitLetterSpec(const std::string& letter_spec, std::string& valid_letters,
                     std::string& value_limits);
// The environment text as an option word: its blanks removed.
std::string EnvOptionWord(const std::string& env_text);
// Applies one option word to Letters and Values; characters not accepted go to collector.
void ApplyOptionWord(const std::string& word, const std::string& valid_letters,
                     const std::string& value_limits, std::string& collector);
// NUL when letter is off; the letter when on without value; else its value character.
char OptionValue(char letter);
// The n-th letter (from 1) with its value digit, or a one-character string holding NUL.
std::string OptionEntry(std::uint16_t n);
// The n-th word of Parameters (from 1); empty when there are fewer, and for 0.
std::string ParameterText(std::uint8_t n);
