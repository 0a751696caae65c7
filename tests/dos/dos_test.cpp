// The genuine DOS programs in DOSBox: exit codes, what they leave on the drives, the tails
// their children get, and screen logs identical to the emulated PC's, snapshot for snapshot.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <gtest/gtest.h>

#include "dosbox.h"
#include "dosbox_x.h"
#include "harness.h"
#include "sample_set.h"
#include "keys.h"
#include "lzh_archive.h"
#include "lzh_builder.h"
#include "product_files.h"

namespace fs = std::filesystem;

namespace {

#define NEED_DOSBOX()                                    \
	do {                                             \
		std::string missing_ = dosbox_missing(); \
		if (!missing_.empty())                   \
			GTEST_SKIP() << missing_;        \
	} while (0)

#define NEED_DOSBOX_X()                                    \
	do {                                               \
		std::string missing_ = dosbox_x_missing(); \
		if (!missing_.empty())                     \
			GTEST_SKIP() << missing_;          \
	} while (0)

// Every file and directory under a drive's folder, with the contents of the files.
std::map<std::string, std::string> tree(const std::string &root)
{
	std::map<std::string, std::string> t;

	for (const auto &e : fs::recursive_directory_iterator(root)) {
		std::string rel = fs::relative(e.path(), root).string();

		t[rel] = e.is_directory() ? "<dir>" : read_file(e.path().string());
	}
	return t;
}

// The tails in RECORD.COM's log, one a line, without the memory figures.
std::vector<std::string> tails(const std::string &records)
{
	std::vector<std::string> out;
	std::istringstream in(records);
	std::string line;

	while (std::getline(in, line)) {
		size_t at = line.find("tail ");

		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		out.push_back(at == std::string::npos ? line : line.substr(at + 5));
	}
	return out;
}

const std::string FULL = Keys().all();

struct Scenario {
	std::string name;
	std::string drives;
	std::string keys;
	// Where RECORD.COM stands in for a program the installer runs: "A/MORVTEST.EXE".
	std::vector<std::string> children;
	std::map<std::string, std::string> env;
	// Files put on the drives before the run, by path: "A/DDISK001.ID".
	std::map<std::string, std::string> files;
	// In DOSBox the keys are typed at the console (15 at most), read by 08h; an Esc behind
	// them ends a run that would wait for more.
	bool console = false;
	// The program under test: the installer, or the probe.
	bool probe = false;
	// Where the kit's own LHA.EXE stands, on both sides: "A/LHA.EXE".
	std::vector<std::string> archivers = {};
	// A fault, as each backend has it: DOS_FAULTS on the emulated PC; in DOSBox drives on
	// images with so many bytes free (a disk that fills up), or mounted as CD-ROM drives.
	std::string host_faults = "";
	std::map<char, unsigned> image_free = {};
	std::string read_only = "";
	// The archive whose notice comes: the installation then ends incomplete, with exit code 1.
	std::string failed = "";
};

const std::string TAB_WRAP_AND_SCROLL = "tab\there " + std::string(70, '-') + " wrapped " +
					std::string(70, '=') + ".";
const std::string AUTOEXEC = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\WINDOWS\r\n";
// A row of the screen exactly: 1300 of them are 104 KB.
const std::string FLOOD_LINE = "a child that will not stop talking " + std::string(45, '.');

// The scenarios beside Esc at each prompt; a row more for each stage that lands.
const std::string MANIFEST = "ANIM.LZH \\ANIMATOR Animator\r\n"
			     "GENERIC Install the fonts ? ~FONTS.LZH \\FONTS Fonts\r\n"
			     "LARGE-EXAMPLES\r\n"
			     "EX0.LZH \\EX0 Example\r\n"
			     "LAST\r\n";

// Every run finds a one-disk set on A: and an AUTOEXEC.BAT on C:, unless a row brings its own.
const std::map<std::string, std::string> DRIVE_FILES = {
	{"A/DDISK001.ID", "LAST\r\n"},
	{"C/AUTOEXEC.BAT", AUTOEXEC},
};

// A file in each directory of the installation, so that all twelve exist.
std::map<std::string, std::string> update_files()
{
	std::map<std::string, std::string> files;

	for (const char *sub : INSTALLATION_TREE)
		files["C/MRV" + host_path(sub) + "/KEEP.TXT"] = "kept\r\n";
	return files;
}
const std::map<std::string, std::string> UPDATE_FILES = update_files();

// An extended key at the banner; at the target drive, keys it ignores and a C taken back with n.
const Keys ODD_KEYS = Keys().at(BANNER, F1)
			      .at(TARGET_DRIVE, "7" + UP + "c" + ENTER +
							"n"
							"c");

// The packed sample set's disks, all in A:'s root as on a hard disk: manifests and archives.
std::map<std::string, std::string> sample_set_files()
{
	std::map<std::string, std::string> files;

	for (const char *disk : {"disk1", "disk2", "disk3"})
		for (const auto &e : fs::directory_iterator(std::string(SAMPLE_SET) + "/" + disk)) {
			std::string name = e.path().filename().string();

			if (name != "LHA.EXE" && name != "MORVTEST.EXE")
				files["A/" + name] = read_file(e.path().string());
		}
	files["C/AUTOEXEC.BAT"] = AUTOEXEC;
	return files;
}

// clang-format off
const Scenario scenario_rows[] = {
	// name, drives, keys, children, environment, files[, console]
	// The archiver gets its tails, the gates their answers, the examples their directories.
	{"disk_with_archives_and_gates", "AC", Keys().at(DISK_STAGE, "yy").all(),
	 {"A/MORVTEST.EXE", "A/LHA.EXE"}, {}, {{"A/DDISK001.ID", MANIFEST}}},
	{"no_at_the_generic_gate", "AC", Keys().at(DISK_STAGE, "n").all(),
	 {"A/MORVTEST.EXE", "A/LHA.EXE"}, {}, {{"A/DDISK001.ID", MANIFEST}}},
	// Every directory there already: twelve update questions on row 21.
	{"update_installation", "AC", Keys().updating().all(), {"A/MORVTEST.EXE"}, {}, UPDATE_FILES},
	// A path typed over the default, with a Backspace, then the whole installation there.
	{"typed_path", "AC", Keys().at(PATH_ENTRY, "MORV3DX" + BS + ENTER).all(),
	 {"A/MORVTEST.EXE"}, {}, {}},
	// Backspace first takes the backslash away: refused, a key, the default again; no discards it.
	{"path_refused_then_discarded", "AC",
	 Keys().at(PATH_ENTRY, BS + ENTER + "y" "x" "ART" + ENTER + "n" + ENTER).up_to(SOURCE_DRIVE) + ESC,
	 {}, {}, {}},
	{"insert_disk_prompt", "AC", Keys().up_to(DISK_STAGE) + "xx",
	 {"A/MORVTEST.EXE"}, {}, {{"A/DDISK001.ID", "END\r\n"}}},
	{"full_default_installation", "AC", FULL, {"A/MORVTEST.EXE"}, {}, {{"C/AUTOEXEC.BAT", AUTOEXEC}}},
	{"without_the_tests", "AC", Keys().without_tests().all(), {}, {}, {}},
	{"test_program_missing", "AC", FULL, {}, {}, {}},
	{"test_program_fails", "AC", FULL, {"A/MORVTEST.EXE"}, {{"RECORD_EXIT", "7"}}, {}},
	// The child's output through the console: a tab, the wrap at column 80, the scroll.
	{"child_output_tab_wrap_and_scroll", "AC", FULL, {"A/MORVTEST.EXE"},
	 {{"RECORD_SAY", TAB_WRAP_AND_SCROLL}}, {}},
	{"no_at_the_tests_continue", "AC", Keys().up_to(CONTINUE_AFTER_TESTS) + "n",
	 {"A/MORVTEST.EXE"}, {}, {}},
	{"to_drive_d_with_the_note", "ACD", Keys().to_drive('d').without_tests().at(DRIVE_NOTE, "ny").all(),
	 {}, {}, {}},
	{"unmapped_source_drive", "C", Keys().at(SOURCE_DRIVE, "q").all(), {"C/MORVTEST.EXE"}, {}, {}},
	{"extended_and_ignored_keys", "AC",
	 Keys(ODD_KEYS).at(SOURCE_QUESTION, "xy").without_tests().at(REQUIREMENTS, "nny")
			 .up_to(DIRECTORY_PLAN) + ESC,
	 {}, {}, {}},
	// 08h at the console hands out what a file on standard input does.
	{"console_full_installation", "AC", FULL + ESC, {"A/MORVTEST.EXE"}, {}, {}, true},
	{"console_extended_and_ignored_keys", "AC", ODD_KEYS.up_to(SOURCE_DRIVE) + ESC, {}, {}, {}, true},
	// A test program and an archiver that fail, one that floods the screen with 100 KB.
	{"every_child_fails", "AC", Keys().at(DISK_STAGE, "yy").all(), {"A/MORVTEST.EXE", "A/LHA.EXE"},
	 {{"RECORD_EXIT", "7"}}, {{"A/DDISK001.ID", MANIFEST}}},
	{"child_floods_the_screen", "AC", FULL, {"A/MORVTEST.EXE"},
	 {{"RECORD_SAY", FLOOD_LINE}, {"RECORD_TIMES", "1300"}}, {}},
	// The whole sample set in one folder, unpacked by the kit's own LHA.EXE on both sides.
	{"sample_set_with_the_real_archiver", "AC", Keys().at(DISK_STAGE, "yy").all(),
	 {"A/MORVTEST.EXE"}, {}, sample_set_files(), false, false, {"A/LHA.EXE"}},
	// Disk 2's manifest beside disk 1's (a set copied to one folder), no LHA.EXE in its root.
	{"archiver_missing_for_disk_2", "AC", Keys().without_tests().at(DISK_STAGE, " ").all(), {}, {},
	 {{"A/DDISK001.ID", "END\r\n"}, {"A/DDISK002.ID", "FONTS.LZH \\FONTS Fonts\r\nLAST\r\n"},
	  {"A/FONTS.LZH", lzh_archive({{"FONT.TXT", "font\r\n", ""}})}},
	 false, false, {}, "", {}, "", "FONTS.LZH"},
	// The probe keeps no screen log on either side, and gives the same code.
	{"fpuprobe", "AC", "", {}, {}, {}, false, true},
};
// clang-format on

std::vector<Scenario> scenarios()
{
	std::vector<Scenario> s;

	for (Prompt p : default_prompts()) {
		s.push_back({std::string("esc_at_") + PROMPT_NAMES[p],
			     "AC",
			     Keys().up_to(p) + ESC,
			     {"A/MORVTEST.EXE"},
			     {},
			     {}});
		s.push_back({std::string("key_input_ends_at_") + PROMPT_NAMES[p],
			     "AC",
			     Keys().up_to(p),
			     {"A/MORVTEST.EXE"},
			     {},
			     {}});
	}
	s.insert(s.end(), std::begin(scenario_rows), std::end(scenario_rows));

	// The disk fills up inside the last file it writes: on a FAT image each directory takes a
	// cluster of 512 bytes and each file whole clusters; the emulated PC counts the bytes.
	// (DOSBox 0.74 reports a write into a new file on a full image as done, and loses it,
	// where DOS reports nothing written: the disk is left to fill inside a file.)
	auto clusters = [](size_t bytes) { return (unsigned)((bytes + 511) / 512); };
	const size_t products[] = {expected_config("\\MRV").size(),
				   expected_shaderc("C:\\MRV").size(),
				   expected_shaders("C:\\MRV").size()};
	size_t product_bytes = 0;
	unsigned product_clusters = (unsigned)std::size(INSTALLATION_TREE); // the directories
	for (size_t size : products) {
		product_bytes += size;
		product_clusters += clusters(size);
	}
	const size_t autoexec_mrv = expected_autoexec_mrv_path_dos().size();
	Scenario full = {"disk_fills_up_in_morvdemo_bat",
			 "AC",
			 Keys().at(BOOT_FILES, "y").all(),
			 {"A/MORVTEST.EXE"},
			 {},
			 {{"C/AUTOEXEC.BAT", PATH_DOS_AUTOEXEC_BAT}}};
	full.host_faults = "disk-full=" + std::to_string(product_bytes + autoexec_mrv + 512);
	full.image_free['C'] = 512 * (product_clusters + clusters(autoexec_mrv) + 1);
	s.push_back(full);
	// A long AUTOEXEC.BAT: its copy fills the disk after two clusters.
	full.name = "disk_fills_up_in_autoexec_mrv";
	full.files = {
		{"C/AUTOEXEC.BAT", std::string(30, 'R') + "\r\n" + std::string(24, 'x') + "\r\n"}};
	for (int i = 0; i < 20; i++)
		full.files["C/AUTOEXEC.BAT"] +=
			"REM a line of the user's own, kept as it stands .......\r\n";
	full.host_faults = "disk-full=" + std::to_string(product_bytes + 1024);
	full.image_free['C'] = 512 * (product_clusters + 2);
	s.push_back(full);

	// The disk fills up inside the one file of an archive: LHA.EXE deletes it again, which
	// leaves the room for the boot files. Three clusters on the image, as many bytes on the PC.
	Scenario archive_full = {
		"disk_fills_up_during_an_archive",
		"AC",
		Keys().without_tests().at(DISK_STAGE, " ").all(),
		{},
		{},
		{{"A/DDISK001.ID", "ANIM.LZH \\ANIMATOR Animator\r\nLAST\r\n"},
		 {"A/ANIM.LZH", lzh_archive({{"ANIM.TXT", std::string(3000, 'a'), ""}})},
		 {"C/AUTOEXEC.BAT", PATH_DOS_AUTOEXEC_BAT}}};
	archive_full.archivers = {"A/LHA.EXE"};
	archive_full.host_faults = "disk-full=" + std::to_string(product_bytes + 1536);
	archive_full.image_free['C'] = 512 * (product_clusters + 3);
	archive_full.failed = "ANIM.LZH";
	s.push_back(archive_full);

	// A target DOS will not write: write-protected on the emulated PC, a CD-ROM drive in DOSBox.
	Scenario locked = {"update_on_a_write_protected_target",
			   "AC",
			   Keys().updating().at(PRODUCT_FILES, "yyy").at(BOOT_FILES, "y").all(),
			   {"A/MORVTEST.EXE"},
			   {},
			   UPDATE_FILES};
	locked.host_faults = "write-protect=C";
	locked.read_only = "C";
	s.push_back(locked);
	return s;
}

void PrintTo(const Scenario &s, std::ostream *os)
{
	*os << s.name;
}

// One run twice: on the emulated PC and in DOSBox, with the same drives and files.
struct Twins {
	std::string host_dir, host_log;
	std::map<std::string, std::string> host_env;
	DosboxDrives dos;
	std::vector<std::string> stand_ins; // files that differ as programs

