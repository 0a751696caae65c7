// The sample set's three floppy images installed in DOSBox-X, disks changed at the prompts, against the emulated PC's run.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "dosbox_x.h"
#include "harness.h"
#include "keys.h"
#include "sample_set.h"

namespace fs = std::filesystem;

namespace {

const std::string AUTOEXEC = "@ECHO OFF\r\nPATH C:\\DOS\r\n";

// A default installation to C: from A: without the system test, up to the disk stage and after it.
const Keys NO_TESTS = Keys().without_tests();
const std::string TO_DISKS = NO_TESTS.up_to(DISK_STAGE), CLOSING = NO_TESTS.from(SETTINGS_NOTE);
const std::string STAGE = DISK_CHANGE + " y" + DISK_CHANGE +
			  " y"; // yes at the fonts and the examples

std::string upper(std::string s)
{
	std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return toupper(c); });
	return s;
}

// Every file and directory under a folder, names upper-cased as DOS shows them.
std::map<std::string, std::string> tree(const std::string &root)
{
	std::map<std::string, std::string> t;

	for (const auto &e : fs::recursive_directory_iterator(root))
		t[upper(fs::relative(e.path(), root).string())] =
			e.is_directory() ? "<dir>" : read_file(e.path().string());
	return t;
}

// The images of the sample set in DOSBox-X, and the emulated PC's disks holding what they hold.
class ThreeDisks : public testing::Test {
protected:
	std::string dir;
	DosboxDrives m;

	void SetUp() override
	{
		if (!dosbox_x_missing().empty())
			GTEST_SKIP() << dosbox_x_missing();
		if (system("command -v mformat >/dev/null 2>&1") != 0)
			GTEST_SKIP()
				<< "mtools is not installed (Debian's package mtools): no floppy images";
		dir = scratch_for_current_test();
		m = dosbox_drives(dir + "/dos", "C");
		write_file(m.drive('C') + "/AUTOEXEC.BAT", AUTOEXEC);
		ASSERT_EQ(system(("\"" MAKE_FLOPPIES "\" \"" SAMPLE_BUILT "\" \"" + m.dir +
				  "/images\" >/dev/null")
					 .c_str()),
			  0);
		for (const char *disk : {"disk1", "disk2", "disk3"}) {
			std::string image = m.dir + "/images/" + disk + ".img",
				    folder = dir + "/host/" + disk;

			fs::create_directories(folder);
			ASSERT_EQ(system(("mcopy -s -i '" + image + "' '::*' '" + folder + "/'")
						 .c_str()),
				  0);
			// The kit's programs on the disks run as their host builds on the emulated PC.
			fs::copy_file(LHA_BIN, folder + "/LHA.EXE",
				      fs::copy_options::overwrite_existing);
			if (path_exists(folder + "/MORVTEST.EXE"))
				fs::copy_file(MORVTEST_BIN, folder + "/MORVTEST.EXE",
					      fs::copy_options::overwrite_existing);
		}
		write_file(dir + "/host/C/AUTOEXEC.BAT", AUTOEXEC);
	}

	// The installer on the emulated PC, the disks in the drive in this order.
	RunResult host_run(const std::vector<std::string> &disks, const std::string &keys)
	{
		std::string list;

		for (const std::string &d : disks)
			list += (list.empty() ? "" : ":") + dir + "/host/" + d;
		return run_program(INSTALL_BIN,
				   {{"DOS_FPU", "80387"},
				    {"DOS_DRIVE_C", dir + "/host/C"},
				    {"DOS_DRIVE_A", list}},
				   keys, dir + "/host");
	}

	void expect_installed(const DosRun &)
	{
		EXPECT_EQ(tree(m.drive('C')), tree(dir + "/host/C"));
		EXPECT_EQ(read_file(m.drive('C') + "/AUTOEXEC.BAT"), AUTOEXEC);
		for (const char *boot_file : {"AUTOEXEC.MRV", "MORVDEMO.BAT"})
			EXPECT_TRUE(fs::is_regular_file(m.drive('C') + "/" + boot_file))
				<< boot_file;
		EXPECT_EQ(sample_differences(SAMPLE_SOURCE, m.drive('C') + "/MRV",
					     std::vector<Unpacked>(std::begin(SAMPLE_ARCHIVES),
								   std::end(SAMPLE_ARCHIVES))),
			  "");
	}
};

TEST_F(ThreeDisks, ADiskChangeAtEachPromptInstallsTheSetAsOnTheEmulatedPc)
{
	const std::string keys = TO_DISKS + STAGE + CLOSING;
	m.images['A'] = {"images/disk1.img", "images/disk2.img", "images/disk3.img"};

	RunResult host = host_run({"disk1", "disk2", "disk3"}, keys);
	DosRun real = run_in_dosbox_x(m, "INSTALL.COM", keys);

	ASSERT_EQ(host.status, 0) << host.err;
	ASSERT_EQ(real.status, 0) << real.dosbox_output;
	expect_same_screens(real, host);
	expect_installed(real);
}

