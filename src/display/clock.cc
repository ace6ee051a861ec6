/*
 * Turns the DOS time of day into seconds and renders seconds through a picture whose letters pick
 * fields, with the separator taken from the country settings.
 */
#include "display/clock.h"

#include "platform/dos.h"

std::int32_t SecondsSinceMidnight() {
  DosTime now = DosGetTime();
  return now.Hour * 3600 + now.Minute * 60 + now.Second;
}

std::string FormatTime(std::string_view picture, std::int32_t seconds) {
  constexpr std::size_t kMaxLength = 20;
  DosCountry country = DosCountryInfo();
  bool twelve_hour = picture.find('t') != std::string_view::npos;
  int hours = seconds / 3600 % 24;
  int fields[3] = {hours, seconds / 60 % 60, seconds % 60};
  // Hours 0 and 12 both show as 12; 't' below still tests the 24-hour value, so 13 gives 1 and
  // 'p'.
  if (twelve_hour) fields[0] = hours % 12 == 0 ? 12 : hours % 12;
  std::string text;
  for (std::size_t i = 0; i < picture.size() && text.size() < kMaxLength; ++i) {
    char ch = picture[i];
    const char* which = "hms";
    const char* field = std::char_traits<char>::find(which, 3, ch);
    if (field != nullptr) {
      // The run's length is a minimum width: 5 under "hh" gives 05, 12 under "h" stays 12.
      std::size_t run = 1;
      while (i + run < picture.size() && picture[i + run] == ch) ++run;
      std::string digits = std::to_string(fields[field - which]);
      if (digits.size() < run) digits.insert(0, run - digits.size(), '0');
      text += digits;
      i += run - 1;
    } else if (ch == ':') {
      text += country.TimeSeparator;
    } else if (ch == 't') {
      text += hours < 12 ? 'a' : 'p';
    } else {
      text += ch;
    }
  }
  // The loop checks length only between pieces, so the last one can overshoot.
  if (text.size() > kMaxLength) text.resize(kMaxLength);
  return text;
}

std::string CountryTimePicture() {
  DosCountry country = DosCountryInfo();
  if (!country.Ok) return std::string();
  return country.Clock12 ? "hh:mm:sst" : "hh:mm:ss";
}
