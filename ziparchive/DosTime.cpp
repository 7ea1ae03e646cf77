#include "ziparchive/DosTime.h"

namespace vindral::zip {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kDosFirstYear = 1980;
constexpr int64_t kDosLastYear = kDosFirstYear + 127;  // the year field has 7 bits
constexpr int64_t kDaysFrom1970To1980 = 3652;
constexpr int64_t kFirstDosSecond = kDaysFrom1970To1980 * kSecondsPerDay;

struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

// The proleptic Gregorian date of a day counted from 1970-01-01, through eras of 400 years that start on
// 1 March, so that the leap day falls at the end of a year.
CivilDate civilFromDays(int64_t days) {
  constexpr int64_t kDaysPerEra = 146097;
  constexpr int64_t kShiftToMarchEpoch = 719468;  // days from 0000-03-01 to 1970-01-01
  days += kShiftToMarchEpoch;
  const int64_t era = (days >= 0 ? days : days - kDaysPerEra + 1) / kDaysPerEra;
  const int64_t dayOfEra = days - era * kDaysPerEra;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / (kDaysPerEra - 1)) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<unsigned>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

uint32_t pack(int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
  const auto date = static_cast<uint32_t>((year - kDosFirstYear) * 512 + int64_t{month} * 32 + day);
  const uint32_t time = hour * 2048 + minute * 32 + second / 2;
  return date << 16 | time;
}

}  // namespace

uint32_t dosDateTime(int64_t unixSeconds) {
  if (unixSeconds < kFirstDosSecond) return pack(kDosFirstYear, 1, 1, 0, 0, 0);
  const int64_t days = unixSeconds / kSecondsPerDay;
  const auto secondOfDay = static_cast<unsigned>(unixSeconds % kSecondsPerDay);
  const CivilDate date = civilFromDays(days);
  if (date.year > kDosLastYear) return pack(kDosLastYear, 12, 31, 23, 59, 58);
  return pack(date.year, date.month, date.day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
}

}  // namespace vindral::zip