	Twins(const std::string &dir, const std::string &drives)
	    : host_dir(dir + "/host"), host_log(host_dir + "/L/RECORD.LOG"),
	      dos(dosbox_drives(dir + "/dos", drives))
	{
		host_env["DOS_FPU"] = "80387"; // what DOSBox's x87 is found to be
		// Its own drive L:, as in DOSBox: a program run over the machine writes only on its drives.
		host_env["RECORD_LOG"] = host_log;
		host_env["DOS_DRIVE_L"] = host_dir + "/L";
		fs::create_directories(host_dir + "/L");
		for (char d : drives) {
			fs::create_directories(host_dir + "/" + d);
			host_env[std::string("DOS_DRIVE_") + d] = host_dir + "/" + d;
		}
	}
	void set(const std::string &name, const std::string &value)
	{
		host_env[name] = value;
		dos.env[name] = value;
	}
	void file(const std::string &path, const std::string &content)
	{
		write_file(host_dir + "/" + path, content);
		write_file(dos.dir + "/" + path, content);
	}
	// A program: the host's script, and a DOS program the dos preset built.
	void program(const std::string &path, const std::string &host_script,
		     const std::string &dos_name)
	{
		write_file(host_dir + "/" + path, host_script, true);
		fs::create_directories(fs::path(dos.dir + "/" + path).parent_path());
		fs::copy_file(dos_program(dos_name), dos.dir + "/" + path);
		stand_ins.push_back(path);
	}
	void child(const std::string &path)
	{
		program(path, HOST_RECORD, "RECORD.COM");
	}

