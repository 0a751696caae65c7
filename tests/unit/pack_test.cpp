// The packer's core on a table of inputs, every method at both levels: liblhasa unpacks each to the input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lha_support.h"
#include "pack_support.h"

namespace {

// Little-endian records, counters and small tables, as object files and images hold them.
std::string binary_records(size_t size)
{
	std::string s;
	unsigned x = 12345;

	for (unsigned i = 0; s.size() < size; i++) {
		x = x * 1103515245 + 12345;
		s += std::string("\x55\x89\xe5\x83\xec", 5);
		for (int b = 0; b < 4; b++)
			s += (char)((i * 4) >> (8 * b));
		s += (char)(x >> 28);
		s += std::string((x >> 24) & 7, '\0');
		if (i % 17 == 0)
			s += "printf\0strlen\0" + std::to_string(i);
	}
	s.resize(size);
	return s;
}

std::string every_byte_value(size_t repeats)
{
	std::string s;

	for (size_t r = 0; r < repeats; r++)
		for (int b = 0; b < 256; b++)
			s += (char)(r % 2 ? 255 - b : b);
	return s;
}

// Text of count paragraphs drawn again and again: long repeats at every distance, so that the
// best level's matches of the longest length reach past the window's wrap.
std::string repeated_paragraphs(unsigned count, size_t size)
{
	std::vector<std::string> paragraphs;
	std::string s;
	unsigned x = 777;

	for (unsigned i = 0; i < count; i++)
		paragraphs.push_back(words_text(400, 100 + i).substr(0, 400) + "\n");
	while (s.size() < size) {
		x = x * 1103515245 + 12345;
		s += paragraphs[(x >> 16) % count];
	}
	s.resize(size);
	return s;
}

struct Input {
	const char *name;
	std::string bytes;
};

const std::vector<Input> &inputs()
{
	static const std::vector<Input> table = {
		{"Empty", ""},
		{"OneByte", "x"},
		{"TwoBytes", "ab"},
		{"Text", words_text(300000, 1)},
		{"Binary", binary_records(200000)},
		{"Incompressible", random_bytes(100000, 2)},
		{"TextOf8K", words_text(8192, 3).substr(0, 8192)},
		{"TextOf32K", words_text(32768, 4).substr(0, 32768)},
		{"TextOf64K", words_text(65536, 5).substr(0, 65536)},
		{"TextOf128K", words_text(131072, 6).substr(0, 131072)},
		{"RunOfOneByte", std::string(300000, 'a')},
		{"RunsAndNoise", std::string(70000, '\0') + random_bytes(3000, 7) +
					 std::string(66000, '\xff') + "tail"},
		{"EveryByteValue", every_byte_value(64)},
		{"RepeatedParagraphs", repeated_paragraphs(100, 400000)},
		{"TextThenItsCopyFarBack",
		 [] {
			 std::string t = words_text(20000, 8).substr(0, 20000);
			 return t + random_bytes(40000, 9) + t;
		 }()},
	};
	return table;
}

struct Case {
	size_t input;
	u8 method, level;
};

std::string case_name(const testing::TestParamInfo<Case> &info)
{
	const Case &c = info.param;

	return std::string(inputs()[c.input].name) + "_lh" + (char)('0' + c.method) +
	       (c.level == PACK_BEST ? "_Best" : "_Default");
}

std::vector<Case> all_cases()
{
	std::vector<Case> cases;

	for (size_t i = 0; i < inputs().size(); i++)
		for (u8 m : {PACK_LH5, PACK_LH6, PACK_LH7})
			for (u8 l : {PACK_DEFAULT, PACK_BEST})
				cases.push_back({i, m, l});
	return cases;
}

class PackRoundTrip : public testing::TestWithParam<Case> {};

TEST_P(PackRoundTrip, LhasaUnpacksTheInputAndTheCoreAgrees)
{
	const Case &c = GetParam();
	const std::string &input = inputs()[c.input].bytes;
	Packed p = pack_string(input, c.method, c.level);
	std::string out;

	ASSERT_EQ(p.result, PACK_OK);
	EXPECT_EQ(p.r.original, input.size());
	EXPECT_EQ(p.r.packed, p.data.size());
	EXPECT_EQ(p.r.crc, reference_crc16(input));
	ASSERT_TRUE(lhasa_unpacks(p, c.method, &out));
	EXPECT_TRUE(out == input) << "lhasa gave " << out.size() << " bytes of " << input.size();

	// The kit's own decoder reads it too.
	DecodedArchive a = decode_archive(archive_of(p, c.method));
	ASSERT_EQ(a.entries.size(), 1u);
	EXPECT_EQ(a.entries[0].result, LHA_OK);
	EXPECT_TRUE(a.entries[0].data == input);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PackRoundTrip, testing::ValuesIn(all_cases()), case_name);

// Data that does not shrink stops at the limit, so that the program stores it instead.
TEST(PackLimit, IncompressibleDataStopsAtTheFileSize)
{
	std::string input = random_bytes(50000, 11);

	for (u8 l : {PACK_DEFAULT, PACK_BEST}) {
		Packed p = pack_string(input, PACK_LH5, l, (u32)input.size());

		EXPECT_EQ(p.result, PACK_GREW);
		EXPECT_LE(p.data.size(), input.size());
	}
}

TEST(PackLimit, TextUnderTheLimitPacks)
{
	std::string input = words_text(50000, 12);
	Packed p = pack_string(input, PACK_LH6, PACK_DEFAULT, (u32)input.size());
	std::string out;

	ASSERT_EQ(p.result, PACK_OK);
	ASSERT_TRUE(lhasa_unpacks(p, PACK_LH6, &out));
	EXPECT_TRUE(out == input);
}

TEST(PackMethod, AnUnknownMethodIsRefused)
{
	EXPECT_EQ(pack_string("abc", 4, PACK_DEFAULT).result, PACK_BAD_METHOD);
}

} // namespace

