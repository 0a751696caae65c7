// Faults around the installer: children that die or flood the screen, disks that refuse or fill up.
#include <filesystem>
#include <gtest/gtest.h>

#include "harness.h"

namespace {

std::map<std::string, std::string> pc_with(const std::string &dir, const std::string &drives)
{
	std::map<std::string, std::string> env = {{"DOS_FPU", "80387"}};

	for (char d : drives) {
		std::filesystem::create_directories(dir + "/" + d);
		env[std::string("DOS_DRIVE_") + d] = dir + "/" + d;
	}
	// Found at once, so the boot files ask nothing.
	write_file(dir + "/C/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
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

// Banner, C:, the default path, A:, yes to the tests, then Esc at the question that follows them.
const std::string TO_THE_TESTS = " cy\ryayy";

TEST(ChildFaults, ATestProgramKilledByASignalCountsAsTestsNotPerformed)
{
	std::string dir = scratch_for_current_test();
	auto env = pc_with(dir, "AC");
	write_file(dir + "/A/MORVTEST.EXE", "#!/bin/sh\necho dying\nkill -9 $$\n", true);
	RunResult r = run_program(INSTALL_BIN, env, TO_THE_TESTS + "\x1b", dir);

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
	RunResult r = run_program(INSTALL_BIN, env, TO_THE_TESTS + "yyyyy", dir);

	EXPECT_EQ(r.status, 0) << r.err;
	const Snapshot *s = after_tests(r);
	ASSERT_TRUE(s);
	// Its last lines stand above the question, which is written over them.
	EXPECT_NE(s->row_text(23).find("line 1799 of a test program"), std::string::npos)
		<< s->row_text(23);
	EXPECT_EQ(r.last().header, "exit 0");
}

} // namespace
