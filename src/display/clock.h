// The toolkit's time of day and its formatting by a picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Seconds since midnight by the local clock, 0 to 86399.
std::int32_t SecondsSinceMidnight();
// Runs of h, m and s become hours, minutes and seconds, zero-filled; each ':' becomes the
// country time separator; 't' becomes 'a' or 'p' and makes the hours run 1 to 12. At most
// 20 characters.
std::string FormatTime(std::string_view picture, std::int32_t seconds);
// "hh:mm:ss", with "t" added for a 12-hour country; empty when the country query fails.
std::string CountryTimePicture();
