// The string operations that the logic and the host layer share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Decimal, signed, no leading blanks or zeros, no grouping.
std::string IntToText(std::int32_t value);
// count copies of ch; empty for a count below 1.
std::string RepeatChar(char ch, int count);
// text padded on the left with ch to width; never cut.
std::string PadLeft(std::string_view text, char ch, int width);
// Removes every code from 0x00 to 0x20 from both ends.
std::string TrimBlanks(std::string_view text);
// Code page 437 upper case: a-z and 27 accented letters.
unsigned char UpperCase437(unsigned char ch);
std::string UpperCase437(std::string_view text);
// text in the letter case of model, letter by letter, where the two are of one length
// (files.bbs makes FILES.BAK files.bak); otherwise text as it is.
std::string CaseLike(std::string_view model, std::string text);
// Appends a backslash unless text is empty or ends in ':' or '\'.
std::string EnsureBackslash(std::string_view text);
// The n-th run (from 1) of characters not in delimiters; empty when there are fewer.
std::string WordAt(int n, std::string_view text, std::string_view delimiters);
// An image offset as segment:offset, four upper-case hex digits each ("0001:02A3").
std::string PtrToHex(std::uint32_t address);
// Every byte as `cat -v` shows it: the C0 controls but TAB as ^@ to ^_, DEL as ^?, and a
// byte from 0x80 as M- and the byte 0x80 below (0x9B is M-^[, 0xE1 is M-a). A code page 437
// letter is no glyph on the sysop's UTF-8 or Latin-1 terminal anyway, and a C1 control (0x80
// to 0x9F) would act there: this way every byte can be told from the line. With utf8 (a
// terminal whose locale is UTF-8), a sequence of valid UTF-8 that stands for a printable
// character (no C1 control, no format character such as a direction override) stays as it is.
std::string VisibleControls(std::string_view text, bool utf8 = false);
// The length of the valid UTF-8 sequence of a printable character that text begins with from
// its first byte 0x80 or above; 0 when it begins with none.
std::size_t PrintableUtf8At(std::string_view text);
