// The emulated PC: drive map, DOS names on host folders, error codes, programs run, standard output.
#include <algorithm>
#include <filesystem>

#include "harness.h"
#include "in_process.h"
#include "keys.h"

#include "../../platform/backend.h"
#include "../../platform/platform.h"

namespace fs = std::filesystem;

TEST_F(MachineTest, DrivesAreSelectedOnlyWhenMapped)
{
	map("AD");
	EXPECT_EQ(current_drive(), 3);
	select_drive(4);
	EXPECT_EQ(current_drive(), 4);
	select_drive(17); // Q: has no folder
	EXPECT_EQ(current_drive(), 4);
	select_drive(1);
	EXPECT_EQ(current_drive(), 1);
}

TEST_F(MachineTest, StartDriveIsCWhenMappedElseTheLowest)
{
	std::string why;

	unsetenv("DOS_DRIVE_C");
	map("DB");
	EXPECT_EQ(current_drive(), 2);
	setenv("DOS_START_DRIVE", "D", 1);
	ASSERT_EQ(machine_boot(&why), 0) << why;
	EXPECT_EQ(current_drive(), 4);
	setenv("DOS_START_DRIVE", "Q", 1);
	EXPECT_EQ(machine_boot(&why), -1);
	EXPECT_NE(why.find("Q"), std::string::npos) << why;
	unsetenv("DOS_START_DRIVE");
}

TEST_F(MachineTest, BootRefusesAMapWithoutDrivesOrWithAMissingFolder)
{
	std::string why;

	unsetenv("DOS_DRIVE_C");
	EXPECT_EQ(machine_boot(&why), -1);
	EXPECT_NE(why.find("DOS_DRIVE_C"), std::string::npos) << why;
	map("C");
	setenv("DOS_DRIVE_E", (root + "/nowhere").c_str(), 1);
	EXPECT_EQ(machine_boot(&why), -1);
	EXPECT_NE(why.find("nowhere"), std::string::npos) << why;
	unsetenv("DOS_DRIVE_E");
}

TEST_F(MachineTest, NewNamesAreUpperCase83AndLookupIgnoresCase)
{
	struct Case {
		const char *dos;
		const char *host;
	} cases[] = {
		{"config2.mrv", "CONFIG2.MRV"},
		{"C:\\b1", "B1"},
		{"longfilename.text", "LONGFILE.TEX"},
		{"readme", "README"},
	};

	for (const Case &c : cases) {
		Stream *s = stream_open(c.dos, "w");
		ASSERT_TRUE(s) << c.dos;
		stream_close(s);
		EXPECT_TRUE(path_exists(drive('C') + "/" + c.host)) << c.dos;
	}
	// Found again whatever the case, also through a host name in lower case.
	write_file(drive('C') + "/Mixed/lower.txt", "x");
	EXPECT_TRUE(stream_open("MIXED\\LOWER.TXT", "r"));
	EXPECT_TRUE(stream_open("c:\\mixed\\Lower.Txt", "r"));
	stream_close_all();
	EXPECT_EQ(make_dir("\\mixed\\new"), 0);
	EXPECT_TRUE(path_exists(drive('C') + "/Mixed/NEW"));
}

// What a DOS program reads from path, or "(error N)".
std::string dos_contents(const char *path)
{
	char buf[64];
	unsigned done;
	int h, err = dos_open(path, &h);

	if (err)
		return "(error " + std::to_string(err) + ")";
	err = dos_read(h, buf, sizeof(buf), &done);
	dos_close(h);
	return err ? "(error " + std::to_string(err) + ")" : std::string(buf, done);
}

// A run past the lookups after which the machine watches its folders.
void lookups_until_watched()
{
	int h;

	for (int i = 0; i < LOOKUPS_BEFORE_WATCHING; i++)
		dos_open("\\NONE", &h);
}

