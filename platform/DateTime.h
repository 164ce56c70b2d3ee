// Local date and time: packing into the 32-bit DOS date-time of the zip format
// and the short-date / long-time text of the archive log. DOS date-times are in
// the process's time zone, seconds rounded down to even; times before 1980
// become 1980-01-01 00:00:00, times after 2107 become 2107-12-31 23:59:58.
#pragma once

#include <cstdint>
#include <string>

// Unix seconds as a DOS date-time (date in the high half, time in the low half).
uint32_t UnixToDosDateTime(int64_t UnixTime);
// A DOS date-time as Unix seconds; out-of-range fields roll over as the C
// library normalises them, so any value gives some time.
int64_t DosDateTimeToUnix(uint32_t DosDateTime);
uint32_t NowAsDos();

// "dd/mm/yyyy hh:nn:ss" in local time.
std::string DateTimeText(int64_t UnixTime);
std::string NowAsText();
