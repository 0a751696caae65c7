// The genuine DOS programs in DOSBox: exit codes, what they leave on the drives, the tails
// their children get, and screen logs identical to the emulated PC's, snapshot for snapshot.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

#include "default_run.h"
#include "dosbox.h"
#include "dosbox_x.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

#define NEED_DOSBOX()                                         \
	do {                                                  \
		std::string missing_ = dosbox_missing();      \
		if (!missing_.empty())                        \
			GTEST_SKIP() << missing_;             \
	} while (0)

#define NEED_DOSBOX_X()                                       \
	do {                                                  \
		std::string missing_ = dosbox_x_missing();    \
		if (!missing_.empty())                        \
			GTEST_SKIP() << missing_;             \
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

const std::string ESC = "\x1b";

const std::string FULL = keys_up_to("");
const std::string TO_C = keys_up_to("path_entry"), PATH = keys_between("path_entry", "source_drive");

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
};

const std::string TAB_WRAP_AND_SCROLL =
	"tab\there " + std::string(70, '-') + " wrapped " + std::string(70, '=') + ".";
const std::string AUTOEXEC = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\WINDOWS\r\n";
const std::string F1 = std::string("\0\x3b", 2), UP = std::string("\0\x48", 2);

// The scenarios beside Esc at each prompt; a row more for each stage that lands.
const std::string MANIFEST =
	"ANIM.LZH \\ANIMATOR Animator\r\n"
	"GENERIC Install the fonts ? ~FONTS.LZH \\FONTS Fonts\r\n"
	"LARGE-EXAMPLES\r\n"
	"EX0.LZH \\EX0 Example\r\n"
	"LAST\r\n";

// Every run finds a one-disk set on A: and an AUTOEXEC.BAT on C:, unless a row brings its own.
const std::map<std::string, std::string> MACHINE_FILES = {
	{"A/DDISK001.ID", "LAST\r\n"}, {"C/AUTOEXEC.BAT", AUTOEXEC},
};

// A file in each directory of the installation, so that all twelve exist.
std::map<std::string, std::string> update_files()
{
	std::map<std::string, std::string> files;

	for (const char *sub : {"", "/MODELER", "/ANIMATOR", "/RENDER", "/EFFECTS", "/TOOLS", "/GIF",
				"/DXF", "/GIF/TEXTURES", "/FONTS", "/OBJECTS", "/FLICS"})
		files[std::string("C/MRV") + sub + "/KEEP.TXT"] = "kept\r\n";
	return files;
}
const std::map<std::string, std::string> UPDATE_FILES = update_files();

const Scenario scenario_rows[] = {
	// name, drives, keys, children, environment, files[, console]
	// The archiver gets its tails, the gates their answers, the examples their directories.
	{"disk_with_archives_and_gates", "AC",
	 keys_up_to("settings_note") + "yy" + keys_between("settings_note", ""),
	 {"A/MORVTEST.EXE", "A/LHA.EXE"}, {}, {{"A/DDISK001.ID", MANIFEST}}},
	{"no_at_the_generic_gate", "AC",
	 keys_up_to("settings_note") + "n" + keys_between("settings_note", ""),
	 {"A/MORVTEST.EXE", "A/LHA.EXE"}, {}, {{"A/DDISK001.ID", MANIFEST}}},
	// Every directory there already: twelve update questions on row 21.
	{"update_installation", "AC",
	 keys_up_to("settings_note") + std::string(12, 'y') + keys_between("settings_note", ""),
	 {"A/MORVTEST.EXE"}, {}, UPDATE_FILES},
	// A path typed over the default, with a Backspace, then the whole installation there.
	{"typed_path", "AC",
	 keys_up_to("path_entry") + "MORV3DX\x08" "\r" "y" + keys_between("source_drive", ""),
	 {"A/MORVTEST.EXE"}, {}, {}},
	// Backspace first takes the backslash away: refused, a key, the default again; no discards it.
	{"path_refused_then_discarded", "AC",
	 keys_up_to("path_entry") + "\x08" "\r" "y" "x" "ART\r" "n" "\r" "y" + ESC, {}, {}, {}},
	{"insert_disk_prompt", "AC", keys_up_to("settings_note") + "xx",
	 {"A/MORVTEST.EXE"}, {}, {{"A/DDISK001.ID", "END\r\n"}}},
	{"full_default_installation", "AC", FULL, {"A/MORVTEST.EXE"}, {}, {{"C/AUTOEXEC.BAT", AUTOEXEC}}},
	{"without_the_tests", "AC", TO_C + PATH + "ay" "n" "yyyy", {}, {}, {}},
	{"test_program_missing", "AC", FULL, {}, {}, {}},
	{"test_program_fails", "AC", FULL, {"A/MORVTEST.EXE"}, {{"RECORD_EXIT", "7"}}, {}},
	// The child's output through the console: a tab, the wrap at column 80, the scroll.
	{"child_output_tab_wrap_and_scroll", "AC", FULL, {"A/MORVTEST.EXE"},
	 {{"RECORD_SAY", TAB_WRAP_AND_SCROLL}}, {}},
	{"no_at_the_tests_continue", "AC", TO_C + PATH + "ay" "y" "n", {"A/MORVTEST.EXE"}, {}, {}},
	{"to_drive_d_with_the_note", "ACD", " dy" + PATH + "ay" "n" "yyyy" "ny", {}, {}, {}},
	{"unmapped_source_drive", "C", TO_C + PATH + "qy" "y" "yyyyy", {"C/MORVTEST.EXE"}, {}, {}},
	{"extended_and_ignored_keys", "AC",
	 F1 + "7" + UP + "c\r" "ncy" + PATH + "a" "xy" "n" "nny" + ESC, {}, {}, {}},
	// 08h at the console hands out what a file on standard input does.
	{"console_full_installation", "AC", FULL + ESC, {"A/MORVTEST.EXE"}, {}, {}, true},
	{"console_extended_and_ignored_keys", "AC", F1 + "7" + UP + "c\r" "ncy" + PATH + ESC,
	 {}, {}, {}, true},
	{"key_input_ends_at_the_banner", "AC", "", {}, {}, {}},
	{"key_input_ends_at_the_plan", "AC", TO_C + PATH + "ay" "n" "y", {}, {}, {}},
};