// The machine keeps a map of each folder's names; what changes behind its back is seen at once,
// in a short run and in one that watches its folders.
void follows_changes_behind_its_back(const std::string &dir)
{
	int h;

	ASSERT_EQ(dos_make_dir("\\DIR"), 0);
	// New names of its own: the folder is read, and the map follows the machine's creates.
	for (int i = 0; i < 40; i++) {
		std::string name = "\\DIR\\NEW" + std::to_string(i) + ".TXT";

		ASSERT_EQ(dos_create(name.c_str(), &h), 0);
		dos_close(h);
	}
	// Added between two DOS calls, by a host process and by the test itself, in lower case.
	ASSERT_EQ(system(("printf host > '" + dir + "/host.txt'").c_str()), 0);
	EXPECT_EQ(dos_contents("\\DIR\\HOST.TXT"), "host");
	write_file(dir + "/Other.Txt", "other");
	EXPECT_EQ(dos_contents("\\DIR\\OTHER.TXT"), "other");
	// A create finds the host's file under another case: it is emptied, no second name made.
	write_file(dir + "/late.txt", "late");
	ASSERT_EQ(dos_create("\\DIR\\LATE.TXT", &h), 0);
	dos_close(h);
	EXPECT_EQ(read_file(dir + "/late.txt"), "");
	EXPECT_FALSE(path_exists(dir + "/LATE.TXT"));
	// Of two names that DOS reads as one, the first in sorted order.
	write_file(dir + "/LATE.txt", "first");
	EXPECT_EQ(dos_contents("\\DIR\\LATE.TXT"), "first");
	// Deleted and renamed behind its back.
	fs::remove(dir + "/host.txt");
	EXPECT_EQ(dos_contents("\\DIR\\HOST.TXT"), "(error 2)");
	fs::rename(dir + "/Other.Txt", dir + "/moved.txt");
	EXPECT_EQ(dos_contents("\\DIR\\OTHER.TXT"), "(error 2)");
	EXPECT_EQ(dos_contents("\\DIR\\MOVED.TXT"), "other");
	// The machine's own delete and a name made again.
	ASSERT_EQ(dos_delete("\\DIR\\NEW7.TXT"), 0);
	EXPECT_EQ(dos_contents("\\DIR\\NEW7.TXT"), "(error 2)");
	write_file(dir + "/new7.txt", "again");
	EXPECT_EQ(dos_contents("\\DIR\\NEW7.TXT"), "again");
	EXPECT_EQ(dos_contents("\\DIR\\NEW8.TXT"), "");
}

TEST_F(MachineTest, FolderNamesFollowChangesMadeBehindTheMachinesBack)
{
	follows_changes_behind_its_back(drive('C') + "/DIR");
}

TEST_F(MachineTest, WatchedFolderNamesFollowChangesMadeBehindTheMachinesBack)
{
	lookups_until_watched();
	follows_changes_behind_its_back(drive('C') + "/DIR");
}

// More changes behind its back than the kernel queues for the machine between two of its calls:
// what the queue lost is read from the folder again.
TEST_F(MachineTest, FolderNamesFollowMoreChangesThanTheKernelQueues)
{
	lookups_until_watched();
	std::string dir = drive('C') + "/MANY";
	int queued = std::stoi(read_file("/proc/sys/fs/inotify/max_queued_events"));
	int h;

	ASSERT_EQ(dos_make_dir("\\MANY"), 0);
	ASSERT_EQ(dos_create("\\MANY\\FIRST.TXT", &h), 0);
	dos_close(h);
	for (int i = 0; i <= queued; i++)
		write_file(dir + "/m" + std::to_string(i), "");
	write_file(dir + "/last.txt", "last");
	EXPECT_EQ(dos_contents("\\MANY\\LAST.TXT"), "last");
	EXPECT_EQ(dos_contents(("\\MANY\\M" + std::to_string(queued / 2)).c_str()), "");
}

TEST_F(MachineTest, MakeDirReportsDosErrorCodes)
{
	map("D");
	write_file(drive('C') + "/FILE", "x");
	struct Case {
		const char *path;
		int result, error;
	} cases[] = {
		{"\\MRV", 0, 0},	{"\\MRV", -1, 5}, // exists
		{"\\file", -1, 5},			  // a file stands there
		{"\\NO\\MRV", -1, 3},			  // parent missing
		{"\\FILE\\SUB", -1, 3},			  // parent is a file
		{"Q:\\MRV", -1, 3},			  // no such drive
		{"D:\\MRV", 0, 0},	{"\\BAD*NAME", -1, 3},
	};

	for (const Case &c : cases) {
		dos_error = 0;
		EXPECT_EQ(make_dir(c.path), c.result) << c.path;
		EXPECT_EQ(dos_error, c.error) << c.path;
	}
	EXPECT_TRUE(std::filesystem::is_directory(drive('D') + "/MRV"));
}

