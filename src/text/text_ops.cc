/*
 * Small functions on strings that build their results from their arguments and keep no state
 * between calls. Text is taken byte by byte, with code page 437 behind the upper-casing; only
 * PrintableUtf8At joins several bytes into one character. VisibleControls asks it at each high
 * byte whether a whole sequence may stay as it is, and spells out what it refuses.
 */
#include "text/text_ops.h"

#include <cstdio>

std::string IntToText(std::int32_t value) {
  return std::to_string(value);
}

std::string RepeatChar(char ch, int count) {
  return count > 0 ? std::string(static_cast<std::size_t>(count), ch) : std::string();
}

std::string PadLeft(std::string_view text, char ch, int width) {
  std::string padded;
  // Compared as int before the subtraction, which is unsigned: width 3 for five characters would
  // wrap to a huge count. "42" padded with '0' to width 5 gets 5 - 2 = 3 zeros.
  if (static_cast<int>(text.size()) < width) padded.assign(width - text.size(), ch);
  padded.append(text);
  return padded;
}

std::string TrimBlanks(std::string_view text) {
  std::size_t first = 0;
  // last is one past the end. The casts below keep bytes from 0x80 up from comparing as negative,
  // and so as blanks, where char is signed; a text of blanks alone ends with first == last and
  // gives an empty string.
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  return std::string(text.substr(first, last - first));
}

namespace {

// Upper-case forms of 0x80 to 0xA7; 0 keeps the code.
constexpr unsigned char kUpper80[0x28] = {
    0,    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80,  // 80-87
    0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0,    0,     // 88-8F
    0,    0x92, 0,    0x4F, 0x99, 0x4F, 0x55, 0x55,  // 90-97
    0x59, 0,    0,    0,    0,    0,    0,    0,     // 98-9F
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0,    0x41, 0x4F,  // A0-A7
};

}  // namespace

unsigned char UpperCase437(unsigned char ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<unsigned char>(ch - 'a' + 'A');
  // The range test guards the table's 0x28 entries. 0xA4 reads entry 0x24 and becomes 0xA5; 0x98
  // reads entry 0x18 and becomes 0x59, a plain Y.
  if (ch >= 0x80 && ch <= 0xA7 && kUpper80[ch - 0x80] != 0) return kUpper80[ch - 0x80];
  return ch;
}

std::string UpperCase437(std::string_view text) {
  std::string upper(text);
  for (char& ch : upper) ch = static_cast<char>(UpperCase437(static_cast<unsigned char>(ch)));
  return upper;
}

std::string EnsureBackslash(std::string_view text) {
  std::string result(text);
  // back() needs a text that is not empty. "C:" stays as it is, since "C:\" would name the drive's
  // root instead of its current directory.
  if (!result.empty() && result.back() != ':' && result.back() != '\\') result.push_back('\\');
  return result;
}

std::string WordAt(int n, std::string_view text, std::string_view delimiters) {
  if (n < 1) return std::string();
  std::size_t pos = 0;
  for (int word = 1;; ++word) {
    // Delimiters in a row are skipped together, so no word is empty. For word 2 of " a, b" with "
    // ," as delimiters, the first pass finds 1 to 2, the second starts at 4, meets the end of the
    // text and returns "b".
    pos = text.find_first_not_of(delimiters, pos);
    if (pos == std::string_view::npos) return std::string();
    std::size_t end = text.find_first_of(delimiters, pos);
    if (end == std::string_view::npos) end = text.size();
    if (word == n) return std::string(text.substr(pos, end - pos));
    pos = end;
  }
}

std::string PtrToHex(std::uint32_t address) {
  // Four digits, a colon, four digits and the closing zero take exactly these ten bytes; the shift
  // and the mask hold each half to four digits.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(address >> 16),
                static_cast<unsigned>(address & 0xFFFF));
  return text;
}

namespace {

// Characters that a terminal does not draw but obeys or hides: C1 controls, the soft hyphen,
// zero widths, joiners, direction marks, embeddings, overrides and isolates, the byte order
// mark, interlinear annotation, and the tags.
bool HiddenCharacter(char32_t code) {
  return code < 0xA0 || code == 0xAD || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x206F) ||
         code == 0xFEFF || (code >= 0xFFF9 && code <= 0xFFFB) ||
         (code >= 0xE0000 && code <= 0xE007F);
}

}  // namespace

std::size_t PrintableUtf8At(std::string_view text) {
  if (text.empty()) return 0;
  auto lead = static_cast<unsigned char>(text[0]);
  std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // A size of 0 means ASCII or a continuation byte in front; a sequence cut off by the end of text
  // is refused before its bytes are read.
  if (size == 0 || lead >= 0xF8 || text.size() < size) return 0;
  // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for sizes 2, 3 and 4. E2 82 AC gives
  // 0x2, then 0x82, then 0x20AC.
  char32_t code = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  // Overlong forms, surrogates and codes past Unicode's are not valid UTF-8.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // kLeast is indexed by size: C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach,
  // and is refused.
  if (code < kLeast[size] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  // The mask also catches the noncharacters, the last two codes of every plane, such as 0xFFFF and
  // 0x1FFFE.
  if (HiddenCharacter(code) || (code & 0xFFFE) == 0xFFFE) return 0;
  return size;
}

std::string VisibleControls(std::string_view text, bool utf8) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    char ch = text[at];
    auto code = static_cast<unsigned char>(ch);
    if (utf8 && code >= 0x80) {
      if (std::size_t size = PrintableUtf8At(text.substr(at)); size != 0) {
        shown.append(text.substr(at, size));
        // The loop's own step adds the last one.
        at += size - 1;
        continue;
      }
    }
    // A high byte is spelled in two steps: 0x9B adds "M-" and becomes 0x1B, which then adds '^'
    // and 0x1B + 0x40, a '['.
    if (code >= 0x80) {
      shown += "M-";
      code &= 0x7F;
    }
    if (code == 0x7F) {
      shown += "^?";
    } else if (code < 0x20 && code != '\t') {
      shown += '^';
      shown += static_cast<char>(code + 0x40);
    } else {
      shown += static_cast<char>(code);
    }
  }
  return shown;
}

std::string CaseLike(std::string_view model, std::string text) {
  if (model.size() != text.size()) return text;
  // A place where the model has no ASCII letter leaves text's letter alone: model "a1" turns "BC"
  // into "bC".
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char like = static_cast<unsigned char>(model[i]);
    unsigned char ch = static_cast<unsigned char>(text[i]);
    if (like >= 'a' && like <= 'z' && ch >= 'A' && ch <= 'Z') text[i] = static_cast<char>(ch + 32);
    if (like >= 'A' && like <= 'Z' && ch >= 'a' && ch <= 'z') text[i] = static_cast<char>(ch - 32);
  }
  return text;
}
