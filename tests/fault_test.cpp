// Faults around the installer: children that die or flood the screen, disks that refuse or fill up, the power failing.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

#include "harness.h"
#include "keys.h"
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
		if (s.row_text(20).find("Continue with the installation ? [y/n]") != std::string::npos)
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
		   "  i=$((i+1))\ndone\nexit 0\n", true);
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
const std::string AUTOEXEC_BAT = "PATH C:\\DOS\r\n";
const std::string AUTOEXEC_MRV = crlf_lines({
	"SET mvt=C:\\", "PATH C:\\DOS;C:\\MRV\\TOOLS;", "REM",
	"REM  Un comment the command lines below to automatically go",
	"REM  to the Morvalon directory and execute the program.", "REM",
	"REM  CD C:\\MRV", "REM  MORVDEMO.EXE",
});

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

		for (const char *m : {CONFIG_FAILED, SHADERS_FAILED, AUTOEXEC_FAILED, MORVDEMO_FAILED})
			if (text == m && s.row_text(20).find("Ready to continue ? [y] ? ") != std::string::npos) {
				shown.push_back(m);
				break;
			}
	}
	return shown;
}

std::map<std::string, std::string> pc_for_files(const std::string &dir, const std::string &faults)
{
	auto env = pc_with(dir, "AC");
	write_file(dir + "/C/AUTOEXEC.BAT", AUTOEXEC_BAT);
	env["DOS_FAULTS"] = faults;
	return env;
}

// What stands on C: afterwards, as host paths below its folder.
std::vector<std::string> tree_of(const std::string &folder)
{
	std::vector<std::string> found;

	for (const auto &e : std::filesystem::recursive_directory_iterator(folder))
		found.push_back(std::filesystem::relative(e.path(), folder).string());
	std::sort(found.begin(), found.end());
	return found;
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
	EXPECT_EQ(r.snapshots[r.snapshots.size() - 2].row_text(22).rfind("Path not found.... press a key", 0), 0u);
	EXPECT_EQ(r.last().row_text(1).rfind("Morvalon 3D INSTALL aborted.", 0), 0u);
	EXPECT_EQ(tree_of(dir + "/C"), std::vector<std::string>{"AUTOEXEC.BAT"});
	EXPECT_EQ(read_file(dir + "/C/AUTOEXEC.BAT"), AUTOEXEC_BAT);
}

TEST(DiskFaults, AnUpdateOnAWriteProtectedTargetShowsEveryFailureScreen)
{
	std::string dir = scratch_for_current_test();
	auto env = pc_for_files(dir, "write-protect=C");
	for (const char *sub : INSTALLATION_TREE)
		std::filesystem::create_directories(dir + "/C/MRV" + host_path(sub));
	std::vector<std::string> before = tree_of(dir + "/C");
	// A yes at each update question and at each failure screen.
	Keys keys = Keys(NO_TESTS).updating().at(PRODUCT_FILES, "yyy").at(BOOT_FILES, "y");
	RunResult r = run_program(INSTALL_BIN, env, keys.all(), dir);

	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(failures_shown(r), (std::vector<std::string>{CONFIG_FAILED, SHADERS_FAILED,
		SHADERS_FAILED, AUTOEXEC_FAILED}));
	EXPECT_EQ(tree_of(dir + "/C"), before);
	EXPECT_EQ(read_file(dir + "/C/AUTOEXEC.BAT"), AUTOEXEC_BAT);
	EXPECT_EQ(r.last().row_text(1).rfind("Morvalon 3D installation complete.", 0), 0u);
}