TEST_F(MachineTest, FilesOpenAndCreateWithDosErrors)
{
	int h;

	std::filesystem::create_directories(drive('C') + "/DIR");
	EXPECT_EQ(dos_open("MISSING.TXT", &h), 2);
	EXPECT_EQ(dos_open("\\NODIR\\X.TXT", &h), 3);
	EXPECT_EQ(dos_create("\\NODIR\\X.TXT", &h), 3);
	EXPECT_EQ(dos_create("DIR", &h), 5);
	EXPECT_EQ(dos_open("DIR", &h), 5);
}

TEST_F(MachineTest, CurrentDirectoryIsKeptPerDrive)
{
	map("D");
	std::filesystem::create_directories(drive('C') + "/MRV/RENDER");
	std::filesystem::create_directories(drive('D') + "/DATA");
	EXPECT_EQ(change_dir("\\mrv"), 0);
	EXPECT_EQ(change_dir("D:\\DATA"), 0);
	EXPECT_EQ(current_drive(), 3);
	EXPECT_EQ(change_dir("render"), 0);
	EXPECT_EQ(change_dir("\\nowhere"), -1);
	EXPECT_TRUE(stream_open("HERE.TXT", "w"));
	select_drive(4);
	EXPECT_TRUE(stream_open("THERE.TXT", "w"));
	stream_close_all();
	EXPECT_TRUE(path_exists(drive('C') + "/MRV/RENDER/HERE.TXT"));
	EXPECT_TRUE(path_exists(drive('D') + "/DATA/THERE.TXT"));
	EXPECT_EQ(change_dir("C:\\"), 0);
	select_drive(3);
	EXPECT_TRUE(stream_open("ROOT.TXT", "w"));
	stream_close_all();
	EXPECT_TRUE(path_exists(drive('C') + "/ROOT.TXT"));
}

TEST_F(MachineTest, StandardOutputIsATeletypeAtTheHardwareCursor)
{
	for (int i = 0; i < 2000; i++)
		machine.cells[i] = 0x1e20;
	machine.cells[24 * 80 + 3] = 0x4f41; // under the cursor at the scroll: not copied
	bios_set_cursor(12, 70);
	write_stdout("abcdefghijkl\tX");
	// Wrapped at column 80, the tab to the next multiple of 8.
	EXPECT_EQ(row(12).substr(70), "abcdefghij");
	EXPECT_EQ(row(13).substr(0, 9), "kl      X");
	EXPECT_EQ(attr(12, 75), 0x1e);
	bios_set_cursor(24, 3);
	unsigned done;
	dos_write(DOS_STDOUT, "\n", 1, &done);
	EXPECT_EQ(row(11).substr(70), "abcdefghij");
	EXPECT_EQ(machine.cursor_row, 24);
	EXPECT_EQ(machine.cursor_col, 3);
	// The new bottom row is light grey on black, whatever the cursor stood on.
	EXPECT_EQ(attr(24, 0), 0x07);
	EXPECT_EQ(attr(24, 3), 0x07);
	EXPECT_EQ(ch(23, 3), 'A');
	// Each "\n" of the program goes out as CR LF.
	write_stdout("\nend");
	EXPECT_EQ(row(24).substr(0, 3), "end");
}

class Programs : public MachineTest {
protected:
	void SetUp() override
	{
		MachineTest::SetUp();
		map("A");
		std::filesystem::create_directories(drive('A') + "/BIN");
		write_file(drive('A') + "/BIN/Tool.exe",
			   "#!/bin/sh\nprintf '%s|' \"$@\" > ARGS.TXT\npwd >> ARGS.TXT\n"
			   "echo from the tool\nexit ${CODE:-0}\n",
			   true);
		write_file(drive('A') + "/BIN/BOTH.COM", "#!/bin/sh\necho com\n", true);
		write_file(drive('A') + "/BIN/BOTH.EXE", "#!/bin/sh\necho exe\nexit 9\n", true);
		write_file(drive('A') + "/BIN/PLAIN.EXE", "#!/bin/sh\n", false);
		select_drive(1);
	}
};

