// Faults around the installer: children that die or flood the screen, disks that refuse or fill up, the power failing.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "harness.h"
#include "keys.h"
#include "lzh_archive.h"
#include "product_files.h"

namespace {

std::map<std::string, std::string> pc_with(const std::string &dir, const std::string &drives)
{
	std::map<std::string, std::string> env = {{"DOS_FPU", "80387"}};

	for (char d : drives) {
		std::filesystem::create_directories(dir + "/" + d);
		env[std::string("DOS_DRIVE_") + d] = dir + "/" + d;
	}
	// Found at once, so the disk stage and the boot files ask nothing.
	write_file(dir + "/C/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
	write_file(dir + "/A/DDISK001.ID", "LAST\r\n");
	return env;
}

// The first snapshot that shows the question after the tests.
const Snapshot *after_tests(const RunResult &r)
{
	for (const Snapshot &s : r.snapshots)
		if (s.row_text(20).find("Continue with the installation ? [y/n]") !=
		    std::string::npos)
			return &s;
	return nullptr;
}

TEST(ChildFaults, ATestProgramKilledByASignalCountsAsTestsNotPerformed)
{
	std::string dir = scratch_for_current_test();
	auto env = pc_with(dir, "AC");
	write_file(dir + "/A/MORVTEST.EXE", "#!/bin/sh\necho dying\nkill -9 $$\n", true);
	RunResult r = run_program(INSTALL_BIN, env, Keys().up_to(CONTINUE_AFTER_TESTS) + ESC, dir);

	EXPECT_EQ(r.status, 0) << r.err;
	const Snapshot *s = after_tests(r);
	ASSERT_TRUE(s);
	EXPECT_NE(s->row_text(11).find("The tests could not be performed"), std::string::npos);
}

TEST(ChildFaults, ATestProgramThatPrints100KBScrollsAndTheInstallationGoesOn)
{
	std::string dir = scratch_for_current_test();
	auto env = pc_with(dir, "AC");
	write_file(dir + "/A/MORVTEST.EXE",
		   "#!/bin/sh\ni=0\nwhile [ $i -lt 1800 ]; do\n"
		   "  echo \"line $i of a test program that will not stop talking..\"\n"
		   "  i=$((i+1))\ndone\nexit 0\n",
		   true);
	RunResult r = run_program(INSTALL_BIN, env, Keys().all(), dir);

	EXPECT_EQ(r.status, 0) << r.err;
	const Snapshot *s = after_tests(r);
	ASSERT_TRUE(s);
	// Its last lines stand above the question, which is written over them.
	EXPECT_NE(s->row_text(23).find("line 1799 of a test program"), std::string::npos)
		<< s->row_text(23);
	EXPECT_EQ(r.last().header, "exit 0");
}

} // namespace

namespace {

// These runs are about the files: no system test before them.
const Keys NO_TESTS = Keys().without_tests();
const std::string AUTOEXEC_BAT = PATH_DOS_AUTOEXEC_BAT;

const char *const CONFIG_FAILED = "Configuration file could not be installed.";
const char *const SHADERS_FAILED = "SHADERS preview could not be installed.";
const char *const AUTOEXEC_FAILED = "AUTOEXEC.MRV could not be created.";
const char *const MORVDEMO_FAILED = "MORVDEMO.BAT could not be created.";

// The failure messages, in the order their screens came.
std::vector<std::string> failures_shown(const RunResult &r)
{
	std::vector<std::string> shown;
	std::string last;

	for (const Snapshot &s : r.snapshots) {
		std::string row4 = s.row_text(4);
		size_t a = row4.find_first_not_of(' '), b = row4.find_last_not_of(' ');
		std::string text = a == std::string::npos ? "" : row4.substr(a, b - a + 1);

		for (const char *m :
		     {CONFIG_FAILED, SHADERS_FAILED, AUTOEXEC_FAILED, MORVDEMO_FAILED})
			if (text == m && s.row_text(20).find("Ready to continue ? [y] ? ") !=
						 std::string::npos) {
				shown.push_back(m);
				break;
			}
	}
	return shown;
}

const char *const NOTICE_TAIL = " could not be unpacked. Press any key to continue ...";
const char *const INCOMPLETE_ONE =
	"Morvalon 3D installation incomplete: 1 archive could not be unpacked.";

// The archives whose notice a screen showed, in order, each once: the screen log has a
// snapshot at the key read that waits below the archiver's lines.
std::vector<std::string> notices_shown(const RunResult &r)
{
	std::vector<std::string> shown;

	for (const Snapshot &s : r.snapshots) {
		if (s.header.rfind("screen", 0) != 0)
			continue;
		for (int row = 3; row < 25; row++) {
			std::string text = s.row_text(row);
			size_t at = text.find(NOTICE_TAIL);

			if (at != std::string::npos && at > 0 && text.find(' ') == at &&
			    (row == 24 ||
			     s.row_text(row + 1).find_first_not_of(' ') == std::string::npos)) {
				shown.push_back(text.substr(0, at));
				break;
			}
		}
	}
	return shown;
}

// The disk of the fault runs: one archive, unpacked by the set's LHA.EXE over the machine.
const std::string ANIM_TXT(1000, 'a');

void put_archive_disk(const std::string &dir)
{
	write_file(dir + "/A/DDISK001.ID", "ANIM.LZH \\ANIMATOR Animator\r\nLAST\r\n");
	write_file(dir + "/A/ANIM.LZH", lzh_archive({{"ANIM.TXT", ANIM_TXT, ""}}));
	std::filesystem::copy_file(LHA_EXE, dir + "/A/LHA.EXE");
}

std::map<std::string, std::string> pc_for_files(const std::string &dir, const std::string &faults)
{
	auto env = pc_with(dir, "AC");
	write_file(dir + "/C/AUTOEXEC.BAT", AUTOEXEC_BAT);
	put_archive_disk(dir);
	env["DOS_FAULTS"] = faults;
	return env;
}

TEST(DiskFaults, AWriteProtectedTargetStopsAtTheFirstSubdirectory)
{
	std::string dir = scratch_for_current_test();
	auto env = pc_for_files(dir, "write-protect=C");
	// A key at Path not found, which ends it.
	RunResult r = run_program(INSTALL_BIN, env, NO_TESTS.up_to(TREE) + "x", dir);

	// \MRV is refused in silence, so \MRV\MODELER finds no path to it.
	EXPECT_EQ(r.status, 0) << r.err;
	ASSERT_GE(r.snapshots.size(), 2u);
	EXPECT_EQ(r.snapshots[r.snapshots.size() - 2].row_text(22).rfind(
			  "Path not found.... press a key", 0),
		  0u);
	EXPECT_EQ(r.last().row_text(1).rfind("Morvalon 3D INSTALL aborted.", 0), 0u);
	EXPECT_EQ(host_tree(dir + "/C"),
		  (std::map<std::string, std::string>{{"AUTOEXEC.BAT", AUTOEXEC_BAT}}));
}

// The archiver the installer runs is refused as the installer is: nothing lands on C:.
TEST(DiskFaults, AnUpdateOnAWriteProtectedTargetShowsEveryFailureScreen)
{
	std::string dir = scratch_for_current_test();
	auto env = pc_for_files(dir, "write-protect=C");
	for (const char *sub : INSTALLATION_TREE)
		std::filesystem::create_directories(dir + "/C/MRV" + host_path(sub));
	auto before = host_tree(dir + "/C");
	// A yes at each update question and at each failure screen, a key at the archive's notice.
	Keys keys = Keys(NO_TESTS)
			    .updating()
			    .at(PRODUCT_FILES, "yyy")
			    .at(DISK_STAGE, " ")
			    .at(BOOT_FILES, "y");
	RunResult r = run_program(INSTALL_BIN, env, keys.all(), dir);

	EXPECT_EQ(r.status, 1) << r.err;
	EXPECT_EQ(failures_shown(r), (std::vector<std::string>{CONFIG_FAILED, SHADERS_FAILED,
							       SHADERS_FAILED, AUTOEXEC_FAILED}));
	EXPECT_EQ(notices_shown(r), std::vector<std::string>{"ANIM.LZH"});
	EXPECT_EQ(host_tree(dir + "/C"), before);
	EXPECT_EQ(r.last().row_text(1).rfind(INCOMPLETE_ONE, 0), 0u);
}

// The archiver gets what room is left, and what it takes is gone for the installer too.
TEST(DiskFaults, TheDiskRoomIsSharedWithTheArchiver)
{
	const size_t products = expected_config("\\MRV").size() +
				expected_shaderc("C:\\MRV").size() +
				expected_shaders("C:\\MRV").size();
	const struct {
		size_t room;
		bool unpacked; // ANIM.TXT whole; else the archiver met the full disk
		std::vector<std::string> failures;
	} cases[] = {
		{products + ANIM_TXT.size() + expected_autoexec_mrv_path_dos().size(),
		 true,
		 {MORVDEMO_FAILED}},
		{products + 50, false, {AUTOEXEC_FAILED}},
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.room);
		std::string dir = scratch_for_current_test();
		auto env = pc_for_files(dir, "disk-full=" + std::to_string(c.room));
		// A yes at the one failure screen, the boot files', and a key at a notice.
		RunResult r = run_program(INSTALL_BIN, env,
					  Keys(NO_TESTS)
						  .at(DISK_STAGE, c.unpacked ? "" : " ")
						  .at(BOOT_FILES, "y")
						  .all(),
					  dir);

		EXPECT_EQ(r.status, c.unpacked ? 0 : 1) << r.err;
		EXPECT_EQ(notices_shown(r).size(), c.unpacked ? 0u : 1u);
		EXPECT_EQ(read_file(dir + "/C/MRV/ANIMATOR/ANIM.TXT") == ANIM_TXT, c.unpacked);
		EXPECT_EQ(read_file(dir + "/C/MRV/CONFIG2.MRV"), expected_config("\\MRV"));
		EXPECT_EQ(failures_shown(r), c.failures);
	}
}

// An archive that cannot be unpacked: the notice below the archiver's lines, the end that says
// the installation is incomplete, exit code 1, and the user's AUTOEXEC.BAT as it was.
struct ArchiveFault {
	const char *name;
	std::string faults; // DOS_FAULTS; "disk-full" takes the room below
	// Changes to the one-archive disk of pc_for_files; dir is the scratch folder.
	std::function<void(const std::string &dir, std::map<std::string, std::string> &env)> setup;
	std::string stage_keys; // the disk stage's keys
	const char *failed;	// the archive whose notice comes
};

const ArchiveFault archive_faults[] = {
	// DOS finds too little memory to load LHA.EXE.
	{"too_little_memory_for_the_archiver", "fail=exec:1:on:8", nullptr, " ", "ANIM.LZH"},
	// Room for the product files and the boot files, not for ANIM.TXT besides.
	{"the_target_fills_up_during_an_archive", "disk-full", nullptr, " ", "ANIM.LZH"},
	// Disk 1 unpacks with its LHA.EXE; disk 2 has none in its root.
	{"the_archiver_missing_from_disk_2", "",
	 [](const std::string &dir, std::map<std::string, std::string> &env) {
		 write_file(dir + "/A/DDISK001.ID", "ANIM.LZH \\ANIMATOR Animator\r\nEND\r\n");
		 write_file(dir + "/disk2/DDISK002.ID", "FONTS.LZH \\FONTS Fonts\r\nLAST\r\n");
		 write_file(dir + "/disk2/FONTS.LZH", lzh_archive({{"FONT.TXT", "font\r\n", ""}}));
		 env["DOS_DRIVE_A"] = dir + "/A:" + dir + "/disk2";
	 },
	 DISK_CHANGE + "  ", "FONTS.LZH"},
};

void PrintTo(const ArchiveFault &c, std::ostream *os)
{
	*os << c.name;
}

class ArchiveFaults : public testing::TestWithParam<ArchiveFault> {};

TEST_P(ArchiveFaults, TheNoticeTheIncompleteEndAndExitOne)
{
	const ArchiveFault &c = GetParam();
	std::string dir = scratch_for_current_test();
	const size_t room = expected_config("\\MRV").size() + expected_shaderc("C:\\MRV").size() +
			    expected_shaders("C:\\MRV").size() +
			    expected_autoexec_mrv_path_dos().size() +
			    crlf_lines(MORVDEMO_C_MRV).size() + 50;
	ASSERT_LT(room, expected_config("\\MRV").size() + expected_shaderc("C:\\MRV").size() +
				expected_shaders("C:\\MRV").size() + ANIM_TXT.size());
	auto env = pc_for_files(dir, c.faults == "disk-full" ? c.faults + "=" + std::to_string(room)
							     : c.faults);
	if (c.faults.empty())
		env.erase("DOS_FAULTS");
	if (c.setup)
		c.setup(dir, env);
	RunResult r = run_program(INSTALL_BIN, env,
				  Keys(NO_TESTS).at(DISK_STAGE, c.stage_keys).all(), dir);

	EXPECT_EQ(r.status, 1) << r.err;
	ASSERT_FALSE(r.snapshots.empty());
	EXPECT_EQ(notices_shown(r), std::vector<std::string>{c.failed});
	EXPECT_EQ(r.last().row_text(1).rfind(INCOMPLETE_ONE, 0), 0u) << r.last().row_text(1);
	EXPECT_EQ(r.last().row_text(2).rfind("Type 'MORVDEMO'", 0), 0u) << r.last().row_text(2);
	EXPECT_EQ(read_file(dir + "/C/AUTOEXEC.BAT"), AUTOEXEC_BAT);
	EXPECT_TRUE(failures_shown(r).empty());
	EXPECT_EQ(read_file(dir + "/C/AUTOEXEC.MRV"), expected_autoexec_mrv_path_dos());
}

INSTANTIATE_TEST_SUITE_P(Unpacking, ArchiveFaults, testing::ValuesIn(archive_faults), CaseName());

// The files the installer writes, as they stand whole, and the failure screen of each.
struct Generated {
	const char *path; // below C:'s folder
	std::string whole;
	const char *failure;
};

std::vector<Generated> generated_files()
{
	return {
		{"MRV/CONFIG2.MRV", expected_config("\\MRV"), CONFIG_FAILED},
		{"MRV/RENDER/SHADERC.SCR", expected_shaderc("C:\\MRV"), SHADERS_FAILED},
		{"MRV/RENDER/SHADERS.SCR", expected_shaders("C:\\MRV"), SHADERS_FAILED},
		{"AUTOEXEC.MRV", expected_autoexec_mrv_path_dos(), AUTOEXEC_FAILED},
		{"MORVDEMO.BAT", crlf_lines(MORVDEMO_C_MRV), MORVDEMO_FAILED},
	};
}

// A kind of call, how it fails (a DOS error code, or "full" for a write that comes up short),
// once or from then on.
struct Countdown {
	const char *name;
	const char *kind;
	const char *error;
	const char *mode;
};

// clang-format off
const Countdown countdowns[] = {
	{"create denied once", "create", "5", "once"}, {"create denied from then on", "create", "5", "on"},
	{"open denied once", "open", "5", "once"}, {"open denied from then on", "open", "5", "on"},
	{"read fails once", "read", "31", "once"}, {"read fails from then on", "read", "31", "on"},
	{"write fails once", "write", "31", "once"}, {"write fails from then on", "write", "31", "on"},
	{"disk full at one write", "write", "full", "once"}, {"disk full from a write on", "write", "full", "on"},
	{"close fails once", "close", "31", "once"}, {"close fails from then on", "close", "31", "on"},
	{"make_dir denied once", "make-dir", "5", "once"}, {"make_dir denied from then on", "make-dir", "5", "on"},
	{"change_dir fails once", "change-dir", "3", "once"}, {"change_dir fails from then on", "change-dir", "3", "on"},
	{"exec without memory once", "exec", "8", "once"}, {"exec without memory from then on", "exec", "8", "on"},
	{"seek fails", "seek", "31", "on"}, {"set_time fails", "set-time", "31", "on"},
	{"delete denied", "delete", "5", "on"},
};
// clang-format on

void PrintTo(const Countdown &c, std::ostream *os)
{
	*os << c.name;
}

class FaultLoop : public testing::TestWithParam<Countdown> {};

// The default installation with the Nth call of the kind failing, for N = 1, 2, ... until the
// run no longer reaches it; after every run the installer has kept its word.
TEST_P(FaultLoop, EveryRunEndsOnItsOwnScreenAndLosesNothing)
{
	const Countdown &c = GetParam();
	// The default installation, then a yes for each failure screen that comes.
	const std::string keys = Keys().all() + std::string(8, 'y');
	unsigned n;

	for (n = 1; n < 1000; n++) {
		SCOPED_TRACE("call " + std::to_string(n));
		std::string dir = scratch_for_current_test();
		std::string fault = std::string("fail=") + c.kind + ":" + std::to_string(n) + ":" +
				    c.mode + ":" + c.error;
		auto env = pc_for_files(dir, fault);
		write_file(dir + "/A/MORVTEST.EXE", "#!/bin/sh\necho tested\n", true);
		auto outside = host_tree(dir, {"C", "A", "keys.bin", "stderr.txt", "screen.log"});
		RunResult r = run_program(INSTALL_BIN, env, keys, dir);

		if (r.err.find("never came") != std::string::npos)
			break;
		ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 3)
			<< fault << ": " << r.status << " " << r.err;
		ASSERT_FALSE(r.snapshots.empty()) << fault;
		std::string closing = r.last().row_text(1);
		if (r.status == 3) {
			EXPECT_NE(r.err.find("key input ended"), std::string::npos) << fault;
		} else if (r.status == 1) {
			// The archive failed, said so below its lines, and the end says so too.
			EXPECT_EQ(notices_shown(r), std::vector<std::string>{"ANIM.LZH"}) << fault;
			EXPECT_EQ(closing.rfind(INCOMPLETE_ONE, 0), 0u) << fault << ": " << closing;
		} else {
			EXPECT_TRUE(closing.rfind("Morvalon 3D installation complete.", 0) == 0 ||
				    closing.rfind("Morvalon 3D INSTALL aborted.", 0) == 0)
				<< fault << ": " << closing;
		}
		// Complete means complete: the archive's file is there whole. (The run's first
		// read is the manifest's: failing, it leaves the stage no entry to unpack.)
		bool manifest_unread = std::string(c.kind) == "read" && n == 1;
		if (closing.rfind("Morvalon 3D installation complete.", 0) == 0 &&
		    !manifest_unread) {
			EXPECT_EQ(read_file(dir + "/C/MRV/ANIMATOR/ANIM.TXT"), ANIM_TXT) << fault;
			EXPECT_TRUE(notices_shown(r).empty()) << fault;
		}
		EXPECT_EQ(read_file(dir + "/C/AUTOEXEC.BAT"), AUTOEXEC_BAT) << fault;
		std::vector<std::string> shown = failures_shown(r);
		for (const Generated &g : generated_files()) {
			std::string path = dir + "/C/" + g.path;

			if (!path_exists(path))
				continue;
			std::string got = read_file(path);
			EXPECT_TRUE(got == g.whole || got.empty())
				<< fault << ": " << g.path << " cut short";
			EXPECT_TRUE(!got.empty() ||
				    std::find(shown.begin(), shown.end(), g.failure) != shown.end())
				<< fault << ": " << g.path
				<< " left empty without its failure screen";
		}
		EXPECT_EQ(host_tree(dir, {"C", "A", "keys.bin", "stderr.txt", "screen.log"}),
			  outside)
			<< fault;
		if (testing::Test::HasFailure())
			break;
	}
	EXPECT_LT(n, 1000u) << "the loop never ran out of calls";
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FaultLoop, testing::ValuesIn(countdowns), CaseName());

} // namespace

