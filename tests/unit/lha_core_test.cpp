// The LHA core on archives built byte by byte: header fields, names, links, bad and cut-short data, the writer.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "harness.h"
#include "lha_support.h"
#include "lzh_builder.h"

namespace {

std::string backslashes(std::string s)
{
	for (char &c : s)
		if (c == '/')
			c = '\\';
	return s;
}

TEST(LhaCrc16, GivesTheCheckValueNearAndFar)
{
	std::string digits = "123456789";
	std::vector<u8> block(0x10000);

	EXPECT_EQ(crc16(0, digits.data(), 9), 0xbb3d);
	EXPECT_EQ(crc16(crc16(0, digits.data(), 4), digits.data() + 4, 5), 0xbb3d);
	// A far range at the very end of a block, as the window's last bytes are.
	memcpy(&block[0x10000 - 9], digits.data(), 9);
	EXPECT_EQ(crc16_far(0, block.data(), 0xfff7, 9), 0xbb3d);
	std::string text = words_text(5000, 9);
	EXPECT_EQ(crc16(0, text.data(), (u16)text.size()), reference_crc16(text));
	// Far ranges of an even and an odd count, and a CRC carried from one range to the next.
	std::string noise = random_bytes(0xffff, 10);
	memcpy(block.data(), noise.data(), noise.size());
	EXPECT_EQ(crc16_far(0, block.data(), 0, 0xffff), reference_crc16(noise));
	EXPECT_EQ(crc16_far(crc16_far(0, block.data(), 0, 1000), block.data(), 1000, 0xffff - 1000),
		  reference_crc16(noise));
	// Ranges just short of, at and just past the host's steps of 16 and 64 bytes, from an odd start.
	for (u16 n : {15, 16, 17, 63, 64, 65, 127, 128, 129, 191, 192, 193, 1023, 1024, 1025})
		EXPECT_EQ(crc16_far(0, block.data(), 3, n), reference_crc16(noise.substr(3, n)))
			<< n << " bytes";
}

struct HeaderCase {
	const char *name;
	std::string archive;
	int result;		// of the first lha_read_header
	std::string path, link; // as the core gives them, '\' between the parts
	int flags;
	bool lhasa_agrees; // liblhasa reads the same path and link
};

std::string text_of_size(size_t n)
{
	std::string s;

	while (s.size() < n)
		s += (char)('A' + s.size() % 26);
	return s;
}

std::vector<HeaderCase> header_cases()
{
	std::vector<HeaderCase> c;
	Entry e;

	c.push_back({"level 0 name with backslashes", level0(file("DIR\\SUB\\FILE.TXT", "abc")),
		     LHA_OK, "DIR\\SUB\\FILE.TXT", "", 0, true});
	e = file("dir/sub/file.txt", "abc");
	e.exts.clear();
	c.push_back({"level 1 name with slashes", level1(e), LHA_OK, "dir\\sub\\file.txt", "", 0,
		     true});
	e = file("x", "abc");
	e.exts = {{1, "name\\in/parts"}};
	c.push_back({"level 2 name field with separators", level2(e), LHA_OK, "name\\in\\parts", "",
		     0, false});
	c.push_back({"0xFF in a name is no separator",
		     level0(file("A\xff"
				 "B",
				 "abc")),
		     LHA_OK,
		     "A\xff"
		     "B",
		     "", 0, true});
	e = file("FILE.TXT", "abc");
	e.exts.push_back({2, "A\xff"
			     "B\xff"});
	c.push_back({"level 2 directory field with 0xFF separators", level2(e), LHA_OK,
		     "A\\B\\FILE.TXT", "", 0, true});
	c.push_back({"level 3 directory field", level3(e), LHA_OK, "A\\B\\FILE.TXT", "", 0, true});
	e = Entry();
	e.method = "-lhd-";
	e.exts = {{2, "TOP\xff"
		      "INNER\xff"}};
	c.push_back({"level 2 directory entry", level2(e), LHA_OK, "TOP\\INNER", "", LHA_DIRECTORY,
		     true});
	e = file("SUB\\", "");
	e.method = "-lhd-";
	c.push_back({"level 0 directory entry named with its closing backslash", level0(e), LHA_OK,
		     "SUB", "", LHA_DIRECTORY, true});
	e = Entry();
	e.method = "-lhd-";
	e.exts = {{1, "link|target"}, {0x50, le(0120777, 2)}};
	c.push_back({"level 2 symbolic link: Unix mode and name|target", level2(e), LHA_OK, "link",
		     "target", LHA_SYMLINK, true});
	e.exts[0].data = "link|../up/there";
	c.push_back({"a symbolic link's target with separators", level2(e), LHA_OK, "link",
		     "..\\up\\there", LHA_SYMLINK, false});
	e = file("LINK|DEST", "");
	e.method = "-lhd-";
	c.push_back({"level 0 symbolic link in the name|target form", level0(e), LHA_OK, "LINK",
		     "DEST", LHA_SYMLINK, false});
	e = file("lnk", "");
	e.method = "-lhd-";
	e.exts.push_back({0x50, le(0120777, 2)});
	c.push_back({"level 1 symbolic link by its Unix mode alone", level1(e), LHA_OK, "lnk", "",
		     LHA_SYMLINK, false});
	e = file("plain", "data");
	e.level0_extension = std::string("U\0", 2) + le(1234567890, 4) + le(0100644, 2) + le(0, 4);
	c.push_back({"level 0 with Unix LHA's extension", level0(e), LHA_OK, "plain", "", 0, true});
	e.level0_extension = std::string("U\0", 2) + le(1234567890, 4) + le(0120777, 2) + le(0, 4);
	c.push_back({"a file with a link's Unix mode is a file", level0(e), LHA_OK, "plain", "", 0,
		     true});
	std::string long_name = text_of_size(300);
	c.push_back({"a name longer than the record is cut", level2(file(long_name, "x")), LHA_OK,
		     long_name.substr(0, LHA_PATH_SIZE - 1), "", LHA_NAME_CUT, false});
	c.push_back({"level 0 name of 230 characters is cut", level0(file(text_of_size(230), "x")),
		     LHA_OK, text_of_size(LHA_PATH_SIZE - 1), "", LHA_NAME_CUT, false});
	e = file("x", "x");
	e.exts.push_back({2, text_of_size(100) + "\xff"});
	e.exts[0].data = text_of_size(100);
	c.push_back({"a directory and name longer together than the record are cut", level2(e),
		     LHA_OK,
		     (text_of_size(100) + "\\" + text_of_size(100)).substr(0, LHA_PATH_SIZE - 1),
		     "", LHA_NAME_CUT, false});
	e = file("padded", "data");
	e.padding = 1;
	c.push_back({"level 2 header padded behind its extensions", level2(e), LHA_OK, "padded", "",
		     0, true});
	e = file("nocrc", "data");
	e.header_crc = false;
	c.push_back({"level 2 header without a CRC extension", level2(e), LHA_OK, "nocrc", "", 0,
		     true});

	std::string bad = level0(file("F", "data"));
	bad[1] ^= 1;
	c.push_back({"level 0 checksum wrong", bad, LHA_BAD_HEADER, "", "", 0, false});
	bad = level1(file("F", "data"));
	bad[1] ^= 1;
	c.push_back({"level 1 checksum wrong", bad, LHA_BAD_HEADER, "", "", 0, false});
	e = file("F", "data");
	bad = level1(e);
	bad[bad.size() - 3 - 4] ^= 0x20; // the name's one letter, before its next size and the data
	c.push_back({"level 1 header CRC wrong", bad, LHA_BAD_HEADER, "", "", 0, false});
	bad = level2(file("F", "data"));
	bad[30] ^= 1;
	c.push_back({"level 2 header CRC wrong", bad, LHA_BAD_HEADER, "", "", 0, false});
	bad = level3(file("F", "data"));
	bad[36] ^= 1;
	c.push_back({"level 3 header CRC wrong", bad, LHA_BAD_HEADER, "", "", 0, false});
	for (int size = 1; size <= 2; size++) {
		e = file("F", "data");
		bad = level2(e);
		bad[29] = (char)size; // the next size in the CRC extension
		bad[30] = 0;
		c.push_back({size == 1 ? "extension of size 1" : "extension of size 2", bad,
			     LHA_BAD_HEADER, "", "", 0, false});
	}
	bad = level2(file("F", "data"));
	bad[24] = (char)200; // the first extension runs past the header's size
	c.push_back({"level 2 extension past the header's size", bad, LHA_BAD_HEADER, "", "", 0,
		     false});
	e = file("F", "");
	bad = level1(e);
	bad[7] = 3; // packed smaller than its extensions
	c.push_back({"level 1 extensions longer than the packed size", bad, LHA_BAD_HEADER, "", "",
		     0, false});
	c.push_back({"a 0 byte ends the archive", std::string(1, '\0') + level0(file("F", "x")),
		     LHA_END, "", "", 0, false});
	c.push_back({"no bytes at all", "", LHA_END, "", "", 0, false});
	c.push_back({"bytes that are no header", "This is no archive at all, only text.",
		     LHA_NOT_HEADER, "", "", 0, false});
	bad = level2(file("F", "data"));
	bad[20] = 4;
	c.push_back({"a header level past 3", bad, LHA_NOT_HEADER, "", "", 0, false});
	bad = level0(file("F", "data"));
	bad[21] = (char)100; // the name runs past the header
	c.push_back({"level 0 name longer than its header", bad, LHA_NOT_HEADER, "", "", 0, false});
	bad = level2(file("FILE.TXT", "data"));
	c.push_back(
		{"archive cut inside a header", bad.substr(0, 30), LHA_CORRUPT, "", "", 0, false});
	c.push_back({"archive cut inside the first 21 bytes", bad.substr(0, 12), LHA_CORRUPT, "",
		     "", 0, false});
	return c;
}

void PrintTo(const HeaderCase &c, std::ostream *os)
{
	*os << c.name;
}

struct HeaderName {
	std::string operator()(const testing::TestParamInfo<HeaderCase> &info) const
	{
		return test_name(info.param.name);
	}
};

class Header : public testing::TestWithParam<HeaderCase> {};

TEST_P(Header, ReadsAsTyped)
{
	const HeaderCase &c = GetParam();
	DecodedArchive a = decode_archive(c.archive);

	if (c.result != LHA_OK) {
		EXPECT_TRUE(a.entries.empty());
		EXPECT_EQ(a.end, c.result);
		if (c.result == LHA_BAD_HEADER) {
			EXPECT_TRUE(lhasa_entries(c.archive, false).empty())
				<< "lhasa takes the header";
		}
		return;
	}
	ASSERT_EQ(a.entries.size(), 1u);
	const LhaHeader &h = a.entries[0].header;
	EXPECT_EQ(a.end, LHA_END);
	EXPECT_EQ(h.path, c.path);
	EXPECT_EQ(a.entries[0].link, c.link);
	EXPECT_EQ(h.flags, c.flags);
	EXPECT_EQ(a.entries[0].result, LHA_OK);
	if (c.lhasa_agrees) {
		std::vector<LhasaEntry> l = lhasa_entries(c.archive, false);

		ASSERT_EQ(l.size(), 1u);
		std::string p = backslashes(l[0].path);
		if (h.flags & LHA_DIRECTORY && !p.empty() && p.back() == '\\')
			p.pop_back();
		EXPECT_EQ(dos_key(h.path), dos_key(p));
		EXPECT_EQ(a.entries[0].link, backslashes(l[0].link));
		EXPECT_EQ(!!(h.flags & LHA_SYMLINK), l[0].symlink);
	}
}

INSTANTIATE_TEST_SUITE_P(Lha, Header, testing::ValuesIn(header_cases()), HeaderName());

TEST(LhaHeaderFields, EveryLevelGivesTheSameRecord)
{
	Entry e = file("NAME.TXT", "some data");
	e.method = "-lh0-";
	e.unix_time = 1715941230; // 2024-05-17 10:20:30 UTC, the DOS stamp of levels 0 and 1
	std::string all = level0(e) + level1(e) + level2(e) + level3(e);
	DecodedArchive a = decode_archive(all);

	ASSERT_EQ(a.entries.size(), 4u) << a.end;
	for (int level = 0; level < 4; level++) {
		const LhaHeader &h = a.entries[level].header;

		SCOPED_TRACE(level);
		EXPECT_STREQ(h.method, "-lh0-");
		EXPECT_EQ(h.level, level);
		EXPECT_EQ(h.packed, 9u);
		EXPECT_EQ(h.original, 9u);
		EXPECT_EQ(h.crc, reference_crc16("some data"));
		EXPECT_EQ(h.attribute, 0x20);
		EXPECT_EQ(h.dos_date, DOS_DATE);
		EXPECT_EQ(h.dos_time, DOS_TIME);
		EXPECT_EQ(h.os_id, level ? 'U' : 0);
		EXPECT_STREQ(h.path, "NAME.TXT");
		EXPECT_EQ(a.entries[level].data, "some data");
	}
}

struct TimeCase {
	unsigned long unix_time;
	int y, mo, d, h, mi, s;
};

const TimeCase times[] = {
	{0, 1980, 1, 1, 0, 0, 0}, // before DOS dates: their first day
	{315532799, 1980, 1, 1, 0, 0, 0},
	{315532800, 1980, 1, 1, 0, 0, 0},
	{951782400, 2000, 2, 29, 0, 0, 0},
	{951868799, 2000, 2, 29, 23, 59, 58},
	{1234567890, 2009, 2, 13, 23, 31, 30},
	{4102444799, 2099, 12, 31, 23, 59, 58},
	{4107542400, 2100, 3, 1, 0, 0, 0}, // 2100 has no 29 February
	{4294967295, 2106, 2, 7, 6, 28, 14},
};

TEST(LhaHeaderFields, UnixTimeBecomesDosTimeInUtc)
{
	std::string all;

	for (const TimeCase &t : times) {
		Entry e = file("T", "");
		e.unix_time = t.unix_time;
		all += level2(e);
	}
	DecodedArchive a = decode_archive(all);
	ASSERT_EQ(a.entries.size(), ARRAY_SIZE(times));
	for (size_t i = 0; i < ARRAY_SIZE(times); i++) {
		const TimeCase &t = times[i];

		SCOPED_TRACE(t.unix_time);
		EXPECT_EQ(a.entries[i].header.dos_date, dos_date(t.y, t.mo, t.d));
		EXPECT_EQ(a.entries[i].header.dos_time, dos_time(t.h, t.mi, t.s));
	}
}

// The packer's way back: a DOS date and time from 1980 on, whole to the two seconds, as Unix time.
TEST(LhaHeaderFields, DosTimeBecomesUnixTimeInUtc)
{
	for (const TimeCase &t : times) {
		unsigned long even = t.unix_time - t.unix_time % 2;

		if (t.unix_time < 315532800)
			continue;
		SCOPED_TRACE(t.unix_time);
		EXPECT_EQ(
			lzh_unix_time((u16)dos_date(t.y, t.mo, t.d), (u16)dos_time(t.h, t.mi, t.s)),
			even);
	}
	// A month or day of 0, which no DOS writes, counts as the first.
	EXPECT_EQ(lzh_unix_time((u16)dos_date(2000, 0, 0), 0), 946684800u);
}

/* A -lh5- block whose three codes are each one symbol of no bits. */
Bits &single_code_block(Bits &b, unsigned codes, unsigned symbol, unsigned position)
{
	return b.put(codes, 16).put(0, 5).put(0, 5).put(0, 9).put(symbol, 9).put(0, 4).put(position,
											   4);
}

struct DecodeCase {
	const char *name;
	std::string archive;
	std::vector<int> results;      // of each entry's lha_decode
	std::vector<std::string> data; // what the writer had of each
	bool as_lhasa;		       // lhasa decodes each entry to the same bytes
};

/*
 * -lh7-: past 64 KB of output, a short match, then one from the whole
 * window back, which reaches the bytes just past the short match as they
 * were before it. Literals 2 and up and lengths are codes of 9 bits, positions
 * 256 to 511 and 32768 up.
 */
DecodeCase window_wide_match()
{
	Bits b;
	std::string out;
	auto literal = [&](unsigned v) {
		b.put(v + 2, 9);
		out += (char)v;
	};
	auto match = [&](unsigned len, unsigned distance) {
		unsigned p = distance - 1;

		b.put(256 + len - 3 + 2, 9);
		if (p < 512)
			b.put(0, 1).put(p - 256, 8);
		else
			b.put(1, 1).put(p - 32768, 15);
		for (unsigned i = 0; i < len; i++)
			out += out[out.size() - distance];
	};

	b.put(300 + 255 + 2 + 16, 16);
	// The code lengths' code: 10 and 11 (lengths 8 and 9) of one bit, 3 to 5 skipped.
	b.put(12, 5).put(0, 3).put(0, 3).put(0, 3).put(3, 2);
	for (int i = 6; i < 10; i++)
		b.put(0, 3);
	b.put(1, 3).put(1, 3);
	// Symbols 0 and 1 of 8 bits, the other 508 of 9: symbol s from 2 on is code s + 2.
	b.put(510, 9).put(0, 1).put(0, 1);
	for (int i = 2; i < 510; i++)
		b.put(1, 1);
	// Position codes 9 and 16, one bit each.
	b.put(17, 5);
	for (int i = 0; i < 17; i++)
		b.put(i == 9 || i == 16, 3);
	for (unsigned i = 0; i < 300; i++)
		literal(2 + i * 7 % 254);
	for (int i = 0; i < 255; i++)
		match(256, 300);
	match(5, 40001);
	match(10, 65536);
	// Codes after them, as a longer file would have: the inner loop's steps decode both.
	for (unsigned i = 0; i < 16; i++)
		literal(2 + i);
	return {"a match from 64 KB back after a short one finds the bytes past the short one",
		level0(coded("-lh7-", b.bytes(), out.size())),
		{LHA_OK},
		{out},
		true};
}

std::vector<DecodeCase> decode_cases()
{
	std::vector<DecodeCase> c;
	Bits b;

	single_code_block(b, 1000, 'A', 0);
	c.push_back({"a block with more codes than the file has bytes stops at its size",
		     level0(coded("-lh5-", b.bytes(), 10)),
		     {LHA_OK},
		     {std::string(10, 'A')},
		     true});
	b = Bits();
	single_code_block(b, 2, 'A', 0);
	single_code_block(b, 0, 'B', 0);
	single_code_block(b, 3, 'C', 0);
	c.push_back({"a block of no codes is passed over",
		     level0(coded("-lh5-", b.bytes(), 5)),
		     {LHA_OK},
		     {"AACCC"},
		     true});
	b = Bits();
	single_code_block(b, 1, 256 + 5, 13).put(0, 12);
	c.push_back({"a match before the first byte finds spaces",
		     level0(coded("-lh5-", b.bytes(), 8)),
		     {LHA_OK},
		     {std::string(8, ' ')},
		     true});
	b = Bits();
	single_code_block(b, 1, 511, 0);
	c.push_back({"the literal code's single symbol 511 is a match of 258 bytes",
		     level0(coded("-lh5-", b.bytes(), 258)),
		     {LHA_OK},
		     {std::string(258, ' ')},
		     true});
	b = Bits();
	// Code-length code of four symbols of length 1: more codes than one bit has.
	b.put(10, 16).put(4, 5).put(1, 3).put(1, 3).put(1, 3).put(0, 2).put(1, 3);
	c.push_back({"an oversubscribed code-length code",
		     level0(coded("-lh5-", b.bytes(), 10)),
		     {LHA_CORRUPT},
		     {""},
		     false});
	b = Bits();
	// Code-length code: four symbols of 2 bits; three literal lengths of 1 bit through it.
	b.put(10, 16).put(4, 5).put(2, 3).put(2, 3).put(2, 3).put(0, 2).put(2, 3);
	b.put(3, 9).put(3, 2).put(3, 2).put(3, 2).put(0, 4).put(0, 4);
	c.push_back({"an oversubscribed literal code",
		     level0(coded("-lh5-", b.bytes(), 10)),
		     {LHA_CORRUPT},
		     {""},
		     false});
	b = Bits();
	b.put(10, 16).put(0, 5).put(0, 5).put(0, 9).put('A', 9).put(0, 4).put(14, 4);
	c.push_back({"a position code past -lh5-'s fourteen",
		     level0(coded("-lh5-", b.bytes(), 10)),
		     {LHA_CORRUPT},
		     {""},
		     false});
	b = Bits();
	single_code_block(b, 5, 'Z', 0);
	c.push_back({"a corrupt entry leaves the next one whole",
		     level0(coded("-lh5-", "\xff\xff\xff", 50)) + level0(file("NEXT", "next data")),
		     {LHA_CORRUPT, LHA_OK},
		     {"", "next data"},
		     false});
	c.push_back({"data that ends early: the next entry is not taken for it",
		     level0(coded("-lh5-", b.bytes().substr(0, 4), 5)) +
			     level0(file("NEXT", "next data")),
		     {LHA_CORRUPT, LHA_OK},
		     {"", "next data"},
		     false});
	c.push_back({"stored data shorter than the file",
		     level0(coded("-lh0-", "abc", 10)) + level0(file("NEXT", "next data")),
		     {LHA_CORRUPT, LHA_OK},
		     {"abc", "next data"},
		     false});
	c.push_back({"an unknown method, then a known one",
		     level0(coded("-lh9-", "whatever", 8)) + level2(file("NEXT", "next data")),
		     {LHA_UNKNOWN_METHOD, LHA_OK},
		     {"", "next data"},
		     false});
	c.push_back({"empty files of every method",
		     level0(coded("-lh5-", "", 0)) + level0(coded("-lh1-", "", 0)) +
			     level0(coded("-lz5-", "", 0)) + level0(coded("-lzs-", "", 0)) +
			     level0(coded("-lh0-", "", 0)),
		     {LHA_OK, LHA_OK, LHA_OK, LHA_OK, LHA_OK},
		     {"", "", "", "", ""},
		     true});
	c.push_back(window_wide_match());
	// -lz5-: a flag byte, then literal 'A' and a match at ring position 4078, where output starts.
	c.push_back({"-lz5- matches its ring at absolute positions",
		     level0(coded("-lz5-",
				  std::string("\x01"
					      "A\xee\xf0",
					      4),
				  4)),
		     {LHA_OK},
		     {"AAAA"},
		     true});
	// Three bytes from each part of -lz5-'s first ring: 13 of each value, rising, falling, zeros, spaces.
	std::string items;
	int n = 0;
	for (int at : {0, 13, 3327, 3328, 3583, 3584, 3839, 3840, 3967, 3968, 4077}) {
		if (n++ % 8 == 0)
			items += '\0';
		items += std::string(1, (char)(at & 0xff)) + (char)((at >> 4) & 0xf0);
	}
	c.push_back({"-lz5- begins with its ring's first contents",
		     level0(coded("-lz5-", items, 33)),
		     {LHA_OK},
		     {std::string("\0\0\0\1\1\1\xff\0\1\0\1\2\xff\xff\xfe\xff\xfe\xfd"
				  "\0\0\0\0\0\0\0  "
				  "   "
				  " \0\0",
				  33)},
		     true});
	// -lzs-: literal 'A', a match at ring position 2031 where output starts, one before any output.
	b = Bits();
	b.put(1, 1).put('A', 8).put(0, 1).put(2031, 11).put(0, 4).put(0, 1).put(100, 11).put(1, 4);
	c.push_back({"-lzs- matches its ring of spaces at absolute positions",
		     level0(coded("-lzs-", b.bytes(), 6)),
		     {LHA_OK},
		     {"AAA   "},
		     true});
	return c;
}

void PrintTo(const DecodeCase &c, std::ostream *os)
{
	*os << c.name;
}

struct DecodeName {
	std::string operator()(const testing::TestParamInfo<DecodeCase> &info) const
	{
		return test_name(info.param.name);
	}
};

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesWhatTheDataHolds)
{
	const DecodeCase &c = GetParam();
	DecodedArchive a = decode_archive(c.archive);

	EXPECT_EQ(a.end, LHA_END);
	ASSERT_EQ(a.entries.size(), c.results.size());
	for (size_t i = 0; i < c.results.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(a.entries[i].result, c.results[i]);
		EXPECT_EQ(a.entries[i].data, c.data[i]);
		EXPECT_LE(a.entries[i].data.size(), a.entries[i].header.original);
	}
	if (c.as_lhasa) {
		std::vector<LhasaEntry> l = lhasa_entries(c.archive, true);

		ASSERT_EQ(l.size(), c.data.size());
		for (size_t i = 0; i < l.size(); i++)
			EXPECT_EQ(l[i].data, c.data[i]) << "entry " << i;
	}
}