TEST_F(Programs, RunAndWaitPassesTheTailAndCollectsTheExitCode)
{
	static const char *const args[] = {"X", "ANIM.LZH", "C:\\MRV\\ANIMATOR", 0};

	change_dir("\\BIN");
	bios_set_cursor(3, 0);
	EXPECT_EQ(run_and_wait("A:\\BIN\\TOOL.EXE", args), 0);
	std::string args_file = read_file(drive('A') + "/BIN/ARGS.TXT");
	EXPECT_EQ(args_file, "X|ANIM.LZH|C:\\MRV\\ANIMATOR|" +
				     std::filesystem::canonical(drive('A') + "/BIN").string() +
				     "\n");
	EXPECT_EQ(row(3).substr(0, 13), "from the tool");
	EXPECT_EQ(machine.cursor_row, 4);
	EXPECT_EQ(machine.cursor_col, 0);

	setenv("CODE", "300", 1);
	EXPECT_EQ(run_and_wait("tool.exe", args), 300 & 0xff);
	unsetenv("CODE");
}

TEST_F(Programs, WithoutExtensionComComesBeforeExe)
{
	static const char *const none[] = {0};

	EXPECT_EQ(run_and_wait("\\bin\\both", none), 0);
	EXPECT_EQ(run_and_wait("\\bin\\both.exe", none), 9);
	EXPECT_EQ(run_and_wait("\\bin\\tool", none), 0);
}

TEST_F(Programs, FailuresToStartGiveMinusOne)
{
	static const char *const none[] = {0};
	std::string a126(126, 'a'), a127(127, 'a');
	const char *const fits[] = {a126.c_str(), 0};
	const char *const too_long[] = {a127.c_str(), 0};
	const char *const two_too_long[] = {a126.c_str() + 1, "b", 0};

	EXPECT_EQ(run_and_wait("morvtest.exe", none), -1);
	EXPECT_EQ(run_and_wait("\\BIN\\PLAIN.EXE", none), -1);
	EXPECT_EQ(run_and_wait("\\BIN", none), -1);
	EXPECT_EQ(run_and_wait("Q:\\TOOL.EXE", none), -1);
	EXPECT_EQ(run_and_wait("\\BIN\\TOOL.EXE", fits), 0);
	EXPECT_EQ(run_and_wait("\\BIN\\TOOL.EXE", too_long), -1);
	EXPECT_EQ(run_and_wait("\\BIN\\TOOL.EXE", two_too_long), -1);
}

TEST_F(Programs, AFailureToStartSaysWhyInDosError)
{
	static const char *const none[] = {0};
	std::string a127(127, 'a');
	const char *const too_long[] = {a127.c_str(), 0};
	const struct {
		const char *path;
		const char *const *args;
		int error;
	} cases[] = {
		{"morvtest.exe", none, ERROR_FILE_NOT_FOUND},
		{"\\BIN\\NONE", none, ERROR_FILE_NOT_FOUND},
		{"\\BIN\\TOOL.EXE", too_long, ERROR_BAD_FORMAT},
	};

	for (const auto &c : cases) {
		dos_error = 0;
		EXPECT_EQ(run_and_wait(c.path, c.args), -1) << c.path;
		EXPECT_EQ(dos_error, c.error) << c.path;
	}
}

TEST_F(Programs, KeysAreNotHandedToTheChild)
{
	static const char *const none[] = {0};

	write_file(drive('A') + "/EAT.EXE", "#!/bin/sh\nread x; echo \"got $x\"\n", true);
	keys("yz");
	EXPECT_EQ(run_and_wait("\\EAT.EXE", none), 0);
	EXPECT_EQ(read_key(), 'y');
	EXPECT_EQ(key_waiting(), 1);
	EXPECT_EQ(read_key(), 'z');
	// At the end of the keys DOS says one is waiting, and reading it ends the program.
	EXPECT_EQ(key_waiting(), 1);
	EXPECT_ENDS(read_key(), 3);
}