	// Every drive holds the same files and directories, and the children got the same tails.
	void expect_same_drives(const DosRun &real) const
	{
		for (char d : dos.drives) {
			auto want = tree(host_dir + "/" + d), got = tree(dos.drive(d));

			for (const std::string &path : stand_ins)
				if (path[0] == d) {
					std::string name = path.substr(2);

					EXPECT_TRUE(got.count(name)) << name;
					want.erase(name);
					got.erase(name);
				}
			EXPECT_EQ(got, want) << "drive " << d;
		}
		EXPECT_EQ(tails(real.records),
			  tails(path_exists(host_log) ? read_file(host_log) : ""));
	}
};

// An archive that could not be unpacked: its notice below the archiver's lines, the end that
// says the installation is incomplete, exit code 1, and the user's AUTOEXEC.BAT as it was.
void expect_incomplete(const std::string &archive, const DosRun &real, const std::string &dos_c,
		       const std::string &autoexec)
{
	const std::string notice = archive +
				   " could not be unpacked. Press any key to continue ...";
	bool shown = false;

	EXPECT_EQ(real.status, 1);
	ASSERT_FALSE(real.snapshots.empty()) << real.dosbox_output;
	for (const Snapshot &shot : real.snapshots)
		for (int row = 3; row < 25; row++)
			shown = shown || shot.row_text(row).rfind(notice, 0) == 0;
	EXPECT_TRUE(shown) << real.screen_log;
	EXPECT_EQ(
		real.snapshots.back().row_text(1).rfind(
			"Morvalon 3D installation incomplete: 1 archive could not be unpacked.", 0),
		0u)
		<< real.snapshots.back().row_text(1);
	EXPECT_EQ(read_file(dos_c + "/AUTOEXEC.BAT"), autoexec);
}

// The AUTOEXEC.BAT a scenario puts on C:.
std::string autoexec_of(const Scenario &sc)
{
	auto at = sc.files.find("C/AUTOEXEC.BAT");
	return at != sc.files.end() ? at->second : DRIVE_FILES.at("C/AUTOEXEC.BAT");
}

class Differential : public testing::TestWithParam<Scenario> {};

// The scenario's drives, files, children and settings on both sides.
void furnish(Twins &twins, const Scenario &sc)
{
	for (const auto &kv : sc.env)
		twins.set(kv.first, kv.second);
	for (const auto &f : sc.files)
		twins.file(f.first, f.second);
	for (const auto &f : DRIVE_FILES)
		if (!sc.files.count(f.first) && sc.drives.find(f.first[0]) != std::string::npos)
			twins.file(f.first, f.second);
	for (const std::string &child : sc.children)
		twins.child(child);
	for (const std::string &archiver : sc.archivers)
		twins.program(archiver, read_file(LHA_BIN), "LHA.EXE");
	twins.dos.console_keys = sc.console;
	if (!sc.host_faults.empty())
		twins.host_env["DOS_FAULTS"] = sc.host_faults;
	twins.dos.image_free = sc.image_free;
	twins.dos.read_only = sc.read_only;
}

// Both backends, the same keys: any difference is a fault of one of them.
TEST_P(Differential, SameScreensFilesAndTails)
{
	NEED_DOSBOX();
	const Scenario &sc = GetParam();
	Twins twins(scratch_for_current_test(), sc.drives);

	furnish(twins, sc);
	RunResult host = run_program(sc.probe ? FPUPROBE_BIN : INSTALL_BIN, twins.host_env, sc.keys,
				     twins.host_dir);
	DosRun real = run_in_dosbox(twins.dos, sc.probe ? "FPUPROBE.COM" : "INSTALL.COM", sc.keys);

	ASSERT_NE(real.status, -1) << real.dosbox_output;
	EXPECT_EQ(real.status, host.status);
	expect_same_screens(real, host);
	twins.expect_same_drives(real);
	if (!sc.failed.empty())
		expect_incomplete(sc.failed, real, twins.dos.drive('C'), autoexec_of(sc));
}

// DOSBox-X as the third machine. The keys are typed at its keyboard, each once the installer
// has logged the screen of its read; key input that runs out needs a file on standard input.
// Where a child's output scrolls the screen, DOSBox-X's BIOS fills the new row with the attribute
// at the cursor, as IBM's BIOS does under a DOS without ANSI.SYS; the emulated PC does what DOS
// with ANSI.SYS (and DOSBox) does. Neither is wrong, so only that fill may differ.
TEST_P(Differential, SameScreensFilesAndTailsInDosboxX)
{
	NEED_DOSBOX_X();
	const Scenario &sc = GetParam();
	if (!sc.image_free.empty() || !sc.read_only.empty())
		GTEST_SKIP()
			<< "a full or read-only disk is set up in DOSBox only (FAT images, CD-ROM drives)";
	Twins twins(scratch_for_current_test(), sc.drives);

	furnish(twins, sc);
	RunResult host = run_program(sc.probe ? FPUPROBE_BIN : INSTALL_BIN, twins.host_env, sc.keys,
				     twins.host_dir);
	DosboxXOptions o;
	o.typed = host.status != 3;
	o.screen_log = !sc.probe;
	DosRun real = run_in_dosbox_x(twins.dos, sc.probe ? "FPUPROBE.COM" : "INSTALL.COM", sc.keys,
				      o);

	ASSERT_NE(real.status, -1) << real.dosbox_output;
	EXPECT_EQ(real.status, host.status);
	expect_same_screens(real, host, BIOS_SCROLL_FILL);
	twins.expect_same_drives(real);
	if (!sc.failed.empty())
		expect_incomplete(sc.failed, real, twins.dos.drive('C'), autoexec_of(sc));
}

INSTANTIATE_TEST_SUITE_P(DosAndHost, Differential, testing::ValuesIn(scenarios()),
			 [](const testing::TestParamInfo<Scenario> &i) { return i.param.name; });

// On a mono adapter (MDA, Hercules: text mode 7 at B000h) the screen log holds the screen as on
// the colour card: the whole default installation, snapshot for snapshot, against the emulated PC.
class MonoAdapter : public testing::TestWithParam<const char *> {};

TEST_P(MonoAdapter, TheScreenLogHoldsTheScreen)
{
	NEED_DOSBOX_X();
	Twins twins(scratch_for_current_test(), "AC");
	Scenario sc = {"mono", "AC", FULL, {"A/MORVTEST.EXE"}, {}, {}};

	furnish(twins, sc);
	RunResult host = run_program(INSTALL_BIN, twins.host_env, sc.keys, twins.host_dir);
	DosboxXOptions o;
	o.machine = GetParam();
	DosRun real = run_in_dosbox_x(twins.dos, "INSTALL.COM", sc.keys, o);

	ASSERT_NE(real.status, -1) << real.dosbox_output;
	EXPECT_EQ(real.status, 0);
	ASSERT_FALSE(real.snapshots.empty());
	EXPECT_NE(real.snapshots[0].row_text(4).find("Morvalon 3D Demonstration Version"),
		  std::string::npos)
		<< real.snapshots[0].row_text(4);
	expect_same_screens(real, host, BIOS_SCROLL_FILL);
}

INSTANTIATE_TEST_SUITE_P(DosboxX, MonoAdapter, testing::Values("hercules", "mda"),
			 [](const testing::TestParamInfo<const char *> &i) {
				 return std::string(i.param);
			 });

// The children PROBE.COM runs, and for its limits (deep) the tree of every length of path.
void furnish_probe(Twins &twins, bool deep)
{
	twins.child("A/MORVTEST.EXE");
	twins.child("A/LHA.EXE");
	twins.child("C/BIN/BOTH.COM");
	twins.program("C/BIN/BOTH.EXE", "#!/bin/sh\nexit 1\n", "FPUPROBE.COM");
	// The deep tree of the probe's limits: level by level a folder of eight letters A..K,
	// and beside it the same letter one to seven times, 99 characters down.
	if (!deep)
		return;
	std::string level;
	for (char letter = 'A'; letter <= 'K'; letter++) {
		for (int n = 1; n <= 7; n++)
			for (const std::string &side : {twins.host_dir, twins.dos.dir})
				fs::create_directories(side + "/C" + level + "/" +
						       std::string((size_t)n, letter));
		level += "/" + std::string(8, letter);
	}
	for (const std::string &side : {twins.host_dir, twins.dos.dir})
		fs::create_directories(side + "/C" + level);
}

// PROBE.COM's answers in its RESULTS.TXT and what it left on the drives, against its host twin's.
void expect_same_answers(const Twins &twins, const RunResult &host, const DosRun &real)
{
	ASSERT_NE(real.status, -1) << real.dosbox_output;
	EXPECT_EQ(real.status, 0);
	EXPECT_EQ(host.status, 0) << host.err;
	EXPECT_EQ(read_file(twins.dos.drive('C') + "/RESULTS.TXT"),
		  read_file(twins.host_dir + "/C/RESULTS.TXT"));
	twins.expect_same_drives(real);
}

// Directories, files and their names, text streams, drives and child programs, call by call.
TEST(DosAndHost, ThePlatformServicesGiveTheSameAnswers)
{
	NEED_DOSBOX();
	Twins twins(scratch_for_current_test(), "AC");

	furnish_probe(twins, true);
	RunResult host = run_program(PLATFORM_PROBE_BIN, twins.host_env, "", twins.host_dir);
	expect_same_answers(twins, host, run_in_dosbox(twins.dos, "PROBE.COM", "", false));
}

TEST(DosAndHost, ThePlatformServicesGiveTheSameAnswersInDosboxX)
{
	NEED_DOSBOX_X();
	Twins twins(scratch_for_current_test(), "AC");

	furnish_probe(twins, false);
	RunResult host = run_program(PLATFORM_PROBE_BIN, twins.host_env, "", twins.host_dir);
	DosboxXOptions o;
	o.screen_log = false;
	expect_same_answers(twins, host, run_in_dosbox_x(twins.dos, "PROBE.COM", "", o));
}

TEST(DosPrograms, FpuprobeFindsDosboxsCoprocessorAndWritesNothing)
{
	NEED_DOSBOX();
	DosboxDrives dos = dosbox_drives(scratch_for_current_test(), "AC");
	write_file(dos.drive('C') + "/AUTOEXEC.BAT", "@ECHO OFF\r\n");
	auto before = tree(dos.drive('C'));

	dos.capture_output = true;
	DosRun r = run_in_dosbox(dos, "FPUPROBE.COM", "");

	EXPECT_EQ(r.status, 1) << r.dosbox_output;
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(tree(dos.drive('C')), before);
	EXPECT_TRUE(tree(dos.drive('A')).empty());
	// Not even the screen log that the installer keeps.
	EXPECT_EQ(r.screen_log, "");
}

TEST(DosPrograms, TheTestProgramGetsTailOneAndTheInstallerStillEndsWithZero)
{
	NEED_DOSBOX();
	DosboxDrives dos = dosbox_drives(scratch_for_current_test(), "AC");
	fs::copy_file(dos_program("RECORD.COM"), dos.drive('A') + "/MORVTEST.EXE");
	for (const auto &f : DRIVE_FILES)
		write_file(dos.dir + "/" + f.first, f.second);

	// Esc behind the keys: the run ends with 0 whatever prompt is still open then.
	DosRun r = run_in_dosbox(dos, "INSTALL.COM", FULL + ESC);

	EXPECT_EQ(r.status, 0) << r.dosbox_output;
	ASSERT_EQ(tails(r.records), std::vector<std::string>{"1"}) << r.records;
	// It ran while the installer waited: its output stands below the wait message on row 22.
	bool shown = false;
	for (const Snapshot &shot : r.snapshots)
		shown = shown ||
			(shot.row_text(22).find("Please wait a moment") != std::string::npos &&
			 shot.row_text(23).find("recorded: 1") == 0);
	EXPECT_TRUE(shown) << r.screen_log;
}

// DOSBox's LOADFIX takes memory first, so that the program's block holds its file and little more.
TEST(DosPrograms, TooSmallAMemoryBlockIsRefusedWithAMessageBeforeAnythingElse)
{
	NEED_DOSBOX();
	DosboxDrives dos = dosbox_drives(scratch_for_current_test(), "C");
	DosRun alone = run_in_dosbox(dos, "RECORD.COM", "", false);
	long free_bytes = -1;

	ASSERT_EQ(sscanf(alone.records.c_str(), "block %ld", &free_bytes), 1)
		<< alone.dosbox_output;
	long file = (long)fs::file_size(dos_program("INSTALL.COM"));
	// Room for the PSP, the file and 1.5 KB or a little more: not for its data and 2.5 KB stack.
	dos.launcher = "loadfix -" + std::to_string((free_bytes - 256 - file - 1536) / 1024);
	dos.capture_output = true;

	DosRun r = run_in_dosbox(dos, "INSTALL.COM", FULL);

	EXPECT_NE(r.output.find("Not enough memory to run this program.\r\n"), std::string::npos)
		<< r.output << r.dosbox_output;
	EXPECT_EQ(r.screen_log, "");
	EXPECT_TRUE(tree(dos.drive('C')).empty());
}

// Too little memory for LHA.EXE: on the emulated PC DOS refuses to load it (error 8); in DOSBox
// LOWMEM.COM holds all memory but a few KB beyond what the installer keeps for itself, so that
// DOS finds no room for LHA.EXE either. What the installer keeps comes from RECORD.COM's block,
// run alone and run by the installer as its archiver.
class TooLittleMemory : public testing::Test {
protected:
	const std::string keys = Keys().without_tests().at(DISK_STAGE, " ").all();
	const std::string manifest = "ANIM.LZH \\ANIMATOR Animator\r\nLAST\r\n";
	const std::string archive = lzh_archive({{"ANIM.TXT", "anim\r\n", ""}});

