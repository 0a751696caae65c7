// LHAPACK itself: a table of inputs packed by every method, header level and effort, unpacked
// by lhasa, jlha and LHA.EXE in DOSBox; the DOS build's archives against the host build's; its
// failures, each leaving no archive behind.
#include <ctime>
#include <filesystem>
#include <set>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosbox.h"
#include "harness.h"
#include "lha_support.h"

namespace {

namespace fs = std::filesystem;

// Every input's date: the archives' bytes depend on it, and the DOS build must see the same.
const int YEAR = 2021, MONTH = 6, DAY = 15, HOUR = 10, MINUTE = 20, SECOND = 30;
const unsigned DOS_DATE = (YEAR - 1980) << 9 | MONTH << 5 | DAY;
const unsigned DOS_TIME = HOUR << 11 | MINUTE << 5 | SECOND / 2;

struct tm input_tm()
{
	struct tm tm = {};

	tm.tm_year = YEAR - 1900;
	tm.tm_mon = MONTH - 1;
	tm.tm_mday = DAY;
	tm.tm_hour = HOUR;
	tm.tm_min = MINUTE;
	tm.tm_sec = SECOND;
	tm.tm_isdst = -1;
	return tm;
}

// Something like a program file: little-endian counters and offsets among a few opcodes.
std::string binary_like(size_t size)
{
	static const unsigned char ops[] = {0x55, 0x89, 0xe5, 0x8b, 0x45, 0x08, 0xc3, 0x90, 0xe8};
	std::string s, noise = random_bytes(size, 21);

	for (size_t i = 0; s.size() < size; i++) {
		unsigned v = (unsigned)(i * 40 + 0x1000);

		for (int k = 0; k < 4; k++)
			s += (char)(v >> (8 * k));
		s += (char)ops[i % sizeof(ops)];
		s += (char)ops[(i / 3) % sizeof(ops)];
		s += noise[i];
		s += (char)(i & 7);
	}
	return s.substr(0, size);
}

std::string long_runs()
{
	std::string s(70000, '\0');

	s += std::string(20000, 'A');
	for (int i = 1; i < 300; i++)
		s += std::string((size_t)i, (char)('a' + i % 26));
	return s;
}

std::string every_byte()
{
	std::string s;

	for (int pass = 0; pass < 3; pass++)
		for (int b = 0; b < 256; b++)
			s += std::string((size_t)pass + 1, (char)(pass == 1 ? 255 - b : b));
	return s;
}

// The inputs, under folder/IN: every file and directory dated alike.
void make_inputs(const std::string &folder)
{
	std::string in = folder + "/IN";
	const std::pair<const char *, std::string> files[] = {
		{"TEXT.TXT", words_text(60000, 1)},
		{"BINARY.BIN", binary_like(40000)},
		{"NOISE.BIN", random_bytes(20000, 2)},
		{"EMPTY.TXT", ""},
		{"ONE.BIN", "\x7f"},
		// Exact multiples of the windows of -lh5-, -lh6- and -lh7-.
		{"WIN8K.TXT", words_text(2 * 8192, 3)},
		{"WIN32K.TXT", words_text(32768, 4)},
		{"WIN64K.BIN", binary_like(65536)},
		{"RUNS.BIN", long_runs()},
		{"BYTES.BIN", every_byte()},
		// Its best effort ends on a byte's last bit after a run in a block of one position code.
		{"MESH19.DAT", read_file(SOURCE_DIR "/tests/data/pack/MESH19.DAT")},
		{"TREE/SUB/DEEP/LEAF.TXT", words_text(3000, 5)},
		{"TREE/SUB/NOTE.TXT", words_text(500, 6)},
	};

	fs::remove_all(in);
	for (const auto &f : files)
		write_file(in + "/" + f.first, f.second);
	fs::create_directories(in + "/TREE/EMPTY");
	struct tm tm = input_tm();
	struct timespec times[2];
	times[0].tv_sec = times[1].tv_sec = mktime(&tm);
	times[0].tv_nsec = times[1].tv_nsec = 0;
	for (const auto &e : fs::recursive_directory_iterator(in))
		utimensat(AT_FDCWD, e.path().c_str(), times, 0);
	utimensat(AT_FDCWD, in.c_str(), times, 0);
}

struct PackCase {
	const char *name; // also the archive's name, without .LZH
	int method, level;
	bool best;
	std::string switches() const
	{
		return "/M" + std::to_string(method) + " /H" + std::to_string(level) +
		       (best ? " /B" : "");
	}
};

// Every method, header level and effort: the names say them, A, method, level, D or B.
std::vector<PackCase> pack_cases()
{
	static const char *const names[] = {
		"A00D", "A00B", "A01D", "A01B", "A02D", "A02B", "A50D", "A50B",
		"A51D", "A51B", "A52D", "A52B", "A60D", "A60B", "A61D", "A61B",
		"A62D", "A62B", "A70D", "A70B", "A71D", "A71B", "A72D", "A72B",
	};
	std::vector<PackCase> cases;

	for (const char *name : names)
		cases.push_back({name, name[1] - '0', name[2] - '0', name[3] == 'B'});
	return cases;
}

void PrintTo(const PackCase &c, std::ostream *os)
{
	*os << c.switches();
}

struct Packed {
	int status = -1;
	std::string output;
};

// LHAPACK over the emulated PC, C: the folder c, in its root: the words of its command line.
Packed pack_on_host(const std::string &c, const std::string &args, const std::string &faults = "")
{
	Packed p;
	std::string out = c + "/../host.out";
	std::string cmd = "cd '" + c + "' && DOS_FAULTS='" + faults + "' DOS_DRIVE_C='" + c +
			  "' '" LHAPACK_BIN "' " + args + " >'" + out + "' 2>&1";
	int rc = system(cmd.c_str());

	p.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
	p.output = read_file(out);
	return p;
}

// The inputs' part of a tree, by DOS name: IN and what it holds.
Tree inputs_of(const Tree &t)
{
	Tree in;

	for (const auto &f : t.files)
		if (f.first.rfind("IN/", 0) == 0)
			in.files.insert(f);
	for (const std::string &d : t.dirs)
		if (d == "IN" || d.rfind("IN/", 0) == 0)
			in.dirs.insert(d);
	return in;
}

// What unpacked in folder must equal: the inputs, file for file, directories too.
void expect_inputs(const std::string &folder, const std::string &inputs, const std::string &who)
{
	Tree got = tree_of_folder(folder), want = inputs_of(tree_of_folder(inputs));

	ASSERT_TRUE(got.dirs.count("IN")) << who << " left no IN in " << folder;
	EXPECT_EQ(got.dirs, want.dirs) << who;
	for (const auto &f : want.files) {
		auto it = got.files.find(f.first);

		if (it == got.files.end())
			ADD_FAILURE() << who << ": " << f.first << " missing";
		else
			EXPECT_TRUE(it->second == f.second) << who << ": " << f.first << " differs";
	}
	EXPECT_EQ(got.files.size(), want.files.size()) << who;
}

class Pack : public testing::TestWithParam<PackCase> {
protected:
	std::string dir, c;
	void SetUp() override
	{
		dir = scratch_for_current_test();
		c = dir + "/C";
		make_inputs(c);
	}
};

TEST_P(Pack, LhasaAndJlhaUnpackEveryInputByteForByte)
{
	const PackCase &k = GetParam();
	Packed p = pack_on_host(c, k.switches() + " " + k.name + std::string(".LZH IN"));
	std::string archive = c + "/" + k.name + ".LZH";

	ASSERT_EQ(p.status, 0) << p.output;
	ASSERT_EQ(lhasa_unpack(archive, dir + "/lhasa"), 0);
	expect_inputs(dir + "/lhasa", c, "lhasa");
	fs::create_directories(dir + "/jlha");
	ASSERT_EQ(run_in(dir + "/jlha", {"jlha", "x", archive}), 0);
	expect_inputs(dir + "/jlha", c, "jlha");
}

// What liblhasa reads in each header: the level asked for, MS-DOS names and OS, the method
// asked for where it shrinks the data and -lh0- where it does not, the files' date.
TEST_P(Pack, HeadersHoldLevelMethodNamesAndDates)
{
	const PackCase &k = GetParam();
	ASSERT_EQ(pack_on_host(c, k.switches() + " " + k.name + std::string(".LZH IN")).status, 0);
	std::vector<LhasaEntry> entries = lhasa_entries(read_file(c + "/" + k.name + ".LZH"), true);
	std::string lh = "-lh" + std::to_string(k.method) + "-";
	struct tm tm = input_tm();
	// Levels 0 and 1 keep the DOS words, which lhasa reads as local time; level 2 keeps Unix
	// time, as the DOS words read as UTC.
	time_t stamp = k.level < 2 ? mktime(&tm) : timegm(&tm);

	ASSERT_EQ(entries.size(), 18u);
	for (const LhasaEntry &e : entries) {
		std::string kind = e.path.back() == '/' ? "dir" : "file";

		EXPECT_EQ(e.level, k.level) << e.path;
		if (k.level > 0) {
			EXPECT_EQ(e.os, 'M') << e.path;
		}
		EXPECT_EQ((time_t)e.timestamp, stamp) << e.path;
		EXPECT_TRUE(e.data_ok) << e.path;
		if (e.method == "-lhd-")
			continue;
		if (e.path == "in/noise.bin" || e.path == "in/empty.txt" || e.path == "in/one.bin")
			EXPECT_EQ(e.method, "-lh0-") << e.path;
		else if (e.path == "in/bytes.bin")
			// Each byte value a few times over: whether it shrinks is the coder's.
			EXPECT_TRUE(e.method == lh || e.method == "-lh0-") << e.method;
		else
			EXPECT_EQ(e.method, lh) << e.path;
	}
	// The DOS names, a directory entry for each directory, in name order.
	std::vector<std::string> paths;
	for (const LhasaEntry &e : entries)
		paths.push_back(e.path);
	EXPECT_EQ(paths,
		  (std::vector<std::string>{"in/", "in/binary.bin", "in/bytes.bin", "in/empty.txt",
					    "in/mesh19.dat", "in/noise.bin", "in/one.bin",
					    "in/runs.bin", "in/text.txt", "in/tree/",
					    "in/tree/empty/", "in/tree/sub/", "in/tree/sub/deep/",
					    "in/tree/sub/deep/leaf.txt", "in/tree/sub/note.txt",
					    "in/win32k.txt", "in/win64k.bin", "in/win8k.txt"}));
	// The kit's own decoder takes the DOS date and time back from every level.
	for (const DecodedEntry &d : decode_archive(read_file(c + "/" + k.name + ".LZH")).entries) {
		EXPECT_EQ(d.header.dos_date, DOS_DATE) << d.header.path;
		EXPECT_EQ(d.header.dos_time, DOS_TIME) << d.header.path;
	}
}

INSTANTIATE_TEST_SUITE_P(Lhapack, Pack, testing::ValuesIn(pack_cases()), CaseName());

// One DOSBox session running each command of the batch, the name of any that ends with an error
// noted in L:\FAILED.TXT: none may fail.
void run_batch_in_dosbox(DosboxDrives &dos, const std::string &dir, const char *program,
			 const std::vector<std::pair<std::string, std::string>> &commands,
			 int timeout)
{
	std::string batch;

	for (const auto &[name, command] : commands)
		batch += command + " >NUL\nif errorlevel 1 echo " + name + " >>L:\\FAILED.TXT\n";
	dos.batch = batch;
	dos.timeout = timeout;
	DosRun run = run_in_dosbox(dos, program, "", false);

	ASSERT_NE(run.status, -1) << run.dosbox_output;
	// DOSBox's shell makes a redirection's file even where the IF is false: its text tells.
	if (path_exists(dir + "/dos/L/FAILED.TXT")) {
		EXPECT_EQ(read_file(dir + "/dos/L/FAILED.TXT"), "") << "failed in DOSBox";
	}
}

// One DOSBox session for the whole table: LHA.EXE unpacks every archive the host build made.
TEST(LhapackInDosbox, LhaExeUnpacksEveryArchiveByteForByte)
{
	std::string missing = dosbox_missing();
	if (!missing.empty())
		GTEST_SKIP() << missing;
	std::string dir = scratch_for_current_test(), c = dir + "/host";
	DosboxDrives dos = dosbox_drives(dir + "/dos", "C");
	std::vector<std::pair<std::string, std::string>> commands;

	make_inputs(c);
	for (const PackCase &k : pack_cases()) {
		Packed p = pack_on_host(c, k.switches() + " " + k.name + std::string(".LZH IN"));

		ASSERT_EQ(p.status, 0) << p.output;
		fs::copy_file(c + "/" + k.name + ".LZH", dos.drive('C') + "/" + k.name + ".LZH");
		commands.push_back(
			{k.name, "P:\\LHA.EXE X " + std::string(k.name) + ".LZH C:\\" + k.name});
	}
	run_batch_in_dosbox(dos, dir, "LHA.EXE", commands, 120);
	if (HasFatalFailure())
		return;
	for (const PackCase &k : pack_cases())
		expect_inputs(dos.drive('C') + "/" + k.name, c, "LHA.EXE on " + k.switches());
}

// Every method at the default effort and -lh7- (with -lh0-) at the best, each header level
// twice: the packing differs by method and effort, the headers by level alone. The best effort
// takes a minute or more in DOSBox for each method.
std::vector<PackCase> dos_pack_cases()
{
	static const std::set<std::string> names = {"A00D", "A01B", "A52D", "A61D", "A70D", "A72B"};
	std::vector<PackCase> cases;

	for (const PackCase &k : pack_cases())
		if (names.count(k.name))
			cases.push_back(k);
	return cases;
}

// A job of LHAPACK.EXE in DOSBox: its archive's name, its switches, and the free memory in KB
// that LOWMEM.COM leaves it (0: all DOS has).
struct DosPack {
	std::string name;
	PackCase k;
	int kb;
};

// One DOSBox session: LHAPACK.EXE makes the host build's archive of each job, byte for byte,
// from the same inputs of the same dates. The best effort parses in chunks as large as each
// machine's memory allows: the DOS build's archive is its own, and lhasa must unpack it.
void expect_the_host_builds_bytes(const std::vector<DosPack> &jobs)
{
	std::string dir = scratch_for_current_test(), c = dir + "/host";
	DosboxDrives dos = dosbox_drives(dir + "/dos", "C");
	std::vector<std::pair<std::string, std::string>> commands;

	make_inputs(c);
	make_inputs(dos.drive('C'));
	dos.tools = {"LOWMEM.COM"};
	for (const DosPack &j : jobs) {
		std::string args = j.k.switches() + " " + j.name + ".LZH IN";

		ASSERT_EQ(pack_on_host(c, args).status, 0) << args;
		commands.push_back(
			{j.name, (j.kb ? "P:\\LOWMEM.COM " + std::to_string(j.kb) + " " : "") +
					 "P:\\LHAPACK.EXE " + args});
	}
	run_batch_in_dosbox(dos, dir, "LHAPACK.EXE", commands, 600);
	if (testing::Test::HasFatalFailure())
		return;
	for (const DosPack &j : jobs) {
		std::string got = dos.drive('C') + "/" + j.name + ".LZH";
		std::string what = "LHAPACK.EXE " + j.k.switches() +
				   (j.kb ? " with " + std::to_string(j.kb) + " KB free" : "");

		ASSERT_TRUE(path_exists(got)) << what;
		if (j.k.best) {
			ASSERT_EQ(lhasa_unpack(got, dir + "/lhasa/" + j.name), 0) << what;
			expect_inputs(dir + "/lhasa/" + j.name, c, "lhasa on " + what);
			continue;
		}
		EXPECT_TRUE(read_file(got) == read_file(c + "/" + j.name + ".LZH"))
			<< what << ": the DOS build's archive differs from the host build's";
	}
}

// With all DOS's memory.
TEST(LhapackInDosbox, TheDosBuildMakesTheHostBuildsBytes)
{
	std::string missing = dosbox_missing();
	if (!missing.empty())
		GTEST_SKIP() << missing;
	std::vector<DosPack> jobs;

	for (const PackCase &k : dos_pack_cases())
		jobs.push_back({k.name, k, 0});
	ASSERT_EQ(jobs.size(), 6u);
	expect_the_host_builds_bytes(jobs);
}

// With no more free memory than the goals (LOWMEM.COM holds the rest): each method at the
// default effort, and the best effort in smaller chunks.
TEST(LhapackInDosbox, WithTheLeastMemoryTheDosBuildMakesTheSameBytes)
{
	std::string missing = dosbox_missing();
	if (!missing.empty())
		GTEST_SKIP() << missing;
	expect_the_host_builds_bytes({
		{"M5", {"A52D", 5, 2, false}, 200},
		{"M6", {"A61D", 6, 1, false}, 256},
		{"M7", {"A70D", 7, 0, false}, 320},
		{"M7B", {"A72B", 7, 2, true}, 448},
	});
}

// Failures: a clear message, the exit code the usage names, and no archive left behind.
struct FailCase {
	const char *name;
	const char *args;
	const char *faults;
	int status;
	const char *says;
};

const FailCase fail_cases[] = {
	{"no arguments", "", "", 1, "usage: LHAPACK"},
	{"an archive and no path", "OUT.LZH", "", 1, "usage: LHAPACK"},
	{"an unknown switch", "/X OUT.LZH IN", "", 1, "usage: LHAPACK"},
	{"a method it does not make", "/M4 OUT.LZH IN", "", 1, "usage: LHAPACK"},
	{"a header level it does not write", "/H3 OUT.LZH IN", "", 1, "usage: LHAPACK"},
	{"a path that is not there", "OUT.LZH IN NOPE.TXT", "", 2,
	 "no such file or directory: NOPE.TXT"},
	{"a device's name", "OUT.LZH IN PRN.TXT", "", 2,
	 "DOS takes the name for a device: PRN.TXT"},
	{"a file that cannot be read", "/M0 OUT.LZH IN", "fail=read:3:once:5", 2,
	 "cannot read IN\\"},
	{"a disk that fills up", "OUT.LZH IN", "disk-full=30000", 3,
	 "cannot write OUT.LZH: the disk is full"},
	{"a write-protected disk", "OUT.LZH IN", "write-protect=C", 3,
	 "cannot create OUT.LZH: the disk is write-protected"},
};

void PrintTo(const FailCase &c, std::ostream *os)
{
	*os << c.name;
}

class PackFailure : public testing::TestWithParam<FailCase> {};

TEST_P(PackFailure, SaysWhyAndLeavesNoArchive)
{
	const FailCase &k = GetParam();
	std::string c = scratch_for_current_test() + "/C";

	make_inputs(c);
	Packed p = pack_on_host(c, k.args, k.faults);

	EXPECT_EQ(p.status, k.status) << p.output;
	EXPECT_NE(p.output.find(k.says), std::string::npos) << p.output;
	EXPECT_FALSE(path_exists(c + "/OUT.LZH"));
}

INSTANTIATE_TEST_SUITE_P(Lhapack, PackFailure, testing::ValuesIn(fail_cases), CaseName());

// The current directory packed, the archive in it: the archive is not packed into itself.
TEST(Lhapack, NeverPacksTheArchiveIntoItself)
{
	std::string c = scratch_for_current_test() + "/C";

	make_inputs(c);
	Packed p = pack_on_host(c, "ALL .");
	ASSERT_EQ(p.status, 0) << p.output;
	ASSERT_TRUE(path_exists(c + "/ALL.LZH"));
	for (const LhasaEntry &e : lhasa_entries(read_file(c + "/ALL.LZH"), false))
		EXPECT_NE(e.path, "all.lzh");
	EXPECT_EQ(lhasa_entries(read_file(c + "/ALL.LZH"), false).front().path, "in/");
}

} // namespace

