// MS-DOS date and time as zip headers carry them.
#pragma once

#include <cstdint>

namespace vindral::zip {

/// The DOS date (high 16 bits) and time (low 16 bits) of `unixSeconds` taken in UTC: date = (year - 1980) *
/// 512 + month * 32 + day, time = hour * 2048 + minute * 32 + second / 2. Times before 1980 give 1980-01-01
/// 00:00:00 and times after the format's last year 2107-12-31 23:59:58. Pure.
uint32_t dosDateTime(int64_t unixSeconds);

}  // namespace vindral::zip
