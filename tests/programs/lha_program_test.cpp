// LHA.EXE itself on a table of archives: the host build against lhasa, the DOS build in DOSBox against the host's.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "dosbox.h"
#include "harness.h"
#include "lha_support.h"
#include "lzh_builder.h"

namespace {

namespace fs = std::filesystem;

// A few files of every kind: empty, text, noise, repeats past the largest window, a directory.
std::vector<std::string> inputs(const std::string &src)
{
	std::string block = random_bytes(9000, 7), repeat;

	for (int i = 0; i < 9; i++)
		repeat += block;
	write_file(src + "/EMPTY.TXT", "");
	write_file(src + "/TEXT.TXT", words_text(60000, 5));
	write_file(src + "/NOISE.BIN", random_bytes(20000, 6));
	write_file(src + "/REPEAT.BIN", repeat);
	write_file(src + "/SUB/INNER.TXT", words_text(2000, 8));
	return {"EMPTY.TXT", "TEXT.TXT", "NOISE.BIN", "REPEAT.BIN", "SUB/INNER.TXT"};
}

// jlha's command: a, a header level digit, then oN or z.
std::function<std::string(const std::string &)> jlha(const std::string &options)
{
	return [options](const std::string &dir) {
		std::string list;

		for (const std::string &f : inputs(dir + "/src"))
			list += " " + f;
		EXPECT_EQ(system(("cd '" + dir + "/src' && lha " + options + "q ../ARCH.LZH" + list).c_str()), 0);
		return read_file(dir + "/ARCH.LZH");
	};
}

std::function<std::string(const std::string &)> jlha_encoder(const std::string &method, int level)
{
	return [method, level](const std::string &dir) {
		EXPECT_EQ(jlha_pack(dir + "/src", dir + "/ARCH.LZH", method, level, inputs(dir + "/src")), 0);
		return read_file(dir + "/ARCH.LZH");
	};
}

std::function<std::string(const std::string &)> sample(const std::string &name)
{
	return [name](const std::string &) { return read_file(std::string(LZH_SAMPLES) + "/" + name); };
}

std::function<std::string(const std::string &)> built(std::string bytes)
{
	return [bytes](const std::string &) { return bytes; };
}

Entry directory(const std::string &name)
{
	Entry e = file(name, "");

	e.method = "-lhd-";
	return e;
}

Entry with_crc(Entry e, long crc)
{
	e.crc = crc;
	return e;
}

Entry with_method(Entry e, const std::string &method)
{
	e.method = method;
	return e;
}

const std::string KEEP = "kept inside\r\n", GOOD = "good\r\n";

struct ProgramCase {
	const char *name;
	std::function<std::string(const std::string &)> archive;
	// Empty: what lhasa unpacks, file by file. Else the DOS names LHA.EXE must leave, and nothing else.
	std::vector<std::string> files;
	int status;		// LHA.EXE's exit code
	const char *says;	// a text its output holds
	std::vector<std::string> dirs = {};	// with files: the directories it must leave
};

const ProgramCase program_cases[] = {
	{"lh0 level 0", jlha("a0z"), {}, 0, "5 files unpacked, 0 failed"},
	{"lh5 level 1", jlha("a1o5"), {}, 0, "5 files unpacked, 0 failed"},
	{"lh6 level 2", jlha("a2o6"), {}, 0, "5 files unpacked, 0 failed"},
	{"lh7 level 0", jlha("a0o7"), {}, 0, "5 files unpacked, 0 failed"},
	{"lh7 level 2", jlha("a2o7"), {}, 0, "5 files unpacked, 0 failed"},
	{"lh1 level 0", jlha_encoder("-lh1-", 0), {}, 0, "5 files unpacked, 0 failed"},
	{"lh4 level 1", jlha_encoder("-lh4-", 1), {}, 0, "5 files unpacked, 0 failed"},
	{"lzs level 2", jlha_encoder("-lzs-", 2), {}, 0, "5 files unpacked, 0 failed"},
	{"lz5 level 1", jlha_encoder("-lz5-", 1), {}, 0, "5 files unpacked, 0 failed"},
	{"LHarc 1.13 lh1", sample("lharc113_lh1.lzh"), {}, 0, "1 files unpacked"},
	{"LhA 1.22 lh4", sample("lha_amiga_122_lh4.lzh"), {}, 0, "1 files unpacked"},
	{"LHA 2.08 level 3", sample("lha_os2_208_h3_lh5.lzh"), {}, 0, "1 files unpacked"},
	{"LArc lz5", sample("larc333_lz5.lzs"), {}, 0, "1 files unpacked"},
	{"LArc lz4", sample("larc333_lz4.lzs"), {}, 0, "1 files unpacked"},
	{"lzs made for testing", sample("generated_lzs_lzs.lzs"), {}, 0, "1 files unpacked"},
	{"stored with directory entries",
	 built(level1(directory("SUB")) + level1(file("SUB\\A.TXT", GOOD)) +
	       level2(directory("EMPTYDIR")) + "\0"),
	 {"SUB/A.TXT"}, 0, "1 files unpacked, 0 failed", {"EMPTYDIR", "SUB"}},
	{"a symbolic link is skipped",
	 built(level1(directory("lnk|/etc")) + level1(file("B.TXT", GOOD)) + "\0"),
	 {"B.TXT"}, 0, "skipped: a symbolic link"},
	{"climbing names stay inside",
	 built(level0(file("..\\..\\..\\EVIL.TXT", KEEP)) + level1(file("SUB\\..\\..\\UP.TXT", KEEP)) +
	       "\0"),
	 {"EVIL.TXT", "SUB/UP.TXT"}, 0, "kept inside"},
	{"an absolute name and a drive letter stay inside",
	 built(level0(file("\\ROOT.TXT", KEEP)) + level0(file("C:\\AUTOEXEC.BAT", KEEP)) +
	       level0(file("D:DRIVE.TXT", KEEP)) + "\0"),
	 {"ROOT.TXT", "AUTOEXEC.BAT", "DRIVE.TXT"}, 0, "kept inside"},
	{"a long name is cut as DOS cuts it",
	 built(level1(file("averylongname.text", GOOD)) + "\0"), {"AVERYLON.TEX"}, 0, "ok"},
	{"a bad CRC deletes the file and the rest is unpacked",
	 built(level0(with_crc(file("BAD.TXT", GOOD), 0x1234)) + level0(file("NEXT.TXT", GOOD)) + "\0"),
	 {"NEXT.TXT"}, 1, "CRC error, deleted"},
	{"an unknown method is named and skipped",
	 built(level1(with_method(file("ODD.TXT", GOOD), "-lh9-")) + level1(file("NEXT.TXT", GOOD)) +
	       "\0"),
	 {"NEXT.TXT"}, 1, "skipped: unknown method -lh9-"},
	{"an archive cut short",
	 built(level0(file("WHOLE.TXT", GOOD)) +
	       level0(file("CUT.TXT", words_text(3000, 9))).substr(0, 400)),
	 {"WHOLE.TXT"}, 1, "damaged data, deleted"},
	{"no archive at all", built("this is a text file, not an archive\r\n"), {}, 2,
	 "not an LHA archive"},
};

void PrintTo(const ProgramCase &c, std::ostream *os)
{
	*os << c.name;
}

struct Unpacked {
	int status = -1;
	std::string output;
};

// LHA.EXE X ARCH.LZH C:\OUT over the emulated PC, C: the folder dir/C, faults as given.
Unpacked unpack_on_host(const std::string &dir, const std::string &faults = "")
{
	Unpacked u;
	std::string out = dir + "/host.out";
	std::string cmd = "cd '" + dir + "/C' && DOS_FAULTS='" + faults + "' DOS_DRIVE_C='" + dir +
			  "/C' '" LHA_BIN "' X ARCH.LZH 'C:\\OUT' >'" + out + "' 2>&1";
	int rc = system(cmd.c_str());

	u.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
	u.output = read_file(out);
	return u;
}

class Program : public testing::TestWithParam<ProgramCase> {
protected:
	std::string dir;
	void SetUp() override
	{
		dir = scratch_for_current_test();
		write_file(dir + "/C/ARCH.LZH", GetParam().archive(dir));
	}
};

TEST_P(Program, UnpacksAsLhasaDoesAndNothingOutsideItsDestination)
{
	const ProgramCase &c = GetParam();
	Unpacked u = unpack_on_host(dir);

	EXPECT_EQ(u.status, c.status) << u.output;
	EXPECT_NE(u.output.find(c.says), std::string::npos) << u.output;
	// Nothing beside the archive and the destination.
	for (const auto &e : fs::directory_iterator(dir + "/C"))
		EXPECT_TRUE(e.path().filename() == "ARCH.LZH" || e.path().filename() == "OUT")
			<< e.path();
	if (c.status == 2)
		return;
	Tree got = tree_of_folder(dir + "/C/OUT");
	if (c.files.empty()) {
		ASSERT_EQ(lhasa_unpack(dir + "/C/ARCH.LZH", dir + "/lhasa"), 0);
		Tree want = tree_of_folder(dir + "/lhasa");
		EXPECT_EQ(got.dirs, want.dirs);
		EXPECT_TRUE(got.files == want.files) << "the files differ from lhasa's";
		return;
	}
	std::set<std::string> names;
	for (const auto &f : got.files) {
		names.insert(f.first);
		EXPECT_TRUE(f.second == KEEP || f.second == GOOD) << f.first;
	}
	EXPECT_EQ(names, std::set<std::string>(c.files.begin(), c.files.end()));
	if (!c.dirs.empty()) {
		EXPECT_EQ(got.dirs, std::set<std::string>(c.dirs.begin(), c.dirs.end()));
	}
}

// The DOS build in DOSBox: the same lines, the same exit code, the same files as the host build.
TEST_P(Program, TheDosBuildInDosboxDoesAsTheHostBuild)
{
	std::string missing = dosbox_missing();
	if (!missing.empty())
		GTEST_SKIP() << missing;
	Unpacked host = unpack_on_host(dir);
	DosboxDrives dos = dosbox_drives(dir + "/dos", "C");

	fs::copy_file(dir + "/C/ARCH.LZH", dos.drive('C') + "/ARCH.LZH");
	dos.args = "X ARCH.LZH C:\\OUT";
	dos.capture_output = true;
	DosRun real = run_in_dosbox(dos, "LHA.EXE", "", false);

	ASSERT_NE(real.status, -1) << real.dosbox_output;
	EXPECT_EQ(real.status, host.status);
	EXPECT_EQ(real.output, host.output);
	if (fs::exists(dir + "/C/OUT")) {
		Tree got = tree_of_folder(dos.drive('C') + "/OUT"), want = tree_of_folder(dir + "/C/OUT");
		EXPECT_EQ(got.dirs, want.dirs);
		EXPECT_TRUE(got.files == want.files) << "the files differ from the host build's";
	}
}

INSTANTIATE_TEST_SUITE_P(Lha, Program, testing::ValuesIn(program_cases), CaseName());

// The machine's faults reach LHA.EXE's writes as they reach the installer's: each file that
// cannot be written whole is deleted, never left cut short under its name.
struct FaultCase {
	const char *name;
	const char *faults;
	bool dest_exists;
	std::vector<std::string> files;	// what stays, whole
	const char *says;
};

const std::string FIRST = words_text(3000, 11), SECOND = words_text(9000, 12);

const FaultCase fault_cases[] = {
	{"a write-protected disk", "write-protect=C", true, {}, "not written: the disk is write-protected"},
	{"a write-protected disk without the destination", "write-protect=C", false, {},
	 "not written: the disk is write-protected"},
	{"a disk that fills up in the second file", "disk-full=5000", true, {"FIRST.TXT"},
	 "SECOND.TXT                              not written: the disk is full"},
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
	*os << c.name;
}

class Faults : public testing::TestWithParam<FaultCase> {};

TEST_P(Faults, LeaveNoFileHalfWritten)
{
	const FaultCase &c = GetParam();
	std::string dir = scratch_for_current_test();

	write_file(dir + "/C/ARCH.LZH", level1(file("FIRST.TXT", FIRST)) +
					   level1(file("SECOND.TXT", SECOND)) + "\0");
	if (c.dest_exists)
		fs::create_directories(dir + "/C/OUT");
	Unpacked u = unpack_on_host(dir, c.faults);

	EXPECT_EQ(u.status, 1) << u.output;
	EXPECT_NE(u.output.find(c.says), std::string::npos) << u.output;
	std::set<std::string> left;
	if (fs::exists(dir + "/C/OUT"))
		for (const auto &e : fs::directory_iterator(dir + "/C/OUT"))
			left.insert(e.path().filename().string());
	EXPECT_EQ(left, std::set<std::string>(c.files.begin(), c.files.end()));
	if (left.count("FIRST.TXT")) {
		EXPECT_EQ(read_file(dir + "/C/OUT/FIRST.TXT"), FIRST);
	}
}

INSTANTIATE_TEST_SUITE_P(Lha, Faults, testing::ValuesIn(fault_cases), CaseName());

} // namespace