namespace {

// LHAPACK.EXE on a floppy that fills up, in DOSBox: it says so, ends with 3 and deletes what it
// had written, as the host build does over the machine's fault layer.
TEST(LhapackInDosbox, AFullDiskLeavesNoArchive)
{
	std::string missing = dosbox_missing();
	if (!missing.empty())
		GTEST_SKIP() << missing;
	std::string dir = scratch_for_current_test();
	DosboxDrives dos = dosbox_drives(dir + "/dos", "AC");

	make_inputs(dos.drive('C'));
	write_file(dos.drive('A') + "/KEEP.TXT", "what was on the disk stays\r\n");
	dos.start_drive = 'C';
	dos.image_free['A'] = 20480;
	dos.args = "A:\\OUT.LZH IN";
	dos.capture_output = true;
	DosRun run = run_in_dosbox(dos, "LHAPACK.EXE", "", false);

	ASSERT_NE(run.status, -1) << run.dosbox_output;
	EXPECT_EQ(run.status, 3) << run.output;
	EXPECT_NE(run.output.find("cannot write A:\\OUT.LZH: the disk is full"), std::string::npos)
		<< run.output;
	EXPECT_FALSE(path_exists(dos.drive('A') + "/OUT.LZH"));
	EXPECT_EQ(read_file(dos.drive('A') + "/KEEP.TXT"), "what was on the disk stays\r\n");
}

} // namespace