TEST_F(MachineTest, FaultsRefuseCreationAndCutFilesShort)
{
	std::string why;

	map("D");
	write_file(drive('C') + "/KEEP.TXT", "kept\r\n");
	setenv("DOS_FAULTS", "write-protect=c,disk-full=10", 1);
	ASSERT_EQ(machine_boot(&why), 0) << why;
	unsetenv("DOS_FAULTS");
	EXPECT_EQ(make_dir("C:\\MRV"), -1);
	EXPECT_EQ(dos_error, 19);
	EXPECT_FALSE(stream_open("C:\\NEW.TXT", "w"));
	EXPECT_FALSE(path_exists(drive('C') + "/NEW.TXT"));
	Stream *in = stream_open("C:\\KEEP.TXT", "r");
	ASSERT_TRUE(in);
	stream_close(in);

	// The disks fill up after ten bytes: the write that passes them comes up short.
	Stream *s = stream_open("D:\\ONE.TXT", "w");
	ASSERT_TRUE(s);
	stream_puts(s, "012345\n");
	EXPECT_EQ(stream_close(s), 0);
	s = stream_open("D:\\TWO.TXT", "w");
	ASSERT_TRUE(s);
	stream_puts(s, "abcdef\n");
	EXPECT_EQ(stream_close(s), -1);
	EXPECT_EQ(read_file(drive('D') + "/ONE.TXT"), "012345\r\n");
	EXPECT_EQ(read_file(drive('D') + "/TWO.TXT"), "ab");
	// Emptied, a file gives its bytes back, as on a disk: room for two again.
	s = stream_open("D:\\TWO.TXT", "w");
	ASSERT_TRUE(s);
	stream_puts(s, "cd");
	EXPECT_EQ(stream_close(s), 0);
	EXPECT_EQ(read_file(drive('D') + "/TWO.TXT"), "cd");

	setenv("DOS_FAULTS", "disk-full=lots", 1);
	EXPECT_EQ(machine_boot(&why), -1);
	EXPECT_NE(why.find("DOS_FAULTS"), std::string::npos);
	unsetenv("DOS_FAULTS");
}

class Floppy : public MachineTest {
protected:
	std::string disk(int n) const
	{
		return root + "/disk" + std::to_string(n);
	}

	void SetUp() override
	{
		MachineTest::SetUp();
		for (int n = 1; n <= 3; n++) {
			write_file(disk(n) + "/DISK" + std::to_string(n) + ".ID", "");
			std::filesystem::create_directories(disk(n) + "/SUB");
		}
		setenv("DOS_DRIVE_A", (disk(1) + ":" + disk(2) + ":" + disk(3)).c_str(), 1);
		map("C");
	}

	// The number of the disk in A:, seen through the files on it.
	int in_drive() const
	{
		for (int n = 1; n <= 3; n++) {
			Stream *s = stream_open(("A:\\DISK" + std::to_string(n) + ".ID").c_str(),
						"r");

			if (s) {
				stream_close(s);
				return n;
			}
		}
		return 0;
	}
};

TEST_F(Floppy, TheMachinesKeyChangesDisksAndNeverReachesTheProgram)
{
	keys(DISK_CHANGE + "x" + DISK_CHANGE + DISK_CHANGE + F1 + DISK_CHANGE);
	change_dir("A:\\SUB");
	EXPECT_EQ(in_drive(), 1);
	EXPECT_EQ(read_key(), 'x');
	EXPECT_EQ(in_drive(), 2);
	// As with a disk swapped by hand, the drive keeps its current directory.
	EXPECT_EQ(machine.drives[0].cwd, "\\SUB");
	// Two changes before the next key: past the last disk comes the first.
	EXPECT_EQ(key_waiting(), 1);
	EXPECT_EQ(in_drive(), 1);
	EXPECT_EQ(read_key(), 0);
	EXPECT_EQ(read_key(), ';');
	EXPECT_EQ(key_waiting(), 1); // the end of the input, after one more change
	EXPECT_EQ(in_drive(), 2);
	EXPECT_ENDS(read_key(), 3);
}

TEST_F(Floppy, AProgramRunSeesTheDiskInTheDrive)
{
	static const char *const none[] = {0};

	for (int n = 1; n <= 3; n++)
		write_file(disk(n) + "/SHOW.EXE",
			   "#!/bin/sh\necho \"$DOS_DRIVE_A\" > \"$DOS_DRIVE_A/SEEN.TXT\"\n", true);
	keys(DISK_CHANGE + " ");
	read_key();
	EXPECT_EQ(run_and_wait("A:\\SHOW.EXE", none), 0);
	EXPECT_EQ(read_file(disk(2) + "/SEEN.TXT"),
		  std::filesystem::canonical(disk(2)).string() + "\n");
}

