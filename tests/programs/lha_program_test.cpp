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
		EXPECT_EQ(system(("cd '" + dir + "/src' && lha " + options + "q ../ARCH.LZH" + list)
					 .c_str()),
			  0);
		return read_file(dir + "/ARCH.LZH");
	};
}

std::function<std::string(const std::string &)> jlha_encoder(const std::string &method, int level)
{
	return [method, level](const std::string &dir) {
		EXPECT_EQ(jlha_pack(dir + "/src", dir + "/ARCH.LZH", method, level,
				    inputs(dir + "/src")),
			  0);
		return read_file(dir + "/ARCH.LZH");
	};
}

std::function<std::string(const std::string &)> sample(const std::string &name)
{
	return [name](const std::string &) {
		return read_file(std::string(LZH_SAMPLES) + "/" + name);
	};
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

std::string repeat(const std::string &s, int times)
{
	std::string r;

	while (times--)
		r += s;
	return r;
}

// A -lh0- entry with directories and no name: level 0 keeps them in its name, 1 and 2 in an extension.
Entry nameless_file(const std::string &dirs)
{
	Entry e = file(dirs, "");

	e.exts = {{1, ""}, {2, dirs}};
	return e;
}

// A directory as a Unix archiver's level 0 stores it: its mode after the OS byte.
Entry unix_directory(const std::string &name)
{
	Entry e = directory(name);

	e.level0_extension = std::string("U") + '\0' + le(1234567890, 4) + le(040755, 2) + le(0, 4);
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
	int status;			    // LHA.EXE's exit code
	const char *says;		    // a text its output holds
	std::vector<std::string> dirs = {}; // with files: the directories it must leave
};

// clang-format off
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
	 {"EVIL.TXT", "UP.TXT"}, 0, "kept inside"},
	// Each ".." takes back the component before it, as a path reads and as lhasa unpacks it.
	{"a climbing name is read as a path",
	 built(level0(file("FOO/../../EVIL.TXT", KEEP)) + level0(file("A/B/../C.TXT", KEEP)) +
	       level0(file("X/./../../Y/Z.TXT", KEEP)) + "\0"),
	 {}, 0, "EVIL.TXT                                ok, kept inside"},
	// An Amiga archiver kept an empty directory as a -lh0- entry of its path and no name.
	{"an empty directory stored as a nameless file",
	 built(level0(nameless_file("EMPTY/")) + level2(nameless_file("DEEP\xff" "EMPTY\xff")) +
	       level1(file("B.TXT", GOOD)) + "\0"),
	 {"B.TXT"}, 0, "1 files unpacked, 0 failed", {"DEEP", "DEEP/EMPTY", "EMPTY"}},
	// A Unix archiver's level 0 names the directory it packed "./": the destination itself.
	{"a directory entry for the destination itself",
	 built(level0(unix_directory("./")) + level0(unix_directory("SUB/")) +
	       level0(file("SUB/A.TXT", GOOD)) + "\0"),
	 {"SUB/A.TXT"}, 0, "1 files unpacked, 0 failed", {"SUB"}},
	// Control codes of stored names never reach the screen, in any line.
	{"control codes of a name are shown as a safe character",
	 built(level1(with_method(file("BELL\x07.TXT", GOOD), "-l\x1b\x07-")) +
	       level2(file(repeat("AUX\\", 31) + "\x07" "B", GOOD)) + level1(file("NEXT.TXT", GOOD)) +
	       "\0"),
	 {"NEXT.TXT"}, 1, "skipped: unknown method -l__-"},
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
// clang-format on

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