std::vector<Scenario> scenarios()
{
	std::vector<Scenario> s;

	for (const auto &p : default_run)
		if (!p.keys.empty())
			s.push_back({std::string("esc_at_") + p.prompt, "AC",
				     keys_up_to(p.prompt) + ESC, {"A/MORVTEST.EXE"}, {}, {}});
	s.insert(s.end(), std::begin(scenario_rows), std::end(scenario_rows));
	return s;
}

void PrintTo(const Scenario &s, std::ostream *os)
{
	*os << s.name;
}

// One machine twice: on the emulated PC and in DOSBox, with the same drives and files.
struct Twins {
	std::string host_dir, host_log;
	std::map<std::string, std::string> host_env;
	DosMachine dos;
	std::vector<std::string> stand_ins;	// files that differ as programs

	Twins(const std::string &dir, const std::string &drives)
		: host_dir(dir + "/host"), host_log(host_dir + "/RECORD.LOG"),
		  dos(dos_machine(dir + "/dos", drives))
	{
		host_env["DOS_FPU"] = "80387";	// what DOSBox's x87 is found to be
		host_env["RECORD_LOG"] = host_log;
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
	void child(const std::string &path) { program(path, HOST_RECORD, "RECORD.COM"); }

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

class Differential : public testing::TestWithParam<Scenario> {};

// The scenario's drives, files, children and settings on both machines.
void furnish(Twins &pc, const Scenario &sc)
{
	for (const auto &kv : sc.env)
		pc.set(kv.first, kv.second);
	for (const auto &f : sc.files)
		pc.file(f.first, f.second);
	for (const auto &f : MACHINE_FILES)
		if (!sc.files.count(f.first) && sc.drives.find(f.first[0]) != std::string::npos)
			pc.file(f.first, f.second);
	for (const std::string &child : sc.children)
		pc.child(child);
	pc.dos.console_keys = sc.console;
}

// Both backends, the same keys: any difference is a fault of one of them.
TEST_P(Differential, SameScreensFilesAndTails)
{
	NEED_DOSBOX();
	const Scenario &sc = GetParam();
	Twins pc(scratch_for_current_test(), sc.drives);

	furnish(pc, sc);
	RunResult host = run_program(INSTALL_BIN, pc.host_env, sc.keys, pc.host_dir);
	DosRun real = run_in_dosbox(pc.dos, "INSTALL.COM", sc.keys);

	ASSERT_NE(real.status, -1) << real.dosbox_output;
	EXPECT_EQ(real.status, host.status);
	expect_same_screens(real, host);
	pc.expect_same_drives(real);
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
	Twins pc(scratch_for_current_test(), sc.drives);

	furnish(pc, sc);
	RunResult host = run_program(INSTALL_BIN, pc.host_env, sc.keys, pc.host_dir);
	DosboxXOptions o;
	o.typed = host.status != 3;
	DosRun real = run_in_dosbox_x(pc.dos, "INSTALL.COM", sc.keys, o);

	ASSERT_NE(real.status, -1) << real.dosbox_output;
	EXPECT_EQ(real.status, host.status);
	expect_same_screens(real, host, BIOS_SCROLL_FILL);
	pc.expect_same_drives(real);
}

INSTANTIATE_TEST_SUITE_P(DosAndHost, Differential, testing::ValuesIn(scenarios()),
			 [](const testing::TestParamInfo<Scenario> &i) { return i.param.name; });

// The children PROBE.COM runs.
void furnish_probe(Twins &pc)
{
	pc.child("A/MORVTEST.EXE");
	pc.child("A/LHA.EXE");
	pc.child("C/BIN/BOTH.COM");
	pc.program("C/BIN/BOTH.EXE", "#!/bin/sh\nexit 1\n", "FPUPROBE.COM");
}

// Directories, files and their names, text streams, drives and child programs, call by call.
TEST(DosAndHost, ThePlatformServicesGiveTheSameAnswers)
{
	NEED_DOSBOX();
	Twins pc(scratch_for_current_test(), "AC");

	furnish_probe(pc);
	RunResult host = run_program(PROBE_BIN, pc.host_env, "", pc.host_dir);
	DosRun real = run_in_dosbox(pc.dos, "PROBE.COM", "", false);

	ASSERT_NE(real.status, -1) << real.dosbox_output;
	EXPECT_EQ(real.status, 0);
	EXPECT_EQ(host.status, 0) << host.err;
	EXPECT_EQ(read_file(pc.dos.drive('C') + "/RESULTS.TXT"),
		  read_file(pc.host_dir + "/C/RESULTS.TXT"));
	pc.expect_same_drives(real);
}

TEST(DosAndHost, ThePlatformServicesGiveTheSameAnswersInDosboxX)
{
	NEED_DOSBOX_X();
	Twins pc(scratch_for_current_test(), "AC");

	furnish_probe(pc);
	RunResult host = run_program(PROBE_BIN, pc.host_env, "", pc.host_dir);
	DosboxXOptions o;
	o.screen_log = false;
	DosRun real = run_in_dosbox_x(pc.dos, "PROBE.COM", "", o);

	ASSERT_NE(real.status, -1) << real.dosbox_output;
	EXPECT_EQ(real.status, 0);
	EXPECT_EQ(host.status, 0) << host.err;
	EXPECT_EQ(read_file(pc.dos.drive('C') + "/RESULTS.TXT"),
		  read_file(pc.host_dir + "/C/RESULTS.TXT"));
	pc.expect_same_drives(real);
}

TEST(DosPrograms, FpuprobeFindsDosboxsCoprocessorAndWritesNothing)
{
	NEED_DOSBOX();
	DosMachine m = dos_machine(scratch_for_current_test(), "AC");
	write_file(m.drive('C') + "/AUTOEXEC.BAT", "@ECHO OFF\r\n");
	auto before = tree(m.drive('C'));

	m.capture_output = true;
	DosRun r = run_in_dosbox(m, "FPUPROBE.COM", "");

	EXPECT_EQ(r.status, 1) << r.dosbox_output;
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(tree(m.drive('C')), before);
	EXPECT_TRUE(tree(m.drive('A')).empty());
	// Not even the screen log that the installer keeps.
	EXPECT_EQ(r.screen_log, "");
}

TEST(DosPrograms, TheTestProgramGetsTailOneAndTheInstallerStillEndsWithZero)
{
	NEED_DOSBOX();
	DosMachine m = dos_machine(scratch_for_current_test(), "AC");
	fs::copy_file(dos_program("RECORD.COM"), m.drive('A') + "/MORVTEST.EXE");
	for (const auto &f : MACHINE_FILES)
		write_file(m.dir + "/" + f.first, f.second);

	// Esc behind the keys: the run ends with 0 whatever prompt is still open then.
	DosRun r = run_in_dosbox(m, "INSTALL.COM", FULL + ESC);

	EXPECT_EQ(r.status, 0) << r.dosbox_output;
	ASSERT_EQ(tails(r.records), std::vector<std::string>{"1"}) << r.records;
	// It ran while the installer waited: its output stands below the wait message on row 22.
	bool shown = false;
	for (const Snapshot &shot : r.snapshots)
		shown = shown || (shot.row_text(22).find("Please wait a moment") != std::string::npos &&
				  shot.row_text(23).find("recorded: 1") == 0);
	EXPECT_TRUE(shown) << r.screen_log;
}

// DOSBox's LOADFIX takes memory first, so that the program's block holds its file and little more.
TEST(DosPrograms, TooSmallAMemoryBlockIsRefusedWithAMessageBeforeAnythingElse)
{
	NEED_DOSBOX();
	DosMachine m = dos_machine(scratch_for_current_test(), "C");
	DosRun alone = run_in_dosbox(m, "RECORD.COM", "", false);
	long free_bytes = -1;

	ASSERT_EQ(sscanf(alone.records.c_str(), "block %ld", &free_bytes), 1) << alone.dosbox_output;
	long file = (long)fs::file_size(dos_program("INSTALL.COM"));
	// Room for the PSP, the file and 1.5 KB or a little more: not for its data and 2.5 KB stack.
	m.launcher = "loadfix -" + std::to_string((free_bytes - 256 - file - 1536) / 1024);
	m.capture_output = true;

	DosRun r = run_in_dosbox(m, "INSTALL.COM", " cyay");

	EXPECT_NE(r.output.find("Not enough memory to run this program.\r\n"), std::string::npos)
		<< r.output << r.dosbox_output;
	EXPECT_EQ(r.screen_log, "");
	EXPECT_TRUE(tree(m.drive('C')).empty());
}

// The sample set as the floppy images a vendor ships, RECORD.COM as their LHA.EXE.
class FloppyImages : public testing::Test {
protected:
	std::string dir;
	DosMachine m;

	void SetUp() override
	{
		if (!dosbox_missing().empty())
			GTEST_SKIP() << dosbox_missing();
		if (system("command -v mformat >/dev/null 2>&1") != 0)
			GTEST_SKIP() << "mtools is not installed (Debian's package mtools): no floppy images";
		dir = scratch_for_current_test();
		m = dos_machine(dir, "C");
		write_file(m.drive('C') + "/AUTOEXEC.BAT", AUTOEXEC);
		ASSERT_EQ(system(("\"" MAKE_FLOPPIES "\" \"" SAMPLE_SET "\" \"" +
				  dos_program("RECORD.COM") + "\" \"" + dir + "/images\" >/dev/null").c_str()),
			  0);
		for (const char *image : {"disk1", "disk2", "disk3", "all"})
			ASSERT_EQ(fs::file_size(dir + "/images/" + image + ".img"), 1474560u) << image;
	}
};

const std::vector<std::string> DISK_1_TAILS = {"1", "X ANIMATOR.LZH C:\\MRV\\ANIMATOR",
					       "X TOOLS.LZH C:\\MRV\\TOOLS"};

TEST_F(FloppyImages, DiskOneUnpacksItsArchivesAndAsksForDiskTwo)
{
	m.images['A'] = {"images/disk1.img"};
	DosRun r = run_in_dosbox(m, "INSTALL.COM", keys_up_to("settings_note") + "x");

	EXPECT_EQ(r.status, 3) << r.dosbox_output;
	EXPECT_EQ(tails(r.records), DISK_1_TAILS) << r.records;
	ASSERT_FALSE(r.snapshots.empty());
	EXPECT_NE(r.snapshots.back().row_text(2).find("Please insert disk #2"), std::string::npos)
		<< r.snapshots.back().row_text(2);
}

TEST_F(FloppyImages, TheWholeSetOnOneImageInstallsWithoutAPrompt)
{
	m.images['A'] = {"images/all.img"};
	// Yes at the fonts question and at the examples.
	DosRun r = run_in_dosbox(m, "INSTALL.COM",
		keys_up_to("settings_note") + "yy" + keys_between("settings_note", ""));

	EXPECT_EQ(r.status, 0) << r.dosbox_output;
	std::vector<std::string> want = DISK_1_TAILS;
	for (const char *t : {"X RENDER.LZH C:\\MRV\\RENDER", "X FONTS.LZH C:\\MRV\\FONTS",
			      "X TEXTURES.LZH C:\\MRV\\GIF\\TEXTURES", "X OBJECTS.LZH C:\\MRV\\OBJECTS",
			      "X EX0.LZH C:\\MRV\\EX0", "X EX1.LZH C:\\MRV\\EX1"})
		want.push_back(t);
	EXPECT_EQ(tails(r.records), want) << r.records;
	for (const char *ex : {"EX0", "EX5"})
		EXPECT_TRUE(fs::is_directory(m.drive('C') + "/MRV/" + ex)) << ex;
	EXPECT_TRUE(fs::is_regular_file(m.drive('C') + "/MORVDEMO.BAT"));
}

} // namespace
