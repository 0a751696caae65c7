/* DOS dates and times to and from Unix time, which levels 2 and 3 keep, read as UTC. */
#include "lzh.h"

/* DOS dates begin at 1980-01-01, this far after 1970-01-01. */
enum { SECONDS_TO_1980 = 315532800, DAYS_TO_1980 = 3652 };

static const u8 month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

/* 2100 is the one year in range that is not a leap year though divisible by 4. */
static u8 leap(u16 year)
{
	return !(year & 3) && year != 2100;
}

static u8 days_in_month(u8 month, u16 year)
{
	return (u8)(month_days[month] + (month == 1 && leap(year)));
}

void lzh_dos_time(u32 t, u16 *date, u16 *time)
{
	u16 days, year = 1980, length, minutes;
	u8 month = 0;

	if (t < SECONDS_TO_1980)
		t = SECONDS_TO_1980;
	/* 2^32 seconds are under 50,000 days. */
	days = (u16)(t / 86400 - DAYS_TO_1980);
	t %= 86400;
	while (days >= (length = (u16)(365 + leap(year)))) {
		days = (u16)(days - length);
		year++;
	}
	while (days >= (length = days_in_month(month, year))) {
		days = (u16)(days - length);
		month++;
	}
	minutes = (u16)(t / 60);
	*date = (u16)((year - 1980) << 9 | (month + 1) << 5 | (days + 1));
	*time = (u16)((minutes / 60) << 11 | (minutes % 60) << 5 | (u16)(t - minutes * 60u) / 2);
}

/* A month or day of 0, or a month past 12, which no DOS writes, counts as the first. */
u32 lzh_unix_time(u16 date, u16 time)
{
	u16 year = (u16)(1980 + (date >> 9)), y;
	u8 month = (u8)((date >> 5) & 15), day = (u8)(date & 31), m;
	u32 days = DAYS_TO_1980;

	if (month < 1 || month > 12)
		month = 1;
	if (day < 1)
		day = 1;
	for (y = 1980; y < year; y++)
		days += 365 + leap(y);
	for (m = 0; m + 1 < month; m++)
		days += days_in_month(m, year);
	days += day - 1u;
	return days * 86400 + (u32)(time >> 11) * 3600 + ((time >> 5) & 63) * 60u +
	       (time & 31) * 2u;
}