namespace {

TEST(ChildFaults, AnArchiverThatDiesOrFloodsTheScreenLeavesTheStageGoingOn)
{
	std::string dir = scratch_for_current_test();
	auto env = pc_with(dir, "AC");
	write_file(
		dir + "/A/DDISK001.ID",
		"ONE.LZH \\ANIMATOR One\r\nTWO.LZH \\TOOLS Two\r\nTHREE.LZH \\FONTS Three\r\nLAST\r\n");
	// The first run is killed, the second prints 100 KB, the third just records.
	write_file(
		dir + "/A/LHA.EXE",
		"#!/bin/sh\necho \"$*\" >> CALLS.TXT\n"
		"case $2 in ONE.LZH) kill -9 $$;; TWO.LZH) i=0; while [ $i -lt 1800 ]; do\n"
		"  echo \"line $i of an archiver that will not stop talking.....\"; i=$((i+1)); done;;\n"
		"esac\nexit 0\n",
		true);
	// A key at the notice for the one that died.
	RunResult r = run_program(INSTALL_BIN, env,
				  Keys().without_tests().at(DISK_STAGE, " ").all(), dir);

	EXPECT_EQ(r.status, 1) << r.err;
	EXPECT_EQ(
		read_file(dir + "/A/CALLS.TXT"),
		"X ONE.LZH C:\\MRV\\ANIMATOR\nX TWO.LZH C:\\MRV\\TOOLS\nX THREE.LZH C:\\MRV\\FONTS\n");
	EXPECT_EQ(notices_shown(r), std::vector<std::string>{"ONE.LZH"});
	EXPECT_EQ(r.last().row_text(1).rfind(INCOMPLETE_ONE, 0), 0u) << r.last().row_text(1);
}

} // namespace