namespace {

// A file packs to the same bytes whatever the work packed before it.
TEST(PackHistory, AFilePacksTheSameAfterOtherFiles)
{
	const std::string small = words_text(3000, 21), other = words_text(5000, 22);
	const std::string large = words_text(200000, 23);

	for (u8 l : {PACK_DEFAULT, PACK_BEST}) {
		Packed first = pack_string(small, PACK_LH5, l);

		for (const std::string *before : {&other, &large, &small}) {
			pack_string(*before, PACK_LH7, l);
			EXPECT_TRUE(pack_string(small, PACK_LH5, l).data == first.data)
				<< "after " << before->size() << " bytes";
		}
	}
}

} // namespace

namespace {

// The least memory a method packs with at the default level gives the same bytes as the most:
// its heads are shared by many hashes, its ring and links no larger than the window needs.
// Each input follows the others in the same work, as the files of an archive do.
TEST(PackMemory, TheLeastWorkPacksWhatTheMostDoes)
{
	for (u8 m : {PACK_LH5, PACK_LH6, PACK_LH7}) {
		PackWork least;
		u32 paragraphs = pack_work_paragraphs(PACK_DEFAULT, m);

		ASSERT_EQ(pack_work_alloc(&least, PACK_DEFAULT, m, (u16)paragraphs), PACK_OK);
		EXPECT_EQ(least.paragraphs, paragraphs);
		for (const Input &in : inputs()) {
			Packed small = pack_with(&least, in.bytes, m);
			Packed full = pack_string(in.bytes, m, PACK_DEFAULT);

			ASSERT_EQ(small.result, PACK_OK);
			EXPECT_TRUE(small.data == full.data)
				<< in.name << " at " << method_name(m) << ": " << small.data.size()
				<< " bytes against " << full.data.size();
		}
		// A larger method than the work was taken for is refused, not packed wrongly.
		if (m < PACK_LH7)
			EXPECT_EQ(pack_with(&least, "abcabcabc", (u8)(m + 1)).result,
				  PACK_NO_MEMORY);
		pack_work_free(&least);
	}
}

} // namespace
