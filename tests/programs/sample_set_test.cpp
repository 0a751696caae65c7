// The built program installs the sample distribution set from A:, unpacking every archive for real.
#include <filesystem>
#include <gtest/gtest.h>

#include "harness.h"
#include "keys.h"
#include "product_files.h"
#include "sample_set.h"

namespace {

namespace fs = std::filesystem;

// The default installation to C: from A:, without the system test; each run answers the disk stage.
const Keys NO_TESTS = Keys().without_tests();

struct SampleRun {
	const char *name;
	std::string stage_keys;
	std::vector<std::string> asked; // row 2 of the stage's screens, in order
	std::vector<Unpacked> unpacked, not_unpacked;
};

const SampleRun runs[] = {
	{"yes at both gates unpacks every archive",
	 DISK_CHANGE + " y" + DISK_CHANGE + " y",
	 {"Please insert disk #2", "Install the fonts and the texture samples [y/n] ?",
	  "Please insert disk #3", "Do you want to install larger project examples [y/n] ?"},
	 std::vector<Unpacked>(std::begin(SAMPLE_ARCHIVES), std::end(SAMPLE_ARCHIVES)),
	 {}},
	{"no at the fonts question skips the rest of disk 2 and disk 3",
	 DISK_CHANGE + " n",
	 {"Please insert disk #2", "Install the fonts and the texture samples [y/n] ?"},
	 {SAMPLE_ARCHIVES[0], SAMPLE_ARCHIVES[1], SAMPLE_ARCHIVES[2]},
	 {SAMPLE_ARCHIVES[3], SAMPLE_ARCHIVES[4], SAMPLE_ARCHIVES[5], SAMPLE_ARCHIVES[6],
	  SAMPLE_ARCHIVES[7]}},
};

std::string trimmed(std::string s)
{
	s.erase(0, s.find_first_not_of(' '));
	while (!s.empty() && s.back() == ' ')
		s.pop_back();
	return s;
}

class Sample : public testing::TestWithParam<SampleRun> {};

void PrintTo(const SampleRun &r, std::ostream *os)
{
	*os << r.name;
}

TEST_P(Sample, InstallsFromTheDisks)
{
	const SampleRun &run = GetParam();
	std::string dir = scratch_for_current_test(), disks;

	for (const char *disk : {"disk1", "disk2", "disk3"}) {
		fs::copy(std::string(SAMPLE_SET) + "/" + disk, dir + "/" + disk,
			 fs::copy_options::recursive);
		disks += (disks.empty() ? "" : ":") + dir + "/" + disk;
	}
	write_file(dir + "/C/AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
	RunResult r = run_program(INSTALL_BIN,
				  {{"DOS_DRIVE_C", dir + "/C"}, {"DOS_DRIVE_A", disks}},
				  Keys(NO_TESTS).at(DISK_STAGE, run.stage_keys).all(), dir);
	ASSERT_EQ(r.status, 0) << r.err;

	// The stage's screens are those between the directory plan and the settings note.
	std::vector<std::string> asked;
	size_t closing = NO_TESTS.from(SETTINGS_NOTE).size();
	for (size_t i = NO_TESTS.up_to(DISK_STAGE).size(); i + closing < r.snapshots.size() - 1;
	     i++) {
		std::string row = trimmed(r.snapshots[i].row_text(2));
		if (asked.empty() || asked.back() != row)
			asked.push_back(row);
	}
	EXPECT_EQ(asked, run.asked);

	EXPECT_EQ(sample_differences(SAMPLE_SOURCE, dir + "/C/MRV", run.unpacked), "");
	for (const Unpacked &u : run.not_unpacked) {
		std::string target = dos_lookup(dir + "/C/MRV", u.installed);
		EXPECT_TRUE(target.empty() || fs::is_empty(target)) << u.installed;
	}
}

INSTANTIATE_TEST_SUITE_P(SampleSet, Sample, testing::ValuesIn(runs), CaseName());

// An earlier installation left its files under other-case host names: the update replaces
// their contents in place, and DOS finds one file of each name.
TEST(SampleSet, AnUpdateReplacesTheFilesItFindsInAnyCase)
{
	std::string dir = scratch_for_current_test(), disks;

	for (const char *disk : {"disk1", "disk2", "disk3"}) {
		fs::copy(std::string(SAMPLE_SET) + "/" + disk, dir + "/" + disk,
			 fs::copy_options::recursive);
		disks += (disks.empty() ? "" : ":") + dir + "/" + disk;
	}
	for (const char *sub : INSTALLATION_TREE) {
		std::string path = "mrv" + host_path(sub);

		for (char &c : path)
			c = (char)tolower(c);
		fs::create_directories(dir + "/C/" + path);
	}
	write_file(dir + "/C/mrv/animator/animator.txt", "an older animator\r\n");
	write_file(dir + "/C/mrv/animator/keys/Walk.Key", "WALK 0 0 0\r\n");
	write_file(dir + "/C/mrv/gif/textures/checker.ppm", "P3\n1 1\n255\n0 0 0\n");
	write_file(dir + "/C/AUTOEXEC.BAT", "@ECHO OFF\r\n");
	RunResult r = run_program(
		INSTALL_BIN, {{"DOS_DRIVE_C", dir + "/C"}, {"DOS_DRIVE_A", disks}},
		Keys(NO_TESTS).updating().at(DISK_STAGE, runs[0].stage_keys).all(), dir);
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(sample_differences(SAMPLE_SOURCE, dos_lookup(dir + "/C", "MRV"),
				     std::vector<Unpacked>(std::begin(SAMPLE_ARCHIVES),
							   std::end(SAMPLE_ARCHIVES))),
		  "");
}

// The sample's system test: a screen of its own, the installer's question clear below it.
TEST(SampleSet, TheSystemTestShowsItsReportAboveTheQuestion)
{
	std::string dir = scratch_for_current_test();
	fs::create_directories(dir + "/C");
	write_file(dir + "/C/AUTOEXEC.BAT", PATH_DOS_AUTOEXEC_BAT);
	RunResult r = run_program(INSTALL_BIN,
				  {{"DOS_FPU", "80387"},
				   {"DOS_DRIVE_C", dir + "/C"},
				   {"DOS_DRIVE_A", std::string(SAMPLE_SET) + "/disk1"}},
				  Keys().up_to(CONTINUE_AFTER_TESTS) + ESC, dir);

	EXPECT_EQ(r.status, 0) << r.err;
	const Snapshot *s = after_system_test(r.snapshots);
	ASSERT_TRUE(s);
	EXPECT_EQ(system_test_screen_problem(*s), "");
}

} // namespace