TEST_F(Floppy, BootRefusesAListWithAMissingDisk)
{
	std::string why;

	setenv("DOS_DRIVE_A", (disk(1) + ":" + root + "/nowhere").c_str(), 1);
	EXPECT_EQ(machine_boot(&why), -1);
	EXPECT_NE(why.find("nowhere"), std::string::npos) << why;
	setenv("DOS_DRIVE_A", (disk(1) + ":").c_str(), 1);
	EXPECT_EQ(machine_boot(&why), -1);
}

TEST_F(MachineTest, ARelativeDriveFolderStillRunsItsPrograms)
{
	static const char *const none[] = {0};

	write_file(drive('A') + "/BIN/RUN.EXE", "#!/bin/sh\ntouch RAN.TXT\n", true);
	setenv("DOS_DRIVE_A", std::filesystem::relative(drive('A')).c_str(), 1);
	map("C");
	select_drive(1);
	change_dir("\\BIN");
	EXPECT_EQ(run_and_wait("A:\\BIN\\RUN.EXE", none), 0);
	EXPECT_TRUE(path_exists(drive('A') + "/BIN/RAN.TXT"));
}

// MS-DOS's device names, bare, with an extension, in any case and folder: DOS opens the device,
// so that no file of that name can be made, read or deleted, even where the host folder holds one.
TEST_F(MachineTest, ADevicesNameIsNoFileOfTheDrive)
{
	static const char *const names[] = {
		"CON",	"\\DIR\\con.txt", "PRN.LZH",  "AUX",	       "NUL.X",
		"COM1", "DIR\\COM2",	  "COM3.DAT", "com4",	       "\\LPT1.LZH",
		"LPT2", "LPT3.TXT",	  "CLOCK$",   "DIR\\clock$.x",
	};
	int h;

	fs::create_directories(drive('C') + "/DIR");
	write_file(drive('C') + "/DIR/CON.TXT", "a host file DOS cannot reach");
	for (const char *name : names) {
		EXPECT_EQ(dos_create(name, &h), 5) << name;
		EXPECT_EQ(dos_open(name, &h), 5) << name;
		EXPECT_EQ(dos_delete(name), 5) << name;
	}
	EXPECT_EQ(read_file(drive('C') + "/DIR/CON.TXT"), "a host file DOS cannot reach");
	EXPECT_EQ(std::distance(fs::directory_iterator(drive('C')), fs::directory_iterator()), 1);
	EXPECT_EQ(std::distance(fs::directory_iterator(drive('C') + "/DIR"),
				fs::directory_iterator()),
		  1);
	// Names that only begin like a device's are files.
	for (const char *name : {"CONS.TXT", "COM5", "LPT", "NULL.X"}) {
		EXPECT_EQ(dos_create(name, &h), 0) << name;
		dos_close(h);
	}
}