namespace {

TEST(PowerFaults, ThePowerFailingAfterAnArchiveLeavesWhatWasWrittenAndNoBootFiles)
{
	std::string dir = scratch_for_current_test();
	auto env = pc_with(dir, "AC");
	write_file(dir + "/A/DDISK001.ID",
		   "ONE.LZH \\ANIMATOR One\r\nTWO.LZH \\TOOLS Two\r\nLAST\r\n");
	write_file(dir + "/A/LHA.EXE", "#!/bin/sh\necho \"$*\" >> CALLS.TXT\necho unpacked $2\n",
		   true);
	env["DOS_FAULTS"] = "power-off=1";
	RunResult r = run_program(INSTALL_BIN, env,
				  " cy\ryay"
				  "n"
				  "y"
				  "y"
				  "yy",
				  dir);

	EXPECT_EQ(r.status, 128 + SIGKILL) << r.err;
	ASSERT_FALSE(r.snapshots.empty());
	// The screen as the first archive left it is the last the log has.
	EXPECT_EQ(r.last().header, "power-off 1");
	EXPECT_NE(r.last().row_text(2).find("Installing One"), std::string::npos);
	EXPECT_EQ(r.last().row_text(3).rfind("unpacked ONE.LZH", 0), 0u) << r.last().row_text(3);
	EXPECT_EQ(read_file(dir + "/A/CALLS.TXT"), "X ONE.LZH C:\\MRV\\ANIMATOR\n");
	// The product files come before the disk stage, the boot files after it.
	EXPECT_TRUE(path_exists(dir + "/C/MRV/CONFIG2.MRV"));
	EXPECT_FALSE(path_exists(dir + "/C/AUTOEXEC.MRV"));
	EXPECT_EQ(read_file(dir + "/C/AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
}

} // namespace