// Every line ends in CR LF and holds no other control code.
void expect_no_control_codes(const std::string &output)
{
	for (size_t i = 0; i < output.size(); i++) {
		unsigned char c = (unsigned char)output[i];
		bool line_end = (c == '\r' && i + 1 < output.size() && output[i + 1] == '\n') ||
				(c == '\n' && i > 0 && output[i - 1] == '\r');

		EXPECT_TRUE(line_end || (c >= 0x20 && c != 0x7f))
			<< "code " << (int)c << " at " << i << " of:\n"
			<< output;
	}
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
	expect_no_control_codes(u.output);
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

// The listing of any archive: a line an entry, its name shown safe.
TEST_P(Program, ListsWithoutControlCodes)
{
	std::string out = dir + "/list.out";
	std::string cmd = "cd '" + dir + "/C' && DOS_DRIVE_C='" + dir +
			  "/C' '" LHA_BIN "' L ARCH.LZH >'" + out + "' 2>&1";

	ASSERT_NE(system(cmd.c_str()), -1);
	expect_no_control_codes(read_file(out));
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
		Tree got = tree_of_folder(dos.drive('C') + "/OUT"),
		     want = tree_of_folder(dir + "/C/OUT");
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
	std::vector<std::string> files; // what stays (FIRST.TXT whole)
	const char *says;
	bool second_bad_crc = false; // SECOND.TXT's CRC does not match its data
};

const std::string FIRST = words_text(3000, 11), SECOND = words_text(9000, 12);

// clang-format off
const FaultCase fault_cases[] = {
	{"a write-protected disk", "write-protect=C", true, {}, "not written: the disk is write-protected"},
	{"a write-protected disk without the destination", "write-protect=C", false, {},
	 "not written: the disk is write-protected"},
	{"a disk that fills up in the second file", "disk-full=5000", true, {"FIRST.TXT"},
	 "SECOND.TXT                              not written: the disk is full"},
	// A file that cannot be deleted again is never said to be gone.
	{"a file cut short that cannot be deleted", "disk-full=5000,fail=delete:1:on:5", true,
	 {"FIRST.TXT", "SECOND.TXT"},
	 "SECOND.TXT                              not written: the disk is full, left behind\r\n"},
	{"a bad CRC whose file cannot be deleted", "fail=delete:1:on:5", true, {"FIRST.TXT", "SECOND.TXT"},
	 "SECOND.TXT                              CRC error, left behind\r\n", true},
};
// clang-format on

void PrintTo(const FaultCase &c, std::ostream *os)
{
	*os << c.name;
}

class Faults : public testing::TestWithParam<FaultCase> {};

TEST_P(Faults, LeaveNoFileHalfWritten)
{
	const FaultCase &c = GetParam();
	std::string dir = scratch_for_current_test();

	Entry second = file("SECOND.TXT", SECOND);

	if (c.second_bad_crc)
		second.crc = reference_crc16(SECOND) ^ 1;
	write_file(dir + "/C/ARCH.LZH", level1(file("FIRST.TXT", FIRST)) + level1(second) + "\0");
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

// A name that a DOS driver has taken opens the driver's device: LHA.EXE writes nothing to it.
TEST(LhaDevices, ANameADriverHasTakenIsRefusedInDosbox)
{
	std::string missing = dosbox_missing();
	if (!missing.empty())
		GTEST_SKIP() << missing;
	std::string dir = scratch_for_current_test();
	DosboxDrives dos = dosbox_drives(dir + "/dos", "C");

	// DOSBox's EMS driver is EMMXXXX0; a name that DOS itself knows (CON) is made "_CON" first.
	write_file(dos.drive('C') + "/ARCH.LZH",
		   level0(file("EMMXXXX0", GOOD)) + level0(file("NEXT.TXT", GOOD)) + "\0");
	dos.args = "X ARCH.LZH C:\\OUT";
	dos.capture_output = true;
	DosRun real = run_in_dosbox(dos, "LHA.EXE", "", false);

	ASSERT_NE(real.status, -1) << real.dosbox_output;
	EXPECT_EQ(real.status, 1) << real.output;
	// Refused as the emulated PC refuses a device.
	EXPECT_NE(real.output.find(
			  "  EMMXXXX0                                not written: access denied"),
		  std::string::npos)
		<< real.output;
	std::set<std::string> left;
	for (const auto &e : fs::directory_iterator(dos.drive('C') + "/OUT"))
		left.insert(e.path().filename().string());
	EXPECT_EQ(left, std::set<std::string>{"NEXT.TXT"});
}

// The cost of a file does not grow with the files already in its folder.
struct ManyCase {
	const char *name;
	int folders; // 0: all in the destination itself
};

const ManyCase many_cases[] = {
	{"in one folder", 0},
	{"spread over 200 folders", 200},
};

void PrintTo(const ManyCase &c, std::ostream *os)
{
	*os << c.name;
}

class ManyFiles : public testing::TestWithParam<ManyCase> {};

TEST_P(ManyFiles, TwentyThousandTinyFilesAllUnpack)
{
	enum { FILES = 20000 };
	const ManyCase &c = GetParam();
	std::string dir = scratch_for_current_test(), archive;

	for (int i = 0; i < FILES; i++) {
		char name[32];

		if (c.folders)
			snprintf(name, sizeof(name), "D%03d\\F%05d.TXT", i % c.folders, i);
		else
			snprintf(name, sizeof(name), "F%05d.TXT", i);
		archive += level0(file(name, name));
	}
	write_file(dir + "/C/ARCH.LZH", archive + '\0');
	Unpacked u = unpack_on_host(dir);

	EXPECT_EQ(u.status, 0);
	EXPECT_NE(u.output.find("20000 files unpacked, 0 failed"), std::string::npos);
	Tree got = tree_of_folder(dir + "/C/OUT");
	EXPECT_EQ(got.files.size(), (size_t)FILES);
	EXPECT_EQ(got.dirs.size(), (size_t)c.folders);
	EXPECT_EQ(got.files[c.folders ? "D123/F00323.TXT" : "F00323.TXT"],
		  c.folders ? "D123\\F00323.TXT" : "F00323.TXT");
}

INSTANTIATE_TEST_SUITE_P(Lha, ManyFiles, testing::ValuesIn(many_cases), CaseName());

} // namespace