	// The kilobytes LOWMEM.COM leaves: the installer's own and 4 KB, where LHA.EXE's file
	// alone needs more.
	long leave_kb()
	{
		std::string dir = scratch_for_current_test() + "/calibration";
		DosboxDrives alone = dosbox_drives(dir + "/alone", "C");
		DosRun a = run_in_dosbox(alone, "RECORD.COM", "", false);
		DosboxDrives by = dosbox_drives(dir + "/by", "AC");
		write_file(by.drive('A') + "/DDISK001.ID", manifest);
		write_file(by.drive('C') + "/AUTOEXEC.BAT", AUTOEXEC);
		fs::copy_file(dos_program("RECORD.COM"), by.drive('A') + "/LHA.EXE");
		DosRun b = run_in_dosbox(by, "INSTALL.COM", Keys().without_tests().all(), false);
		long whole = -1, left = -1;

		EXPECT_EQ(sscanf(a.records.c_str(), "block %ld", &whole), 1) << a.dosbox_output;
		EXPECT_EQ(sscanf(b.records.c_str(), "block %ld", &left), 1) << b.dosbox_output;
		EXPECT_GT(fs::file_size(dos_program("LHA.EXE")), 8192u);
		return (whole - left + 1023) / 1024 + 4;
	}

	void furnish(Twins &twins)
	{
		twins.file("A/DDISK001.ID", manifest);
		twins.file("A/ANIM.LZH", archive);
		twins.file("C/AUTOEXEC.BAT", AUTOEXEC);
		twins.program("A/LHA.EXE", read_file(LHA_BIN), "LHA.EXE");
		twins.host_env["DOS_FAULTS"] = "fail=exec:1:on:8";
	}
};

TEST_F(TooLittleMemory, TheArchiveIsToldAndTheInstallationEndsIncomplete)
{
	NEED_DOSBOX();
	long kb = leave_kb();
	Twins twins(scratch_for_current_test() + "/run", "AC");

	furnish(twins);
	twins.dos.launcher = "P:\\LOWMEM.COM " + std::to_string(kb);
	twins.dos.tools = {"LOWMEM.COM"};
	RunResult host = run_program(INSTALL_BIN, twins.host_env, keys, twins.host_dir);
	DosRun real = run_in_dosbox(twins.dos, "INSTALL.COM", keys);

	ASSERT_NE(real.status, -1) << real.dosbox_output;
	EXPECT_EQ(host.status, 1) << host.err;
	expect_same_screens(real, host);
	twins.expect_same_drives(real);
	expect_incomplete("ANIM.LZH", real, twins.dos.drive('C'), AUTOEXEC);
	EXPECT_FALSE(path_exists(twins.dos.drive('C') + "/MRV/ANIMATOR/ANIM.TXT"));
}

TEST_F(TooLittleMemory, TheArchiveIsToldAndTheInstallationEndsIncompleteInDosboxX)
{
	NEED_DOSBOX();
	NEED_DOSBOX_X();
	// DOSBox-X's DOS and DOSBox's give a program the same block: the measure is taken in DOSBox.
	long kb = leave_kb();
	Twins twins(scratch_for_current_test() + "/run", "AC");

	furnish(twins);
	twins.dos.launcher = "P:\\LOWMEM.COM " + std::to_string(kb);
	twins.dos.tools = {"LOWMEM.COM"};
	RunResult host = run_program(INSTALL_BIN, twins.host_env, keys, twins.host_dir);
	DosRun real = run_in_dosbox_x(twins.dos, "INSTALL.COM", keys);

	ASSERT_NE(real.status, -1) << real.dosbox_output;
	EXPECT_EQ(host.status, 1) << host.err;
	expect_same_screens(real, host, BIOS_SCROLL_FILL);
	twins.expect_same_drives(real);
	expect_incomplete("ANIM.LZH", real, twins.dos.drive('C'), AUTOEXEC);
}

// The sample set as the floppy images a vendor ships, with the kit's own LHA.EXE and MORVTEST.EXE.
class FloppyImages : public testing::Test {
protected:
	std::string dir;
	DosboxDrives dos;

