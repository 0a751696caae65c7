// End-to-end runs of the built programs: every way out of the installer, the machine's own refusals, the probe.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness.h"
#include "keys.h"
#include "product_files.h"

namespace {

struct Pc {
	std::string dir;
	std::map<std::string, std::string> env;
};

Pc make_pc(const std::string &drives, const char *fpu = "80387")
{
	Pc pc;

	pc.dir = scratch_for_current_test();
	// Every drive has a boot file, so that the boot step asks nothing.
	for (char d : drives) {
		std::string folder = pc.dir + "/" + d;
		write_file(folder + "/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
		pc.env[std::string("DOS_DRIVE_") + d] = folder;
		// A one-disk set that holds nothing: the disk stage passes straight on.
		write_file(folder + "/DDISK001.ID", "LAST\r\n");
	}
	if (fpu)
		pc.env["DOS_FPU"] = fpu;
	return pc;
}

const std::string ABORTED = "Morvalon 3D INSTALL aborted.";

TEST(Install, EscAtEveryPromptAbandonsWithStatusZero)
{
	for (Prompt p : default_prompts()) {
		SCOPED_TRACE(PROMPT_NAMES[p]);
		Pc pc = make_pc("AC");
		RunResult r = run_program(INSTALL_BIN, pc.env, Keys().up_to(p) + ESC, pc.dir);

		EXPECT_EQ(r.status, 0) << r.err;
		ASSERT_FALSE(r.snapshots.empty());
		EXPECT_EQ(r.last().header, "exit 0");
		EXPECT_EQ(r.last().row_text(1).substr(0, ABORTED.size()), ABORTED);
	}
}

TEST(Install, EscAtTheDriveNoteAbandonsAfterEverything)
{
	Pc pc = make_pc("ACD");
	RunResult r = run_program(INSTALL_BIN, pc.env,
				  Keys().to_drive('d').without_tests().up_to(DRIVE_NOTE) + ESC,
				  pc.dir);

	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.last().row_text(1).substr(0, ABORTED.size()), ABORTED);
	EXPECT_NE(r.snapshots[r.snapshots.size() - 2].row_text(2).find("IMPORTANT NOTE"),
		  std::string::npos);
}

TEST(Install, KeyInputEndingEarlyEndsWithStatusThree)
{
	for (Prompt p : default_prompts()) {
		SCOPED_TRACE(PROMPT_NAMES[p]);
		Pc pc = make_pc("AC");
		RunResult r = run_program(INSTALL_BIN, pc.env, Keys().up_to(p), pc.dir);

		EXPECT_EQ(r.status, 3);
		EXPECT_EQ(r.err, "key input ended\n");
		ASSERT_FALSE(r.snapshots.empty());
		EXPECT_EQ(r.last().header, "exit 3");
	}
}

TEST(Install, AFullRunLeavesTheTreeAndTheProductFiles)
{
	Pc pc = make_pc("AC");
	std::string mrv = pc.dir + "/C/MRV";
	RunResult r = run_program(INSTALL_BIN, pc.env, Keys().without_tests().all(), pc.dir);

	EXPECT_EQ(r.status, 0) << r.err;
	ASSERT_FALSE(r.snapshots.empty());
	EXPECT_EQ(r.last().row_text(1).substr(0, 34), "Morvalon 3D installation complete.");
	for (const char *d : INSTALLATION_TREE)
		EXPECT_TRUE(std::filesystem::is_directory(mrv + host_path(d))) << d;
	EXPECT_EQ(read_file(mrv + "/CONFIG2.MRV"), expected_config("\\MRV"));
	EXPECT_EQ(read_file(mrv + "/RENDER/SHADERC.SCR"), expected_shaderc("C:\\MRV"));
	EXPECT_EQ(read_file(mrv + "/RENDER/SHADERS.SCR"), expected_shaders("C:\\MRV"));
}

TEST(Install, AnUpdateInstallationAsksForEachDirectoryAndReplacesTheFiles)
{
	Pc pc = make_pc("AC");
	std::string mrv = pc.dir + "/C/MRV";

	for (const char *d : INSTALLATION_TREE)
		std::filesystem::create_directories(mrv + host_path(d));
	write_file(mrv + "/CONFIG2.MRV", std::string(3000, 'x'));
	write_file(mrv + "/RENDER/SHADERC.SCR", std::string(3000, 'x'));
	write_file(mrv + "/RENDER/SHADERS.SCR", "x");
	Keys keys = Keys().without_tests().updating();
	RunResult r = run_program(INSTALL_BIN, pc.env, keys.all(), pc.dir);

	EXPECT_EQ(r.status, 0) << r.err;
	ASSERT_GE(r.snapshots.size(), keys.up_to(PRODUCT_FILES).size());
	// The snapshot of each question's key read: the question on row 21, alone on the screen.
	for (size_t i = 0, first = keys.up_to(TREE).size(); i < std::size(INSTALLATION_TREE); i++) {
		std::string q = std::string("Directory \\MRV") + INSTALLATION_TREE[i] +
				" exists. Update [y/n] ?";
		std::string want(80, ' ');

		want.replace(40 - q.size() / 2, q.size(), q);
		EXPECT_EQ(r.snapshots[first + i].row_text(21), want) << INSTALLATION_TREE[i];
		EXPECT_EQ(r.snapshots[first + i].row_text(7), std::string(80, ' '))
			<< INSTALLATION_TREE[i];
	}
	EXPECT_EQ(read_file(mrv + "/CONFIG2.MRV"), expected_config("\\MRV"));
	EXPECT_EQ(read_file(mrv + "/RENDER/SHADERC.SCR"), expected_shaderc("C:\\MRV"));
	EXPECT_EQ(read_file(mrv + "/RENDER/SHADERS.SCR"), expected_shaders("C:\\MRV"));
}

TEST(Install, TheTestProgramRunsFromTheSourceDriveWithArgumentOne)
{
	Pc pc = make_pc("AC");
	write_file(pc.dir + "/A/MORVTEST.EXE",
		   "#!/bin/sh\necho \"$# $1\" > SEEN.TXT\necho testing\n", true);
	RunResult r = run_program(INSTALL_BIN, pc.env, Keys().up_to(REQUIREMENTS) + ESC, pc.dir);
	const Snapshot &after = r.snapshots[Keys().up_to(CONTINUE_AFTER_TESTS).size()];

	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(read_file(pc.dir + "/A/SEEN.TXT"), "1 1\n");
	// Its output stands where the hardware cursor was, behind "Please wait a moment".
	EXPECT_NE(after.row_text(22).find("Please wait a momentesting"), std::string::npos)
		<< after.row_text(22);
}

TEST(Install, AnUnmappedDriveLetterIsAcceptedAndLeavesTheCurrentDrive)
{
	// The source Z: has no folder: the test program is taken from C:, still current.
	Pc pc = make_pc("C");
	write_file(pc.dir + "/C/MORVTEST.EXE", "#!/bin/sh\ntouch RAN.TXT\n", true);
	// The disk stage then reads C: in the installation directory, which exists
	// already, so its update question takes one more yes.
	write_file(pc.dir + "/C/MRV/DDISK001.ID", "LAST\r\n");
	// The product files named on Q: cannot be created: a screen for each, a yes to each.
	Keys keys =
		Keys().to_drive('q').at(SOURCE_DRIVE, "z").at(TREE, "y").at(PRODUCT_FILES, "yyy");
	RunResult r = run_program(INSTALL_BIN, pc.env, keys.all(), pc.dir);
	auto shown = [&](Prompt p, size_t later, int row, const std::string &text) {
		size_t i = keys.up_to(p).size() + later;

		ASSERT_LT(i, r.snapshots.size());
		EXPECT_NE(r.snapshots[i].row_text(row).find(text), std::string::npos) << i;
	};

	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_TRUE(path_exists(pc.dir + "/C/RAN.TXT"));
	shown(DIRECTORY_PLAN, 0, 7, "Q:\\MRV\\");
	shown(PRODUCT_FILES, 0, 4, "Configuration file could not be installed.");
	shown(PRODUCT_FILES, 1, 4, "SHADERS preview could not be installed.");
	shown(PRODUCT_FILES, 2, 4, "SHADERS preview could not be installed.");
	// Not C:, so the drive note came.
	shown(DRIVE_NOTE, 0, 2, "IMPORTANT NOTE");
}

TEST(Install, ACompletedRunLeavesTheBootFilesInTheRootOfC)
{
	Pc pc = make_pc("AC");
	const std::string autoexec = "@ECHO OFF\r\nPROMPT $P$G\r\npath c:\\dos;c:\\windows\r\n";
	write_file(pc.dir + "/C/AUTOEXEC.BAT", autoexec);
	RunResult r = run_program(INSTALL_BIN, pc.env, Keys().all(), pc.dir);

	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(read_file(pc.dir + "/C/AUTOEXEC.BAT"), autoexec);
	EXPECT_EQ(read_file(pc.dir + "/C/AUTOEXEC.MRV"),
		  "@ECHO OFF\r\n"
		  "PROMPT $P$G\r\n"
		  "SET mvt=C:\\\r\n"
		  "path c:\\dos;c:\\windows;C:\\MRV\\TOOLS;\r\n"
		  "REM\r\n"
		  "REM  Un comment the command lines below to automatically go\r\n"
		  "REM  to the Morvalon directory and execute the program.\r\n"
		  "REM\r\n"
		  "REM  CD C:\\MRV\r\n"
		  "REM  MORVDEMO.EXE\r\n");
	// Its lines in full are the boot files' own tests; here: it is there and ends as it should.
	std::string demo = read_file(pc.dir + "/C/MORVDEMO.BAT"),
		    tail = "C:\r\nCD \\MRV\r\nMORVDEMO.EXE\r\n";
	ASSERT_GT(demo.size(), tail.size());
	EXPECT_EQ(demo.substr(0, 10), "ECHO OFF\r\n");
	EXPECT_EQ(demo.substr(demo.size() - tail.size()), tail);
}

// A setting the machine cannot take ends both programs before they run, with the status of a
// DOS program that cannot start: never an answer of theirs (fpuprobe's 2 is "no coprocessor").
TEST(Machine, ABadSettingIsRefusedWith255BeforeEitherProgramRuns)
{
	struct Case {
		const char *name;
		std::map<std::string, std::string> env; // beside a drive C: that exists
		const char *names;			// the variable the message names
	} cases[] = {
		{"no drive", {{"DOS_DRIVE_C", ""}}, "DOS_DRIVE_C"},
		{"missing folder",
		 {{"DOS_DRIVE_C", "/nonexistent/folder"}},
		 "DOS_DRIVE_C=/nonexistent/folder"},
		{"missing disk of a list",
		 {{"DOS_DRIVE_A", "/nonexistent/1:/nonexistent/2"}},
		 "DOS_DRIVE_A"},
		{"start drive with junk", {{"DOS_START_DRIVE", "C:junk"}}, "DOS_START_DRIVE"},
		{"start drive of two letters", {{"DOS_START_DRIVE", "CD"}}, "DOS_START_DRIVE"},
		{"start drive unmapped", {{"DOS_START_DRIVE", "Q"}}, "DOS_START_DRIVE"},
		{"unknown coprocessor", {{"DOS_FPU", "bogus"}}, "DOS_FPU"},
		{"unknown fault", {{"DOS_FAULTS", "write-protect"}}, "DOS_FAULTS"},
		{"countdown without its error",
		 {{"DOS_FAULTS", "fail=write:3:once"}},
		 "DOS_FAULTS"},
		{"countdown of no kind", {{"DOS_FAULTS", "fail=format:1:on:5"}}, "DOS_FAULTS"},
		{"current directory missing", {{"DOS_CWD_C", "\\NOWHERE"}}, "DOS_CWD_C"},
		{"current directory not from the root", {{"DOS_CWD_C", "MRV"}}, "DOS_CWD_C"},
		{"fault state of no parent",
		 {{"DOS_FAULTS", "disk-full=9"}, {"DOS_FAULT_STATE", "0"}},
		 "DOS_FAULT_STATE"},
		{"room beyond its range",
		 {{"DOS_FAULTS", "disk-full=99999999999999999999"}},
		 "DOS_FAULTS"},
		{"countdown beyond its range",
		 {{"DOS_FAULTS", "fail=write:18446744073709551616:once:5"}},
		 "DOS_FAULTS"},
		{"error code beyond its range",
		 {{"DOS_FAULTS", "fail=write:1:once:256"}},
		 "DOS_FAULTS"},
		{"power-off beyond its range",
		 {{"DOS_FAULTS", "power-off=99999999999999999999"}},
		 "DOS_FAULTS"},
		{"a blank before a number", {{"DOS_FAULTS", "disk-full= 9"}}, "DOS_FAULTS"},
		{"a blank in a countdown", {{"DOS_FAULTS", "fail=write: 3:once:5"}}, "DOS_FAULTS"},
		{"a blank after an item", {{"DOS_FAULTS", "power-off=1 "}}, "DOS_FAULTS"},
		{"a blank between items",
		 {{"DOS_FAULTS", "disk-full=9, power-off=1"}},
		 "DOS_FAULTS"},
		// @ stands for the PC's own folder, which holds the FIFO.
		{"screen log a FIFO", {{"DOS_SCREEN_LOG", "@/screen.fifo"}}, "DOS_SCREEN_LOG=/"},
		{"screen log in a missing folder",
		 {{"DOS_SCREEN_LOG", "/nonexistent/folder/screen.log"}},
		 "DOS_SCREEN_LOG=/nonexistent/folder/screen.log: no such folder"},
		{"screen log a folder", {{"DOS_SCREEN_LOG", "@/C"}}, "a folder, not a file"},
		{"screen log a device",
		 {{"DOS_SCREEN_LOG", "/dev/full"}},
		 "DOS_SCREEN_LOG=/dev/full: not a regular file"},
	};

	for (const Case &c : cases)
		for (const char *program : {INSTALL_BIN, FPUPROBE_BIN}) {
			SCOPED_TRACE(std::string(c.name) + ", " + program);
			Pc pc = make_pc("C");
			std::filesystem::create_directories(pc.dir + "/C/MRV");
			ASSERT_EQ(mkfifo((pc.dir + "/screen.fifo").c_str(), 0644), 0);
			for (const auto &kv : c.env)
				pc.env[kv.first] = kv.second[0] == '@'
							   ? pc.dir + kv.second.substr(1)
							   : kv.second;
			RunResult r = run_program(program, pc.env, " cy", pc.dir);

			EXPECT_EQ(r.status, 255);
			EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
			EXPECT_TRUE(r.snapshots.empty());
		}
}

TEST(Fpuprobe, ExitCodeTellsWhetherACoprocessorIsThere)
{
	struct Case {
		const char *fpu;
		int status;
	} cases[] = {{"none", 2}, {"8087", 1}, {"80287", 1}, {"80387", 1}, {nullptr, 1}};

	for (const Case &c : cases) {
		Pc pc = make_pc("C", c.fpu);
		RunResult r = run_program(FPUPROBE_BIN, pc.env, "", pc.dir);

		EXPECT_EQ(r.status, c.status) << (c.fpu ? c.fpu : "the host's x87");
		EXPECT_EQ(r.err, "");
		// It writes nothing, not even a screen log, as FPUPROBE.COM does.
		EXPECT_TRUE(r.snapshots.empty());
	}
}

} // namespace
