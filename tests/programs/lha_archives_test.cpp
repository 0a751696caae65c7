// Real archives unpacked by the LHA core and by Debian's lhasa: jlha's of every method and level, old archivers' samples.
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>

#include "harness.h"
#include "lha_support.h"

namespace {

namespace fs = std::filesystem;

// What the archive holds, made at test time: edge sizes, text, noise, data longer than any window.
std::vector<std::string> make_inputs(const std::string &dir)
{
	std::string block = random_bytes(20000, 3), repeat;

	// Repeats at 20 KB reach past the 8 KB window and into the 64 KB one; the runs give the longest matches.
	for (int i = 0; i < 8; i++)
		repeat += block;
	repeat += std::string(70000, 'r') + block.substr(0, 5000);
	write_file(dir + "/EMPTY.TXT", "");
	write_file(dir + "/ONE.BIN", "x");
	write_file(dir + "/TEXT.TXT", words_text(200000, 1));
	write_file(dir + "/RANDOM.BIN", random_bytes(70000, 2));
	write_file(dir + "/REPEAT.BIN", repeat);
	write_file(dir + "/SUB/INNER.TXT", words_text(3000, 4));
	write_file(dir + "/SUB/DEEPER/LAST.TXT", "the last one\r\n");
	return {"EMPTY.TXT",  "ONE.BIN",       "TEXT.TXT",	     "RANDOM.BIN",
		"REPEAT.BIN", "SUB/INNER.TXT", "SUB/DEEPER/LAST.TXT"};
}

// The directories above each file, which an unpacker makes whether the archive names them or not.
void add_parents(Tree &t)
{
	for (const auto &f : t.files)
		for (size_t at = f.first.find('/'); at != std::string::npos;
		     at = f.first.find('/', at + 1))
			t.dirs.insert(f.first.substr(0, at));
}

std::string lhasa_key(const std::string &path)
{
	std::string k = dos_key(path);

	while (!k.empty() && k.back() == '/')
		k.pop_back();
	return k;
}

// DOS date and time of a Unix time in UTC, worked out with the C library.
void dos_stamp(unsigned t, unsigned *date, unsigned *time)
{
	time_t tt = t;
	struct tm tm;

	gmtime_r(&tt, &tm);
	*date = (unsigned)((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
	*time = (unsigned)(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

/*
 * The core's reading of the archive against lhasa's: every entry decoded
 * with its CRC, the same files and directories as lhasa unpacks, and the
 * same header fields as liblhasa reads.
 */
void check_against_lhasa(const std::string &archive, const std::string &dir)
{
	std::string bytes = read_file(archive);
	DecodedArchive ours = decode_archive(bytes);
	std::vector<LhasaEntry> theirs = lhasa_entries(bytes, false);

	EXPECT_EQ(ours.end, LHA_END);
	for (const DecodedEntry &e : ours.entries) {
		SCOPED_TRACE(e.header.path);
		EXPECT_EQ(e.result, LHA_OK);
		EXPECT_EQ(e.data.size(), e.header.original);
		EXPECT_EQ(reference_crc16(e.data), e.header.crc);
		EXPECT_FALSE(e.range_crossed_window_end);
	}

	ASSERT_EQ(lhasa_unpack(archive, dir), 0);
	Tree want = tree_of_folder(dir), got = tree_of(ours);
	add_parents(got);
	EXPECT_EQ(got.dirs, want.dirs);
	ASSERT_EQ(got.files.size(), want.files.size());
	for (const auto &f : want.files) {
		SCOPED_TRACE(f.first);
		ASSERT_TRUE(got.files.count(f.first));
		EXPECT_TRUE(got.files[f.first] == f.second) << "contents differ";
	}

	ASSERT_EQ(ours.entries.size(), theirs.size());
	for (size_t i = 0; i < theirs.size(); i++) {
		const LhaHeader &h = ours.entries[i].header;
		const LhasaEntry &l = theirs[i];

		SCOPED_TRACE(l.path);
		EXPECT_EQ(dos_key(h.path), lhasa_key(l.path));
		EXPECT_EQ(h.method, l.method);
		EXPECT_EQ(h.original, l.length);
		EXPECT_EQ(h.packed, l.compressed);
		EXPECT_EQ(h.crc, l.crc);
		EXPECT_EQ(h.level, l.level);
		if (h.level >= 2) {
			unsigned date, time;

			dos_stamp(l.timestamp, &date, &time);
			EXPECT_EQ(h.dos_date, date);
			EXPECT_EQ(h.dos_time, time);
		}
	}
}

enum Packer { JLHA_COMMAND, JLHA_ENCODER };

struct ArchiveCase {
	const char *name;
	Packer packer;
	const char *method; // jlha's option (z, o5 ...), or the method for its encoder
	int level;
	const char *text_method; // what TEXT.TXT must be packed with
};

const ArchiveCase archive_cases[] = {
	{"lh0 level 0", JLHA_COMMAND, "z", 0, "-lh0-"},
	{"lh0 level 1", JLHA_COMMAND, "z", 1, "-lh0-"},
	{"lh0 level 2", JLHA_COMMAND, "z", 2, "-lh0-"},
	{"lh5 level 0", JLHA_COMMAND, "o5", 0, "-lh5-"},
	{"lh5 level 1", JLHA_COMMAND, "o5", 1, "-lh5-"},
	{"lh5 level 2", JLHA_COMMAND, "o5", 2, "-lh5-"},
	{"lh6 level 0", JLHA_COMMAND, "o6", 0, "-lh6-"},
	{"lh6 level 1", JLHA_COMMAND, "o6", 1, "-lh6-"},
	{"lh6 level 2", JLHA_COMMAND, "o6", 2, "-lh6-"},
	{"lh7 level 0", JLHA_COMMAND, "o7", 0, "-lh7-"},
	{"lh7 level 1", JLHA_COMMAND, "o7", 1, "-lh7-"},
	{"lh7 level 2", JLHA_COMMAND, "o7", 2, "-lh7-"},
	// jlha's command line chooses no other method: its library's encoders make these.
	{"lh1 level 0", JLHA_ENCODER, "-lh1-", 0, "-lh1-"},
	{"lh1 level 2", JLHA_ENCODER, "-lh1-", 2, "-lh1-"},
	{"lh4 level 1", JLHA_ENCODER, "-lh4-", 1, "-lh4-"},
	{"lzs level 0", JLHA_ENCODER, "-lzs-", 0, "-lzs-"},
	{"lzs level 2", JLHA_ENCODER, "-lzs-", 2, "-lzs-"},
	{"lz5 level 1", JLHA_ENCODER, "-lz5-", 1, "-lz5-"},
	{"lz5 level 2", JLHA_ENCODER, "-lz5-", 2, "-lz5-"},
};

void PrintTo(const ArchiveCase &c, std::ostream *os)
{
	*os << c.name;
}

class JlhaArchive : public testing::TestWithParam<ArchiveCase> {};

TEST_P(JlhaArchive, UnpacksAsLhasaDoes)
{
	const ArchiveCase &c = GetParam();
	std::string dir = scratch_for_current_test(), in = dir + "/in";
	std::vector<std::string> files = make_inputs(in);
	std::string archive = dir + "/TEST.LZH";
	int status;

	if (c.packer == JLHA_COMMAND) {
		std::string command = "a" + std::to_string(c.level) + c.method + "q";

		// Named as a folder, SUB goes in with its directory entries.
		status = run_in(in, {"lha", command, archive, "EMPTY.TXT", "ONE.BIN", "TEXT.TXT",
				     "RANDOM.BIN", "REPEAT.BIN", "SUB"});
	} else {
		status = jlha_pack(in, archive, c.method, c.level, files);
	}
	ASSERT_EQ(status, 0);
	check_against_lhasa(archive, dir + "/lhasa");

	// The method under test did the work: jlha falls back to -lh0- only where it gains nothing.
	for (const DecodedEntry &e : decode_archive(read_file(archive)).entries) {
		if (dos_key(e.header.path) == "TEXT.TXT") {
			EXPECT_STREQ(e.header.method, c.text_method);
			EXPECT_EQ(e.header.level, c.level);
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Lha, JlhaArchive, testing::ValuesIn(archive_cases), CaseName());

struct CutCase {
	const char *name;
	Packer packer;
	const char *method;
};

const CutCase cut_cases[] = {
	{"lh0", JLHA_COMMAND, "z"},	{"lh5", JLHA_COMMAND, "o5"},
	{"lh6", JLHA_COMMAND, "o6"},	{"lh7", JLHA_COMMAND, "o7"},
	{"lh1", JLHA_ENCODER, "-lh1-"}, {"lh4", JLHA_ENCODER, "-lh4-"},
	{"lzs", JLHA_ENCODER, "-lzs-"}, {"lz5", JLHA_ENCODER, "-lz5-"},
};

void PrintTo(const CutCase &c, std::ostream *os)
{
	*os << c.name;
}

std::string pack_one(const std::string &dir, Packer packer, const char *method,
		     const std::string &name, const std::string &content)
{
	std::string archive = dir + "/ONE.LZH";

	write_file(dir + "/" + name, content);
	if (packer == JLHA_COMMAND)
		EXPECT_EQ(run_in(dir, {"lha", std::string("a2") + method + "q", archive, name}), 0);
	else
		EXPECT_EQ(jlha_pack(dir, archive, method, 2, {name}), 0);
	return read_file(archive);
}

class CutShort : public testing::TestWithParam<CutCase> {};

// An archive that ends inside an entry's data: corrupt, and what came before is the file's beginning.
TEST_P(CutShort, DataIsCorruptAndWhatCameIsTheFilesStart)
{
	const CutCase &c = GetParam();
	std::string text = words_text(40000, 5);
	std::string whole = pack_one(scratch_for_current_test(), c.packer, c.method, "T.TXT", text);
	DecodedArchive full = decode_archive(whole);

	ASSERT_EQ(full.entries.size(), 1u);
	ASSERT_EQ(full.entries[0].data, text);
	size_t data_at = whole.size() - 1 -
			 full.entries[0].header.packed; // the last byte ends the archive
	for (size_t keep :
	     {data_at + 1, data_at + full.entries[0].header.packed / 2, whole.size() - 3}) {
		std::string cut = whole.substr(0, keep);
		DecodedArchive a = decode_archive(cut);

		SCOPED_TRACE(keep);
		ASSERT_EQ(a.entries.size(), 1u);
		EXPECT_EQ(a.entries[0].result, LHA_CORRUPT);
		EXPECT_EQ(a.end, LHA_CORRUPT);
		EXPECT_EQ(text.compare(0, a.entries[0].data.size(), a.entries[0].data), 0);
		EXPECT_LT(a.entries[0].data.size(), text.size());
		std::vector<LhasaEntry> l = lhasa_entries(cut, true);
		ASSERT_EQ(l.size(), 1u);
		EXPECT_FALSE(l[0].data_ok) << "lhasa takes the cut data";
	}
}

INSTANTIATE_TEST_SUITE_P(Lha, CutShort, testing::ValuesIn(cut_cases), CaseName());

// A writer that refuses stops the decoding at once, and its code comes back.
TEST(LhaWriter, RefusalEndsTheDecodingWithTheWritersCode)
{
	std::string text = words_text(150000, 6);
	DecodedArchive a = decode_archive(
		pack_one(scratch_for_current_test(), JLHA_COMMAND, "o5", "T.TXT", text), 42);

	ASSERT_EQ(a.entries.size(), 1u);
	EXPECT_EQ(a.entries[0].result, 42);
	EXPECT_EQ(a.entries[0].writes, 1);
}

// The window hands on large ranges: at most one write per 32 KB and one where the ring wraps.
TEST(LhaWriter, OutputComesInLargeRanges)
{
	std::string text = words_text(300000, 7);
	DecodedArchive a = decode_archive(
		pack_one(scratch_for_current_test(), JLHA_COMMAND, "o7", "T.TXT", text));

	ASSERT_EQ(a.entries.size(), 1u);
	EXPECT_EQ(a.entries[0].data, text);
	EXPECT_LE(a.entries[0].writes, (int)(text.size() / 32768 + text.size() / 65536 + 2));
	EXPECT_FALSE(a.entries[0].range_crossed_window_end);
}

struct SampleCase {
	const char *file;
	const char *method;
	int level;
	const char *name;
};

const SampleCase samples[] = {
	{"lharc113_lh1.lzh", "-lh1-", 0, "GPL-2"},
	{"lha_amiga_122_lh4.lzh", "-lh4-", 0, "gpl-2"},
	{"lha_os2_208_h3_lh5.lzh", "-lh5-", 3, "GPL-2"},
	{"larc333_lz5.lzs", "-lz5-", 0, "GPL-2"},
	{"larc333_lz4.lzs", "-lz4-", 0, "GPL-2.GZ"},
	{"generated_lzs_lzs.lzs", "-lzs-", 0, "GPL-2"},
};

struct SampleName {
	std::string operator()(const testing::TestParamInfo<SampleCase> &info) const
	{
		return test_name(info.param.file);
	}
};

void PrintTo(const SampleCase &c, std::ostream *os)
{
	*os << c.file;
}

class OldArchiver : public testing::TestWithParam<SampleCase> {};

TEST_P(OldArchiver, SampleUnpacksAsLhasaDoes)
{
	const SampleCase &c = GetParam();
	std::string archive = std::string(LZH_SAMPLES) + "/" + c.file;
	DecodedArchive ours = decode_archive(read_file(archive));

	ASSERT_EQ(ours.entries.size(), 1u);
	EXPECT_STREQ(ours.entries[0].header.method, c.method);
	EXPECT_EQ(ours.entries[0].header.level, c.level);
	EXPECT_STREQ(ours.entries[0].header.path, c.name);
	check_against_lhasa(archive, scratch_for_current_test());
}

INSTANTIATE_TEST_SUITE_P(Lha, OldArchiver, testing::ValuesIn(samples), SampleName());

} // namespace
