// The built program installs the sample distribution set from A:, unpacking every archive for real.
#include <filesystem>
#include <gtest/gtest.h>

#include "harness.h"
#include "keys.h"

namespace {

namespace fs = std::filesystem;

// The default installation to C: from A:, without the system test; each run answers the disk stage.
const Keys NO_TESTS = Keys().without_tests();

// Where the sample set unpacks each of its archive folders, from its manifests.
struct Unpacked {
	const char *source;	// sample/diskN/ARCHIVE
	const char *installed;	// under C:\MRV
};

const Unpacked everything[] = {
	{"disk1/ANIMATOR", "ANIMATOR"}, {"disk1/TOOLS", "TOOLS"},
	{"disk2/RENDER", "RENDER"},	{"disk2/FONTS", "FONTS"},
	{"disk2/TEXTURES", "GIF/TEXTURES"},
	{"disk3/OBJECTS", "OBJECTS"},	{"disk3/EX0", "EX0"},
	{"disk3/EX1", "EX1"},
};

struct SampleRun {
	const char *name;
	std::string stage_keys;
	std::vector<std::string> asked;	// row 2 of the stage's screens, in order
	std::vector<Unpacked> unpacked, not_unpacked;
};

const SampleRun runs[] = {
	{"yes at both gates unpacks every archive",
	 DISK_CHANGE + " y" + DISK_CHANGE + " y",
	 {"Please insert disk #2", "Install the fonts and the texture samples [y/n] ?",
	  "Please insert disk #3", "Do you want to install larger project examples [y/n] ?"},
	 std::vector<Unpacked>(std::begin(everything), std::end(everything)), {}},
	{"no at the fonts question skips the rest of disk 2 and disk 3",
	 DISK_CHANGE + " n",
	 {"Please insert disk #2", "Install the fonts and the texture samples [y/n] ?"},
	 {everything[0], everything[1], everything[2]},
	 {everything[3], everything[4], everything[5], everything[6], everything[7]}},
};

// The host file that DOS calls path under folder: each part looked up without regard to case.
std::string dos_lookup(const std::string &folder, const std::string &path)
{
	std::string at = folder;

	for (const auto &part : fs::path(path)) {
		std::string want = part.string(), found;

		for (const auto &e : fs::directory_iterator(at)) {
			std::string name = e.path().filename().string();
			if (name.size() == want.size() &&
			    std::equal(name.begin(), name.end(), want.begin(),
				       [](char a, char b) { return toupper(a) == toupper(b); }))
				found = name;
		}
		if (found.empty())
			return "";
		at += "/" + found;
	}
	return at;
}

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
		fs::copy(std::string(SAMPLE_SET) + "/" + disk, dir + "/" + disk, fs::copy_options::recursive);
		disks += (disks.empty() ? "" : ":") + dir + "/" + disk;
	}
	write_file(dir + "/C/AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
	RunResult r = run_program(INSTALL_BIN, {{"DOS_DRIVE_C", dir + "/C"}, {"DOS_DRIVE_A", disks}},
				  Keys(NO_TESTS).at(DISK_STAGE, run.stage_keys).all(), dir);
	ASSERT_EQ(r.status, 0) << r.err;

	// The stage's screens are those between the directory plan and the settings note.
	std::vector<std::string> asked;
	size_t closing = NO_TESTS.from(SETTINGS_NOTE).size();
	for (size_t i = NO_TESTS.up_to(DISK_STAGE).size(); i + closing < r.snapshots.size() - 1; i++) {
		std::string row = trimmed(r.snapshots[i].row_text(2));
		if (asked.empty() || asked.back() != row)
			asked.push_back(row);
	}
	EXPECT_EQ(asked, run.asked);

	for (const Unpacked &u : run.unpacked) {
		std::string source = std::string(SAMPLE_SOURCE) + "/" + u.source;
		std::string target = dos_lookup(dir + "/C/MRV", u.installed);

		ASSERT_NE(target, "") << u.installed;
		for (const auto &e : fs::recursive_directory_iterator(source)) {
			if (!e.is_regular_file())
				continue;
			std::string rel = fs::relative(e.path(), source).string();
			std::string got = dos_lookup(target, rel);

			ASSERT_NE(got, "") << u.installed << "/" << rel << " was not unpacked";
			EXPECT_EQ(read_file(got), read_file(e.path().string())) << u.installed << "/" << rel;
		}
	}
	for (const Unpacked &u : run.not_unpacked) {
		std::string target = dos_lookup(dir + "/C/MRV", u.installed);
		EXPECT_TRUE(target.empty() || fs::is_empty(target)) << u.installed;
	}
}

INSTANTIATE_TEST_SUITE_P(SampleSet, Sample, testing::ValuesIn(runs), CaseName());

}	// namespace