namespace {

// Files under c, each holding its own name, by host path.
void write_named_files(const std::string &c, const std::vector<std::string> &paths)
{
	for (const std::string &p : paths)
		write_file(c + "/" + p, p + "\r\n");
}

// The paths lhasa finds in an archive, in its order.
std::vector<std::string> lhasa_paths(const std::string &archive)
{
	std::vector<std::string> paths;

	for (const LhasaEntry &e : lhasa_entries(read_file(archive), false))
		paths.push_back(e.path);
	return paths;
}

// A last component with * or ? selects what DOS's find first matches, files and directories,
// each packed as if named alone; a pattern that matches nothing ends with 2.
struct WildcardCase {
	const char *name;
	const char *path;
	int status;
	std::vector<std::string> paths; // lhasa's, or what the output says
};

const WildcardCase wildcard_cases[] = {
	{"the text files", "SRC\\*.TXT", 0, {"src/a.txt", "src/bb.txt"}},
	{"one character", "SRC\\?.TXT", 0, {"src/a.txt"}},
	{"a directory among them", "SRC\\*", 0, {"src/c", "src/sub/", "src/sub/d.txt"}},
	{"every entry",
	 "SRC\\*.*",
	 0,
	 {"src/a.txt", "src/bb.txt", "src/c", "src/e.bin", "src/sub/", "src/sub/d.txt"}},
	{"nothing matches", "SRC\\*.EXE", 2, {"nothing matches SRC\\*.EXE"}},
	{"no such directory", "NOPE\\*.TXT", 2, {"cannot list NOPE\\*.TXT: path not found"}},
};

void PrintTo(const WildcardCase &c, std::ostream *os)
{
	*os << c.path;
}

class Wildcard : public testing::TestWithParam<WildcardCase> {};

TEST_P(Wildcard, SelectsAsFindFirstDoes)
{
	const WildcardCase &k = GetParam();
	std::string c = scratch_for_current_test() + "/C";

	write_named_files(c, {"SRC/A.TXT", "SRC/BB.TXT", "SRC/C", "SRC/E.BIN", "SRC/SUB/D.TXT"});
	Packed p = pack_on_host(c, std::string("W.LZH '") + k.path + "'");

	EXPECT_EQ(p.status, k.status) << p.output;
	if (k.status) {
		EXPECT_NE(p.output.find(k.paths[0]), std::string::npos) << p.output;
		EXPECT_FALSE(path_exists(c + "/W.LZH"));
		return;
	}
	EXPECT_EQ(lhasa_paths(c + "/W.LZH"), k.paths);
}

INSTANTIATE_TEST_SUITE_P(Lhapack, Wildcard, testing::ValuesIn(wildcard_cases), CaseName());

// Trees the archive cannot hold as they stand on DOS: each name is told, the packer ends with
// 2 and leaves no archive; names DOS holds in another case are stored rightly.
struct TreeCase {
	const char *name;
	std::vector<std::string> files; // host names under N beside OK.TXT
	int status;
	const char *says;
};

const std::string BIG = "big.bin"; // made sparse, 4 GiB and 10 bytes

const TreeCase tree_cases[] = {
	{"long names",
	 {"longname1.txt", "longname2.txt"},
	 2,
	 "2 names in N that DOS cannot hold as they stand"},
	{"a blank", {"sp ace.txt"}, 2, "1 name in N that DOS cannot hold as it stands"},
	{"a control byte", {"bell\x07.txt"}, 2, "1 name in N that DOS cannot hold"},
	{"case twins", {"a.txt", "A.TXT"}, 2, "1 name in N that DOS cannot hold"},
	{"a device's name",
	 {"con.txt"},
	 2,
	 "not packed: N\\CON.TXT: DOS takes the name for a device"},
	{"a file over 4 GB", {BIG}, 2, "not packed: N\\BIG.BIN: too large for an archive"},
	{"a hidden name deep down",
	 {"sub/deeper/longname.text"},
	 2,
	 "1 name in N\\SUB\\DEEPER that DOS cannot hold"},
	{"lower case alone", {"lower.txt", "sub/mixed.Txt"}, 0, "3 files, 2 directories"},
};

void PrintTo(const TreeCase &c, std::ostream *os)
{
	*os << c.name;
}

class UnstorableTree : public testing::TestWithParam<TreeCase> {};

TEST_P(UnstorableTree, EndsNamingTheFileOrStoresItRightly)
{
	const TreeCase &k = GetParam();
	std::string c = scratch_for_current_test() + "/C";

	write_named_files(c, {"N/OK.TXT"});
	for (const std::string &f : k.files) {
		if (f == BIG) {
			write_file(c + "/N/" + f, "");
			ASSERT_EQ(truncate((c + "/N/" + f).c_str(), (4LL << 30) + 10), 0);
			continue;
		}
		write_named_files(c, {"N/" + f});
	}
	Packed p = pack_on_host(c, "N.LZH N");

	EXPECT_EQ(p.status, k.status) << p.output;
	EXPECT_NE(p.output.find(k.says), std::string::npos) << p.output;
	EXPECT_EQ(path_exists(c + "/N.LZH"), k.status == 0);
	if (k.status)
		return;
	ASSERT_EQ(lhasa_unpack(c + "/N.LZH", c + "/../lhasa"), 0);
	EXPECT_EQ(read_file(c + "/../lhasa/n/lower.txt"), "N/lower.txt\r\n");
	EXPECT_EQ(read_file(c + "/../lhasa/n/sub/mixed.txt"), "N/sub/mixed.Txt\r\n");
}

INSTANTIATE_TEST_SUITE_P(Lhapack, UnstorableTree, testing::ValuesIn(tree_cases), CaseName());

// A folder of many files, one name store for them all: every file packed and unpacked by
// lhasa byte for byte.
class ManyFiles : public testing::TestWithParam<int> {};

TEST_P(ManyFiles, PackedAndUnpackedByteForByte)
{
	std::string dir = scratch_for_current_test(), c = dir + "/C";
	std::vector<std::string> names;
	char name[16];

	for (int i = 0; i < GetParam(); i++) {
		snprintf(name, sizeof(name), "F/%05d.%03d", i / 1000, i % 1000);
		names.push_back(name);
	}
	write_named_files(c, names);
	Packed p = pack_on_host(c, "/M0 F.LZH F");

	ASSERT_EQ(p.status, 0) << p.output.substr(p.output.size() > 2000 ? p.output.size() - 2000
									 : 0);
	ASSERT_EQ(lhasa_unpack(c + "/F.LZH", dir + "/lhasa"), 0);
	size_t count = 0;
	for (const auto &e : fs::directory_iterator(dir + "/lhasa/f")) {
		std::string n = e.path().filename().string();

		for (char &ch : n)
			ch = (char)toupper(ch);
		EXPECT_EQ(read_file(e.path().string()), "F/" + n + "\r\n");
		count++;
	}
	EXPECT_EQ(count, names.size());
}

INSTANTIATE_TEST_SUITE_P(Lhapack, ManyFiles, testing::Values(5000, 100000));

} // namespace

