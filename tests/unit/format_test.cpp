// The small formatter and the string operations.
#include <gtest/gtest.h>
#include <cstring>
#include <string>

#include "../../platform/format.h"
#include "../../platform/str.h"

TEST(Format, Conversions)
{
	char buf[64];

	struct Case {
		std::string got, want;
	} cases[] = {
		{(format(buf, sizeof(buf), "%s%s\\", "C:", "\\MRV"), buf), "C:\\MRV\\"},
		{(format(buf, sizeof(buf), "DDISK%03d.ID", 1), buf), "DDISK001.ID"},
		{(format(buf, sizeof(buf), "DDISK%03d.ID", 12), buf), "DDISK012.ID"},
		{(format(buf, sizeof(buf), "DDISK%03d.ID", 1234), buf), "DDISK1234.ID"},
		{(format(buf, sizeof(buf), "#%d", 2), buf), "#2"},
		{(format(buf, sizeof(buf), "%d %d", -17, 0), buf), "-17 0"},
		{(format(buf, sizeof(buf), "%d", -2147483647 - 1), buf), "-2147483648"},
		{(format(buf, sizeof(buf), "%03d", -5), buf), "-05"},
		{(format(buf, sizeof(buf), "%c:%s", 'D', "\\X"), buf), "D:\\X"},
		{(format(buf, sizeof(buf), "PATH %%PATH%%;"), buf), "PATH %PATH%;"},
		{(format(buf, sizeof(buf), "%s", ""), buf), ""},
		{(format(buf, sizeof(buf), "50%"), buf), "50%"},
		{(format(buf, sizeof(buf), "%x"), buf), "%x"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.got, c.want);
}

TEST(Format, NeverWritesPastTheBuffer)
{
	char buf[8];

	memset(buf, 'Z', sizeof(buf));
	EXPECT_EQ(format(buf, 5, "%s-%d", "abcdef", 42), 4u);
	EXPECT_STREQ(buf, "abcd");
	EXPECT_EQ(buf[5], 'Z');
	EXPECT_EQ(format(buf, 1, "%s", "x"), 0u);
	EXPECT_EQ(buf[0], 0);
}

TEST(Strings, Operations)
{
	char buf[6];

	EXPECT_EQ(str_len(""), 0u);
	EXPECT_EQ(str_len("PATH"), 4u);
	str_copy(buf, "\\MRV\\TOOLS", sizeof(buf));
	EXPECT_STREQ(buf, "\\MRV\\");
	str_copy(buf, "ab", sizeof(buf));
	str_append(buf, "cdefg", sizeof(buf));
	EXPECT_STREQ(buf, "abcde");
	EXPECT_EQ(str_compare("END", "END"), 0);
	EXPECT_NE(str_compare("end", "END"), 0);
	EXPECT_LT(str_compare("EN", "END"), 0);
	EXPECT_EQ(str_ncase_compare("path c:\\dos", "PATH", 4), 0);
	EXPECT_EQ(str_ncase_compare("Path;C:", "PATH", 4), 0);
	EXPECT_NE(str_ncase_compare(" PATH", "PATH", 4), 0);
	EXPECT_NE(str_ncase_compare("PAT", "PATH", 4), 0);
	EXPECT_EQ(to_upper('c'), 'C');
	EXPECT_EQ(to_upper('['), '[');
	EXPECT_EQ(to_upper(0xe9), 0xe9);
}