TEST(DiskFaults, ADiskFillingUpInEachGeneratedFile)
{
	const std::string config = expected_config("\\MRV"), shaderc = expected_shaderc("C:\\MRV"),
			  shaders = expected_shaders("C:\\MRV");
	struct Case {
		const char *file;	// the file in which the disk fills up
		size_t room;
		std::vector<std::string> failures;
	} cases[] = {
		{"MRV/CONFIG2.MRV", 7, {CONFIG_FAILED, SHADERS_FAILED, SHADERS_FAILED, AUTOEXEC_FAILED}},
		{"MRV/RENDER/SHADERC.SCR", config.size() + 7, {SHADERS_FAILED, SHADERS_FAILED, AUTOEXEC_FAILED}},
		{"MRV/RENDER/SHADERS.SCR", config.size() + shaderc.size() + 7, {SHADERS_FAILED, AUTOEXEC_FAILED}},
		{"AUTOEXEC.MRV", config.size() + shaderc.size() + shaders.size() + 7, {AUTOEXEC_FAILED}},
		{"MORVDEMO.BAT", config.size() + shaderc.size() + shaders.size() + AUTOEXEC_MRV.size() + 7,
		 {MORVDEMO_FAILED}},
	};
	const std::vector<std::pair<std::string, std::string>> in_order = {
		{"MRV/CONFIG2.MRV", config}, {"MRV/RENDER/SHADERC.SCR", shaderc},
		{"MRV/RENDER/SHADERS.SCR", shaders}, {"AUTOEXEC.MRV", AUTOEXEC_MRV},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		std::string dir = scratch_for_current_test();
		auto env = pc_for_files(dir, "disk-full=" + std::to_string(c.room));
		// A yes at each failure screen: the product files' before the settings note, the boot files' after it.
		size_t boot = (size_t)std::count_if(c.failures.begin(), c.failures.end(), [](const std::string &f) {
			return f == AUTOEXEC_FAILED || f == MORVDEMO_FAILED;
		});
		Keys keys = Keys(NO_TESTS).at(PRODUCT_FILES, std::string(c.failures.size() - boot, 'y'))
				    .at(BOOT_FILES, std::string(boot, 'y'));
		RunResult r = run_program(INSTALL_BIN, env, keys.all(), dir);

		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(failures_shown(r), c.failures);
		EXPECT_EQ(read_file(dir + "/C/AUTOEXEC.BAT"), AUTOEXEC_BAT);
		// Whole before the fault, empty from it on: nothing cut short passes for whole.
		bool reached = false;
		for (const auto &f : in_order) {
			reached = reached || f.first == c.file;
			EXPECT_EQ(read_file(dir + "/C/" + f.first), reached ? "" : f.second) << f.first;
		}
		if (std::string(c.file) == "MORVDEMO.BAT")
			EXPECT_EQ(read_file(dir + "/C/MORVDEMO.BAT"), "");
		else
			EXPECT_FALSE(path_exists(dir + "/C/MORVDEMO.BAT"));
	}
}

} // namespace

namespace {

TEST(ChildFaults, AnArchiverThatDiesOrFloodsTheScreenLeavesTheStageGoingOn)
{
	std::string dir = scratch_for_current_test();
	auto env = pc_with(dir, "AC");
	write_file(dir + "/A/DDISK001.ID",
		   "ONE.LZH \\ANIMATOR One\r\nTWO.LZH \\TOOLS Two\r\nTHREE.LZH \\FONTS Three\r\nLAST\r\n");
	// The first run is killed, the second prints 100 KB, the third just records.
	write_file(dir + "/A/LHA.EXE",
		   "#!/bin/sh\necho \"$*\" >> CALLS.TXT\n"
		   "case $2 in ONE.LZH) kill -9 $$;; TWO.LZH) i=0; while [ $i -lt 1800 ]; do\n"
		   "  echo \"line $i of an archiver that will not stop talking.....\"; i=$((i+1)); done;;\n"
		   "esac\nexit 0\n", true);
	RunResult r = run_program(INSTALL_BIN, env, Keys().without_tests().all(), dir);

	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(read_file(dir + "/A/CALLS.TXT"),
		  "X ONE.LZH C:\\MRV\\ANIMATOR\nX TWO.LZH C:\\MRV\\TOOLS\nX THREE.LZH C:\\MRV\\FONTS\n");
	EXPECT_EQ(r.last().row_text(1).rfind("Morvalon 3D installation complete.", 0), 0u);
}

} // namespace

namespace {

TEST(PowerFaults, ThePowerFailingAfterAnArchiveLeavesWhatWasWrittenAndNoBootFiles)
{
	std::string dir = scratch_for_current_test();
	auto env = pc_with(dir, "AC");
	write_file(dir + "/A/DDISK001.ID", "ONE.LZH \\ANIMATOR One\r\nTWO.LZH \\TOOLS Two\r\nLAST\r\n");
	write_file(dir + "/A/LHA.EXE", "#!/bin/sh\necho \"$*\" >> CALLS.TXT\necho unpacked $2\n", true);
	env["DOS_FAULTS"] = "power-off=1";
	RunResult r = run_program(INSTALL_BIN, env, " cy\ryay" "n" "y" "y" "yy", dir);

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
