/*
 * Checks the text helpers by plain input and expected output; they need no fixture, as no test
 * sets anything up for another. Simple cases are written out one by one, while the display and
 * upper-case rules run through tables, whose labels or byte values name the case that failed.
 */
#include "text/text_ops.h"

#include <gtest/gtest.h>

namespace {

TEST(TextOpsTest, Numbers) {
  EXPECT_EQ(IntToText(0), "0");
  // One past what 16 bits can hold plus one: cut to 16 bits it would read "1".
  EXPECT_EQ(IntToText(65537), "65537");
  EXPECT_EQ(IntToText(-32768), "-32768");
  EXPECT_EQ(PadLeft("5", '0', 2), "05");
  EXPECT_EQ(PadLeft("12345", '0', 2), "12345");  // never cut
  EXPECT_EQ(RepeatChar('x', 3), "xxx");
  EXPECT_EQ(RepeatChar('x', 0), "");
  // The upper and lower 16 bits are written as four hex digits each, zeros kept, with a colon
  // between.
  EXPECT_EQ(PtrToHex(0x000102A3), "0001:02A3");
  EXPECT_EQ(PtrToHex(0xABCDEF01), "ABCD:EF01");
}

TEST(TextOpsTest, BlanksBackslashAndWords) {
  // Every character up to the space counts as a blank at either end, control codes included; the
  // space between a and b stays.
  EXPECT_EQ(TrimBlanks("\t \x01 a b\x1F\r\n"), "a b");
  EXPECT_EQ(TrimBlanks(" \t "), "");
  EXPECT_EQ(EnsureBackslash("C:\\FILES"), "C:\\FILES\\");
  EXPECT_EQ(EnsureBackslash("C:\\FILES\\"), "C:\\FILES\\");
  // A bare drive means its current directory and an empty path the current one; a backslash would
  // turn either into a root.
  EXPECT_EQ(EnsureBackslash("D:"), "D:");
  EXPECT_EQ(EnsureBackslash(""), "");
  // Words count from 1, and a run of separators counts as one. Word 0 and a word past the last are
  // empty.
  EXPECT_EQ(WordAt(1, "  a  bc ", " "), "a");
  EXPECT_EQ(WordAt(2, "  a  bc ", " "), "bc");
  EXPECT_EQ(WordAt(3, "  a  bc ", " "), "");
  EXPECT_EQ(WordAt(0, "a", " "), "");
}

TEST(TextOpsTest, ControlsShownAsCatVDoes) {
  // A control is shown as ^ and the byte with bit 0x40 flipped: 0x1B gives ^[ and 0x7F gives ^?. A
  // byte from 0x80 on is M- and then its low seven bits by the same rule, so 0xE1 gives M-a and
  // 0x9B gives M-^[.
  struct Case {
    const char* label;
    std::string text, shown;
  } cases[] = {
      {"plain text", "C:\\BBS\\FILES not found", "C:\\BBS\\FILES not found"},
      {"window title", "\x1b]0;pwned\x07", "^[]0;pwned^G"},
      {"clear screen", "\x1b[2J", "^[[2J"},
      {"NUL, DEL and the last C0 code", std::string("a\0b\x7f\x1f", 5), "a^@b^?^_"},
      {"TAB stays", "a\tb", "a\tb"},
      {"C1 controls", "\x9b\x9d\x80\x9f", "M-^[M-^]M-^@M-^_"},
      {"code page 437 letters", "M\x9aSIK \xe1\xff\xa0", "MM-^ZSIK M-aM-^?M- "},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleControls(c.text), c.shown) << c.label;
}

// On a UTF-8 terminal a printable character in valid UTF-8 is shown as it is; every other
// byte from 0x80 on as before, so that nothing that acts or hides gets through.
TEST(TextOpsTest, PrintableUtf8StaysOnAUtf8Terminal) {
  struct Case {
    const char* label;
    std::string text, shown;
  } cases[] = {
      {"a letter", "files/\xC3\xA1rea", "files/\xC3\xA1rea"},
      {"three and four bytes", "\xE2\x95\x94\xF0\x9F\x98\x80", "\xE2\x95\x94\xF0\x9F\x98\x80"},
      {"a no-break space", "\xC2\xA0", "\xC2\xA0"},
      {"a C1 control in UTF-8", "\xC2\x9B", "M-BM-^["},
      {"a direction override", "\xE2\x80\xAE", "M-bM-^@M-."},
      {"a zero width space", "\xE2\x80\x8B", "M-bM-^@M-^K"},
      {"the byte order mark", "\xEF\xBB\xBF", "M-oM-;M-?"},
      {"an overlong slash", "\xC0\xAF", "M-@M-/"},
      {"a surrogate", "\xED\xA0\x80", "M-mM- M-^@"},
      {"past Unicode", "\xF4\x90\x80\x80", "M-tM-^PM-^@M-^@"},
      {"cut short", "\xC3", "M-C"},
      {"code page 437 after a lead byte", "\xC3IREA", "M-CIREA"},
      {"controls as ever", "\x1b]0;x\x07", "^[]0;x^G"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleControls(c.text, true), c.shown) << c.label;
}

TEST(TextOpsTest, UpperCaseOfCodePage437) {
  EXPECT_EQ(UpperCase437("files.bbs"), "FILES.BBS");
  // Letters whose capital the code page lacks fall back to the plain one: 0x83, an a with
  // circumflex, becomes 0x41, while 0x84 has its own capital at 0x8E.
  const unsigned char pairs[][2] = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41}, {0x86, 0x8F},
      {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49}, {0x8C, 0x49},
      {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F}, {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55},
      {0x97, 0x55}, {0x98, 0x59}, {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55},
      {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F}};
  int mapped = 0;
  // All 256 bytes are tried, so one that is in neither the ASCII range nor the table must come
  // back unchanged.
  for (int ch = 0; ch < 256; ++ch) {
    unsigned char expected = ch >= 'a' && ch <= 'z' ? ch - 32 : ch;
    for (const auto& pair : pairs) {
      if (pair[0] == ch) expected = pair[1];
    }
    if (expected != ch) ++mapped;
    EXPECT_EQ(UpperCase437(static_cast<unsigned char>(ch)), expected) << ch;
  }
  // Guards the table itself: a repeated pair or one that maps a byte to itself would bring the
  // count below 53.
  EXPECT_EQ(mapped, 26 + 27);
}

TEST(TextOpsTest, ANameTakesTheLetterCaseOfAnother) {
  // The first name lends its case position by position and the second gives the letters. Where the
  // model has a digit or sign, the second name's own case stays.
  EXPECT_EQ(CaseLike("files.bbs", "FILES.BAK"), "files.bak");
  EXPECT_EQ(CaseLike("Files.Bbs", "FILES.BAK"), "Files.Bak");
  EXPECT_EQ(CaseLike("FILES.BBS", "files.bak"), "FILES.BAK");
  EXPECT_EQ(CaseLike("f1les.$$$", "FILES.BAK"), "fIles.BAK") << "only letters lend their case";
  EXPECT_EQ(CaseLike("short", "FILES.BAK"), "FILES.BAK") << "lengths differ";
}

}  // namespace