INSTANTIATE_TEST_SUITE_P(Lha, Decode, testing::ValuesIn(decode_cases()), DecodeName());

} // namespace

namespace {

// The core decodes; the CRC is the program's to compare, and lhasa finds the same fault.
TEST(LhaFileCrc, AWrongCrcShowsInTheDecodedBytes)
{
	Entry e = file("WRONG", "the data");
	e.crc = reference_crc16("the data") ^ 0x1234;
	std::string archive = level1(e);
	DecodedArchive a = decode_archive(archive);

	ASSERT_EQ(a.entries.size(), 1u);
	EXPECT_EQ(a.entries[0].result, LHA_OK);
	EXPECT_EQ(a.entries[0].data, "the data");
	EXPECT_NE(crc16(0, a.entries[0].data.data(), 8), a.entries[0].header.crc);
	std::vector<LhasaEntry> l = lhasa_entries(archive, true);
	ASSERT_EQ(l.size(), 1u);
	EXPECT_FALSE(l[0].data_ok);
}

} // namespace

namespace {

// The memory reader that can also skip, counting what it was asked to pass over.
struct SkippingReader {
	MemoryReader memory; /* first: the core hands back its reader's address */
	unsigned long skipped;
	int skips;
};

int skipping_skip(LhaReader *r, u32 count)
{
	SkippingReader *s = (SkippingReader *)r;

	s->skips++;
	s->skipped += count;
	if (count > s->memory.bytes->size() - s->memory.at)
		return 1;
	s->memory.at += count;
	return 0;
}

int refuse(LhaWriter *, FarBlock, u16, u16)
{
	return 9;
}

// Entries not decoded, or decoded in part, are passed over: by the reader's skip where it has one.
TEST(LhaInput, DataNotDecodedIsPassedOver)
{
	// Each large entry several buffers long, whatever the build's buffer.
	std::string big = random_bytes(3 * LHA_BUFFER_SIZE + 5000, 11), archive;

	archive = level2(file("FIRST", big)) + level0(file("SECOND", big)) +
		  level1(file("THIRD", "x")) + level2(file("FOURTH", big)) +
		  level3(file("FIFTH", "last")) + std::string(1, '\0');
	for (int with_skip = 0; with_skip < 2; with_skip++) {
		std::vector<u8> block(LHA_BLOCK_PARAGRAPHS * 16);
		SkippingReader r = {
			{{read_memory, with_skip ? skipping_skip : nullptr}, &archive, 0}, 0, 0};
		LhaWriter refusing = {refuse};
		std::vector<std::string> names;
		LhaInput in;
		LhaHeader h;

		SCOPED_TRACE(with_skip);
		lha_input_init(&in, &r.memory.reader, block.data());
		while (lha_read_header(&in, &h) == LHA_OK) {
			names.push_back(h.path);
			// The second entry is begun and refused; the others are not decoded at all.
			if (names.size() == 2) {
				EXPECT_EQ(lha_decode(&in, &h, &refusing), 9);
			}
		}
		std::vector<std::string> want = {"FIRST", "SECOND", "THIRD", "FOURTH", "FIFTH"};
		EXPECT_EQ(names, want);
		EXPECT_EQ(lha_read_header(&in, &h), LHA_END);
		if (with_skip) {
			// What the buffer did not hold of each large entry: the reader passed over it.
			EXPECT_EQ(r.skips, 3);
			EXPECT_LT(r.skipped, 3 * big.size());
			EXPECT_GT(r.skipped, 3 * big.size() - 3 * LHA_BUFFER_SIZE);
		}
	}
}

} // namespace
