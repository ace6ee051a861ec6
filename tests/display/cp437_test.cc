// The code page 437 glyph table.
#include "display/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <cwctype>
#include <set>

namespace {

// wcwidth and iswcntrl judge a character by the current locale, so the loop over the 256 codes
// runs under a UTF-8 one; in the plain C locale the result for a glyph beyond ASCII would say
// nothing about the table.
TEST(Cp437Test, EveryCodeIsOnePrintableGlyph) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  ASSERT_NE(utf8, static_cast<locale_t>(0)) << "the C.UTF-8 locale";
  // uselocale switches the calling thread alone and returns what was in force, which is kept for
  // the way back.
  locale_t outer = uselocale(utf8);
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    char32_t glyph = Cp437Glyph(static_cast<std::uint8_t>(code));
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1) << "one column for code " << code;
    EXPECT_FALSE(iswcntrl(static_cast<wint_t>(glyph))) << "no control for code " << code;
    // Codes 0x00 and 0x20 share the blank, so both stay out of the check for duplicates.
    if (code != 0x00 && code != 0x20) {
      EXPECT_TRUE(seen.insert(glyph).second) << "a glyph of its own for code " << code;
    }
  }
  // The old locale goes back first: a locale must not be freed while the thread still uses it.
  uselocale(outer);
  freelocale(utf8);
}

// Most rows pin codes that a terminal would act on if they were sent as they are, or the
// line-drawing glyphs of window borders.
TEST(Cp437Test, SpotValues) {
  struct Case {
    int code;
    char32_t glyph;
    const char* label;
  };
  const Case cases[] = {
      {0x00, U' ', "NUL is blank"},         {0x20, U' ', "space"},
      {0x01, U'\u263A', "smiling face"},    {0x07, U'\u2022', "bullet, not the bell"},
      {0x0A, U'\u25D9', "not a line feed"}, {0x0D, U'\u266A', "not a carriage return"},
      {0x1A, U'\u2192', "not end of file"}, {0x1B, U'\u2190', "not an escape"},
      {0x41, U'A', "ASCII as it stands"},   {0x7F, U'\u2302', "house, not delete"},
      {0x80, U'\u00C7', "C cedilla"},       {0x9B, U'\u00A2', "cent, not a CSI"},
      {0xB5, U'\u2561', "title bracket"},   {0xC6, U'\u255E', "title bracket"},
      {0xC9, U'\u2554', "double top-left"}, {0xCD, U'\u2550', "double horizontal"},
      {0xBA, U'\u2551', "double vertical"}, {0xBC, U'\u255D', "double lower-right"},
      {0xDB, U'\u2588', "full block"},      {0xE1, U'\u00DF', "sharp s"},
      {0xFF, U'\u00A0', "no-break space"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(c.code)), c.glyph) << c.label;
  }
}

}  // namespace