	void SetUp() override
	{
		if (!dosbox_missing().empty())
			GTEST_SKIP() << dosbox_missing();
		if (system("command -v mformat >/dev/null 2>&1") != 0)
			GTEST_SKIP()
				<< "mtools is not installed (Debian's package mtools): no floppy images";
		dir = scratch_for_current_test();
		dos = dosbox_drives(dir, "C");
		write_file(dos.drive('C') + "/AUTOEXEC.BAT", AUTOEXEC);
		ASSERT_EQ(system(("\"" MAKE_FLOPPIES "\" \"" SAMPLE_BUILT "\" \"" + dir +
				  "/images\" >/dev/null")
					 .c_str()),
			  0);
		for (const char *image : {"disk1", "disk2", "disk3", "all"})
			ASSERT_EQ(fs::file_size(dir + "/images/" + image + ".img"), 1474560u)
				<< image;
	}
};

TEST_F(FloppyImages, DiskOneUnpacksItsArchivesAndAsksForDiskTwo)
{
	dos.images['A'] = {"images/disk1.img"};
	DosRun r = run_in_dosbox(dos, "INSTALL.COM", Keys().up_to(DISK_STAGE) + "x");

	EXPECT_EQ(r.status, 3) << r.dosbox_output;
	EXPECT_EQ(sample_differences(SAMPLE_SOURCE, dos.drive('C') + "/MRV",
				     {SAMPLE_ARCHIVES[0], SAMPLE_ARCHIVES[1]}),
		  "");
	ASSERT_FALSE(r.snapshots.empty());
	EXPECT_NE(r.snapshots.back().row_text(2).find("Please insert disk #2"), std::string::npos)
		<< r.snapshots.back().row_text(2);
	// The disk's MORVTEST.EXE ran: its report on a screen of its own, above the question.
	const Snapshot *tested = after_system_test(r.snapshots);
	ASSERT_TRUE(tested) << r.screen_log;
	EXPECT_EQ(system_test_screen_problem(*tested), "");
}

TEST_F(FloppyImages, TheWholeSetOnOneImageInstallsEveryArchive)
{
	dos.images['A'] = {"images/all.img"};
	// Yes at the fonts question and at the examples.
	DosRun r = run_in_dosbox(dos, "INSTALL.COM", Keys().at(DISK_STAGE, "yy").all());

	EXPECT_EQ(r.status, 0) << r.dosbox_output;
	EXPECT_EQ(sample_differences(SAMPLE_SOURCE, dos.drive('C') + "/MRV",
				     std::vector<Unpacked>(std::begin(SAMPLE_ARCHIVES),
							   std::end(SAMPLE_ARCHIVES))),
		  "");
	for (const char *ex : {"EX0", "EX5"})
		EXPECT_TRUE(fs::is_directory(dos.drive('C') + "/MRV/" + ex)) << ex;
	EXPECT_TRUE(fs::is_regular_file(dos.drive('C') + "/MORVDEMO.BAT"));
}

// Long destinations and device names for the archiver and the packer: each command in one
// DOSBox session and on the emulated PC, the same exit code and the same drive after them all.
TEST(DosAndHost, LongDestinationsAndDeviceNamesGiveTheSameResults)
{
	NEED_DOSBOX();
	const std::string eight = "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF"
				  "\\GGGGGGGG\\HHHHHHHH";
	struct Case {
		const char *name;
		std::string command; // from C:\, the program on P: in DOSBox
	} cases[] = {
		{"fits", "LHA.EXE X ARC.LZH C:\\SHORT"},
		// 76 characters: the folder is made, the file in it (83) is not.
		{"files_too_deep", "LHA.EXE X ARC.LZH C:" + eight + "\\OUT"},
		// The nine folders of eight letters: 89 characters.
		{"nine_folders", "LHA.EXE X ARC.LZH C:" + eight + "\\IIIIIIII"},
		{"relative_too_deep", "LHA.EXE X ARC.LZH " + eight.substr(1) + "\\REL"},
		{"device_entry", "LHA.EXE X DEV.LZH C:\\DEV"},
		{"con", "LHAPACK.EXE CON K8.TXT"},
		{"nul_in_a_folder", "LHAPACK.EXE C:\\SHORT\\NUL.LZH K8.TXT"},
		{"prn_with_extension", "LHAPACK.EXE PRN.ARC K8.TXT"},
		{"aux_lower_case", "LHAPACK.EXE aux.lzh K8.TXT"},
		{"com1", "LHAPACK.EXE COM1 K8.TXT"},
		{"lpt1", "LHAPACK.EXE LPT1.LZH K8.TXT"},
		{"packs", "LHAPACK.EXE K8 K8.TXT"},
		{"input_too_long", "LHAPACK.EXE LONG C:" + eight + "\\LONGNAME.TXT"},
	};
	const std::string archive = level2(file("K8.TXT", "eight\r\n")) + '\0';
	const std::string devices = level2(file("CON.TXT", "con\r\n")) +
				    level2(file("OK.TXT", "ok\r\n")) + '\0';
	std::string dir = scratch_for_current_test();
	DosboxDrives dos = dosbox_drives(dir + "/dos", "C");
	std::string host = dir + "/host/C";

	for (const std::string &c : {host, dos.drive('C')}) {
		std::string folders = eight;

		std::replace(folders.begin(), folders.end(), '\\', '/');
		fs::create_directories(c + folders);
		write_file(c + "/ARC.LZH", archive);
		write_file(c + "/DEV.LZH", devices);
		write_file(c + "/K8.TXT", "eight\r\n");
		write_file(c + folders + "/LONGNAME.TXT", "long\r\n");
	}
	// Each exit code as the batch can tell it: the highest ERRORLEVEL it reaches.
	static const int levels[] = {1, 2, 3, 4, 5, 255};
	std::string batch;
	for (const Case &c : cases) {
		batch += "P:\\" + c.command + " >NUL\n";
		for (int level : levels)
			batch += "if errorlevel " + std::to_string(level) + " echo " + c.name +
				 " " + std::to_string(level) + " >>L:\\CODES.TXT\n";
	}
	dos.batch = batch;
	dos.tools = {"LHAPACK.EXE"};
	dos.timeout = 120;
	DosRun run = run_in_dosbox(dos, "LHA.EXE", "", false);
	ASSERT_NE(run.status, -1) << run.dosbox_output;

	std::map<std::string, int> dos_codes;
	std::istringstream codes(read_file(dir + "/dos/L/CODES.TXT"));
	for (std::string name, level; codes >> name >> level;)
		dos_codes[name] = std::max(dos_codes[name], std::stoi(level));
	for (const Case &c : cases) {
		std::istringstream words(c.command);
		std::string program, word;
		words >> program;
		std::string cmd = "cd '" + host + "' && DOS_DRIVE_C='" + host + "' '" +
				  (program == "LHA.EXE" ? LHA_BIN : LHAPACK_BIN) + "'";
		while (words >> word)
			cmd += " '" + word + "'";
		cmd += " >/dev/null 2>&1";
		int status = system(cmd.c_str());
		int code = WEXITSTATUS(status);

		// Codes from 5 to 254 are one bucket of the batch's.
		EXPECT_EQ(code >= 5 && code < 255 ? 5 : code, dos_codes[c.name]) << c.name;
	}
	// The cases that refuse must refuse on both: the table would hold nothing otherwise.
	EXPECT_EQ(dos_codes["fits"], 0);
	EXPECT_EQ(dos_codes["con"], 3);
	EXPECT_NE(dos_codes["nine_folders"], 0);
	EXPECT_EQ(tree(host), tree(dos.drive('C')));
}

} // namespace