// The lengths DOSBox 0.74 takes (tests/dos's probe holds the machine to it at every length):
// 79 characters after the drive, and a relative path joined to the current directory 80.
TEST_F(MachineTest, APathLongerThanDosTakesIsNotFound)
{
	const std::string level8 = "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF"
				   "\\GGGGGGGG\\HHHHHHHH"; // 72
	std::string ups;
	int h;

	for (int i = 0; i < 6; i++)
		ups += "\\AAAAAAAA\\..";
	std::string folders = level8;
	std::replace(folders.begin(), folders.end(), '\\', '/');
	fs::create_directories(drive('C') + folders);
	struct Case {
		const char *cwd;
		std::string path;
		int error; // of a create
	} cases[] = {
		{"\\", "C:" + level8 + "\\ABCDEF", 0},	 // 79
		{"\\", "C:" + level8 + "\\ABCDEFG", 3},	 // 80
		{"\\", level8 + "\\BCDEFG", 0},		 // 79 without the drive
		{"\\", level8 + "\\BCDEFGH", 3},	 // 80
		{"\\", "\\X" + std::string(77, 'A'), 0}, // a name DOS cuts to 8, 79 as written
		{"\\", "\\Y" + std::string(78, 'A'), 3}, // 80 as written
		{"\\", ups + "\\ZZZZZZ", 0},		 // ".." counts as written: 79
		{"\\", ups + "\\ZZZZZZZ", 3},		 // 80
		{level8.c_str(), "ABCDEFG", 0},		 // 72 + 1 + 7
		{level8.c_str(), "C:ABCDEFGH", 3},	 // 72 + 1 + 8
		{level8.c_str(), "I\\..\\J", 0},	 // joined 79, then resolved
		{level8.c_str(), "II\\..\\JJ", 3},	 // joined 81
	};
	for (const Case &c : cases) {
		ASSERT_EQ(dos_change_dir(c.cwd), 0);
		int err = dos_create(c.path.c_str(), &h);
		EXPECT_EQ(err, c.error) << c.cwd << " " << c.path;
		if (!err)
			dos_close(h);
		EXPECT_EQ(dos_make_dir(c.path.c_str()) == 3, c.error == 3) << c.path;
		EXPECT_EQ(dos_open(c.path.c_str(), &h) == 3, c.error == 3) << c.path;
	}
	// A current directory of 80, as a relative change makes it, is one a child starts in.
	ASSERT_EQ(dos_change_dir(level8.c_str()), 0);
	ASSERT_EQ(dos_make_dir("ABCDEFX"), 0);
	ASSERT_EQ(dos_change_dir("ABCDEFX"), 0);
	ASSERT_EQ(machine.drives[2].cwd.size(), 80u);
	setenv("DOS_CWD_C", machine.drives[2].cwd.c_str(), 1);
	std::string why;
	EXPECT_EQ(machine_boot(&why), 0) << why;
	unsetenv("DOS_CWD_C");
	EXPECT_EQ(machine.drives[2].cwd, level8 + "\\ABCDEFX");
}

// Names DOS cannot hold are hidden from its searches, and the user hears of them once a folder.
TEST_F(MachineTest, ASearchTellsOnceOfTheNamesItHides)
{
	for (const char *name : {"longname1.txt", "longname2.txt", "ok.txt", "sp ace.txt",
				 "ctl\x01.txt", "a.txt", "A.TXT"})
		write_file(drive('C') + "/N/" + name, "x");
	DirSearch search;
	DirEntry e;
	std::vector<std::string> found;

	for (int pass = 0; pass < 2; pass++) {
		testing::internal::CaptureStderr();
		found.clear();
		for (int r = dir_first("\\N\\*.*", 0, &search, &e); !r; r = dir_next(&search, &e))
			found.push_back(e.name);
		std::string told = testing::internal::GetCapturedStderr();
		EXPECT_EQ(found, (std::vector<std::string>{"A.TXT", "OK.TXT"}));
		if (pass)
			EXPECT_EQ(told, "");
		else
			EXPECT_EQ(told, "DOS: C:\\N: 5 names DOS cannot hold, hidden from DOS: "
					"\"a.txt\", \"ctl\\x01.txt\", ...\n");
	}
	// A folder of DOS names only says nothing.
	write_file(drive('C') + "/M/FINE.TXT", "x");
	testing::internal::CaptureStderr();
	EXPECT_EQ(dir_first("\\M\\*.*", 0, &search, &e), 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A command line longer than DOS's tail never reaches the program cut: the machine refuses it.
TEST(MachineStart, ACommandTailOverDossIsRefused)
{
	std::string fits(125, 'a'), over(126, 'a');
	std::string out = scratch_for_current_test() + "/err";
	std::string run = std::string("DOS_DRIVE_C=") + scratch_for_current_test() + " " + LHA_BIN;

	// The program maps what the environment names: C: alone, whatever an earlier test left.
	for (char d = 'A'; d <= 'Z'; d++)
		unsetenv((std::string("DOS_DRIVE_") + d).c_str());
	// " l " and 123 more: 126 characters of tail, then 127.
	EXPECT_NE(WEXITSTATUS(system((run + " " + fits + " 2>" + out).c_str())), 255);
	EXPECT_EQ(WEXITSTATUS(system((run + " " + over + " 2>" + out).c_str())), 255);
	EXPECT_EQ(read_file(out),
		  "lha: the command line is 127 characters long; DOS takes 126 after the "
		  "program's name\n");
}