namespace {

// On the emulated PC a file nobody may write is read-only: packed so and unpacked by LHA as a
// file nobody may write, while its neighbour stays writable.
TEST(Lhapack, ReadOnlyGoesAcrossOnTheEmulatedPc)
{
	std::string c = scratch_for_current_test() + "/C";

	write_file(c + "/IN/RO.TXT", "read-only\r\n");
	write_file(c + "/IN/RW.TXT", "writable\r\n");
	ASSERT_EQ(chmod((c + "/IN/RO.TXT").c_str(), 0444), 0);
	ASSERT_EQ(pack_on_host(c, "ATTR.LZH IN").status, 0);
	std::string cmd = "cd '" + c + "' && DOS_DRIVE_C='" + c +
			  "' '" LHA_BIN "' x ATTR.LZH OUT >/dev/null";
	ASSERT_EQ(system(cmd.c_str()), 0);
	struct stat ro, rw;

	ASSERT_EQ(stat((c + "/OUT/IN/RO.TXT").c_str(), &ro), 0);
	ASSERT_EQ(stat((c + "/OUT/IN/RW.TXT").c_str(), &rw), 0);
	EXPECT_EQ(ro.st_mode & 0222, 0u);
	EXPECT_NE(rw.st_mode & S_IWUSR, 0u);
	EXPECT_EQ(read_file(c + "/OUT/IN/RO.TXT"), "read-only\r\n");
	// The next run replaces nothing it may not: a read-only file stays as it is.
	EXPECT_EQ(WEXITSTATUS(system(cmd.c_str())), 1);
	EXPECT_EQ(read_file(c + "/OUT/IN/RO.TXT"), "read-only\r\n");
}

} // namespace
