// The sample set's three floppy images installed in DOSBox-X, disks changed at the prompts, against the emulated PC's run.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "dosbox_x.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

// The archiver on the images and its twin on the emulated PC's disks. Today RECORD.COM, which
// unpacks nothing, and the host's twin of it; when the kit's own LHA.EXE lands, its DOS build goes
// here, its host build as the twin, and unpacks turns true: the installation on C: is then
// compared with sample/ file by file instead of by the archiver's calls.
const struct {
	std::string dos;	// copied over LHA.EXE on every image
	std::string host;	// a host program; empty: HOST_RECORD
	bool unpacks;
} ARCHIVER = {dos_program("RECORD.COM"), "", false};

const std::string CHANGE("\0\x61", 2);	// the emulated PC's disk-change key
const std::string AUTOEXEC = "@ECHO OFF\r\nPATH C:\\DOS\r\n";

// A default installation to C: from A: without the system test, up to the disk stage and after it.
const std::string TO_DISKS = " cy\ryaynyy", CLOSING = "yy";
const std::string STAGE = CHANGE + " y" + CHANGE + " y";	// yes at the fonts and the examples

// The archiver's calls of that installation, as the manifests give them.
const std::vector<std::string> ARCHIVER_CALLS = {
	"X ANIMATOR.LZH C:\\MRV\\ANIMATOR", "X TOOLS.LZH C:\\MRV\\TOOLS",
	"X RENDER.LZH C:\\MRV\\RENDER", "X FONTS.LZH C:\\MRV\\FONTS",
	"X TEXTURES.LZH C:\\MRV\\GIF\\TEXTURES", "X OBJECTS.LZH C:\\MRV\\OBJECTS",
	"X EX0.LZH C:\\MRV\\EX0", "X EX1.LZH C:\\MRV\\EX1",
};

// Where each archive folder of sample/ lands under C:\MRV.
const struct {
	const char *source, *installed;
} UNPACKED[] = {
	{"disk1/ANIMATOR", "ANIMATOR"}, {"disk1/TOOLS", "TOOLS"}, {"disk2/RENDER", "RENDER"},
	{"disk2/FONTS", "FONTS"}, {"disk2/TEXTURES", "GIF/TEXTURES"}, {"disk3/OBJECTS", "OBJECTS"},
	{"disk3/EX0", "EX0"}, {"disk3/EX1", "EX1"},
};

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

std::vector<std::string> archiver_calls(const std::string &records)
{
	std::vector<std::string> calls;
	std::istringstream in(records);
	std::string line;

	while (std::getline(in, line)) {
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		size_t at = line.find("tail X ");
		if (at != std::string::npos)
			calls.push_back(line.substr(at + 5));
	}
	return calls;
}

// The images of the sample set in DOSBox-X, and the emulated PC's disks holding what they hold.
class ThreeDisks : public testing::Test {
protected:
	std::string dir;
	DosMachine m;

	void SetUp() override
	{
		if (!dosbox_x_missing().empty())
			GTEST_SKIP() << dosbox_x_missing();
		if (system("command -v mformat >/dev/null 2>&1") != 0)
			GTEST_SKIP() << "mtools is not installed (Debian's package mtools): no floppy images";
		dir = scratch_for_current_test();
		m = dos_machine(dir + "/dos", "C");
		write_file(m.drive('C') + "/AUTOEXEC.BAT", AUTOEXEC);
		ASSERT_EQ(system(("\"" MAKE_FLOPPIES "\" \"" SAMPLE_SET "\" \"" +
				  dos_program("RECORD.COM") + "\" \"" + m.dir + "/images\" >/dev/null").c_str()),
			  0);
		for (const char *disk : {"disk1", "disk2", "disk3"}) {
			std::string image = m.dir + "/images/" + disk + ".img", folder = dir + "/host/" + disk;

			ASSERT_EQ(system(("mcopy -o -i '" + image + "' '" + ARCHIVER.dos + "' ::LHA.EXE").c_str()), 0);
			fs::create_directories(folder);
			ASSERT_EQ(system(("mcopy -s -i '" + image + "' '::*' '" + folder + "/'").c_str()), 0);
			// The programs on the disks run as their twins on the emulated PC.
			if (ARCHIVER.host.empty())
				write_file(folder + "/LHA.EXE", HOST_RECORD, true);
			else
				fs::copy_file(ARCHIVER.host, folder + "/LHA.EXE", fs::copy_options::overwrite_existing);
			if (path_exists(folder + "/MORVTEST.EXE"))
				write_file(folder + "/MORVTEST.EXE", HOST_RECORD, true);
		}
		write_file(dir + "/host/C/AUTOEXEC.BAT", AUTOEXEC);
	}

	// The installer on the emulated PC, the disks in the drive in this order.
	RunResult host_run(const std::vector<std::string> &disks, const std::string &keys)
	{
		std::string list;

		for (const std::string &d : disks)
			list += (list.empty() ? "" : ":") + dir + "/host/" + d;
		return run_program(INSTALL_BIN, {{"DOS_FPU", "80387"}, {"DOS_DRIVE_C", dir + "/host/C"},
						 {"DOS_DRIVE_A", list}, {"RECORD_LOG", dir + "/host/RECORD.LOG"}},
				   keys, dir + "/host");
	}

	void expect_installed(const DosRun &real)
	{
		EXPECT_EQ(tree(m.drive('C')), tree(dir + "/host/C"));
		EXPECT_EQ(read_file(m.drive('C') + "/AUTOEXEC.BAT"), AUTOEXEC);
		for (const char *boot_file : {"AUTOEXEC.MRV", "MORVDEMO.BAT"})
			EXPECT_TRUE(fs::is_regular_file(m.drive('C') + "/" + boot_file)) << boot_file;
		if (!ARCHIVER.unpacks) {
			EXPECT_EQ(archiver_calls(real.records), ARCHIVER_CALLS) << real.records;
			return;
		}
		auto installed = tree(m.drive('C') + "/MRV");
		for (const auto &u : UNPACKED) {
			std::string source = std::string(SAMPLE_SOURCE) + "/" + u.source;

			for (const auto &e : fs::recursive_directory_iterator(source)) {
				std::string rel = upper(std::string(u.installed) + "/" +
							fs::relative(e.path(), source).string());

				ASSERT_TRUE(installed.count(rel)) << rel << " was not unpacked";
				if (e.is_regular_file()) {
					EXPECT_EQ(installed[rel], read_file(e.path().string())) << rel;
				}
			}
		}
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

// Disk 3 for disk 2: the prompt comes again, the same screen, until disk 2 is in. DOSBox-X
// changes when the screen asks, the emulated PC at its disk-change keys.
TEST_F(ThreeDisks, TheWrongDiskKeepsThePromptUntilTheRightOneIsIn)
{
	const std::string keys = TO_DISKS + CHANGE + " " + STAGE + CLOSING;
	fs::copy_file(m.dir + "/images/disk3.img", m.dir + "/images/disk3-again.img");
	m.images['A'] = {"images/disk1.img", "images/disk3.img", "images/disk2.img",
			 "images/disk3-again.img"};
	DosboxXOptions o;
	o.change_on_screens = {"Please insert disk #2", "Please insert disk #2", "Please insert disk #3"};
	o.typed_ahead = {4};	// Enter at the path entry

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