// Disk 2 without LHA.EXE in its root: each of its three archives gets its notice below the
// archiver's (empty) lines, and the installation ends incomplete with exit code 1.
TEST_F(ThreeDisks, NoArchiverOnDiskTwoEndsTheInstallationIncomplete)
{
	ASSERT_EQ(system(("mdel -i '" + m.dir + "/images/disk2.img' ::LHA.EXE").c_str()), 0);
	fs::remove(dir + "/host/disk2/LHA.EXE");
	// At disk 2: the change and a key, a key at the renderer's notice, yes at the fonts, a key
	// at each notice of the fonts and the textures; then disk 3 as always.
	const std::string keys = TO_DISKS + DISK_CHANGE + " " + " " + "y" + "  " + DISK_CHANGE +
				 " y" + CLOSING;
	m.images['A'] = {"images/disk1.img", "images/disk2.img", "images/disk3.img"};

	RunResult host = host_run({"disk1", "disk2", "disk3"}, keys);
	DosRun real = run_in_dosbox_x(m, "INSTALL.COM", keys);

	ASSERT_EQ(host.status, 1) << host.err;
	ASSERT_EQ(real.status, 1) << real.dosbox_output;
	expect_same_screens(real, host);
	EXPECT_EQ(tree(m.drive('C')), tree(dir + "/host/C"));
	EXPECT_EQ(read_file(m.drive('C') + "/AUTOEXEC.BAT"), AUTOEXEC);
	for (const char *archive : {"RENDER.LZH", "FONTS.LZH", "TEXTURES.LZH"}) {
		bool shown = false;

		for (const Snapshot &s : real.snapshots)
			for (int row = 3; row < 25; row++)
				shown = shown ||
					s.row_text(row).rfind(
						std::string(archive) +
							" could not be unpacked. Press any key to continue ...",
						0) == 0;
		EXPECT_TRUE(shown) << archive;
	}
	ASSERT_FALSE(real.snapshots.empty());
	EXPECT_EQ(real.snapshots.back().row_text(1).rfind(
			  "Morvalon 3D installation incomplete: 3 archives could not be unpacked.",
			  0),
		  0u)
		<< real.snapshots.back().row_text(1);
	// Disks 1 and 3 unpacked all the same.
	EXPECT_EQ(sample_differences(SAMPLE_SOURCE, m.drive('C') + "/MRV",
				     {SAMPLE_ARCHIVES[0], SAMPLE_ARCHIVES[1], SAMPLE_ARCHIVES[5],
				      SAMPLE_ARCHIVES[6], SAMPLE_ARCHIVES[7]}),
		  "");
}

// Disk 3 for disk 2: the prompt comes again, the same screen, until disk 2 is in. DOSBox-X
// changes when the screen asks, the emulated PC at its disk-change keys.
TEST_F(ThreeDisks, TheWrongDiskKeepsThePromptUntilTheRightOneIsIn)
{
	const std::string keys = TO_DISKS + DISK_CHANGE + " " + STAGE + CLOSING;
	fs::copy_file(m.dir + "/images/disk3.img", m.dir + "/images/disk3-again.img");
	m.images['A'] = {"images/disk1.img", "images/disk3.img", "images/disk2.img",
			 "images/disk3-again.img"};
	DosboxXOptions o;
	o.change_on_screens = {"Please insert disk #2", "Please insert disk #2",
			       "Please insert disk #3"};
	o.typed_ahead = {4}; // Enter at the path entry

	RunResult host = host_run({"disk1", "disk3", "disk2", "disk3"}, keys);
	DosRun real = run_in_dosbox_x(m, "INSTALL.COM", keys, o);

	ASSERT_EQ(host.status, 0) << host.err;
	ASSERT_EQ(real.status, 0) << real.dosbox_output;
	expect_same_screens(real, host);
	// The first prompt for disk 2 and the one after disk 3 was in: the same screen.
	size_t first = 0;
	while (first < real.snapshots.size() &&
	       real.snapshots[first].row_text(2).find("Please insert disk #2") == std::string::npos)
		first++;
	ASSERT_LT(first + 1, real.snapshots.size()) << real.screen_log;
	EXPECT_EQ(real.snapshots[first + 1].chars, real.snapshots[first].chars);
	EXPECT_EQ(real.snapshots[first + 1].attrs, real.snapshots[first].attrs);
	expect_installed(real);
}

} // namespace
