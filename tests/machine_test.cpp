// The emulated PC: drive map, DOS names on host folders, error codes, programs run, standard output.
#include <filesystem>

#include "harness.h"
#include "in_process.h"

#include "../platform/platform.h"

using Machine_ = EmulatedPc;

TEST_F(Machine_, DrivesAreSelectedOnlyWhenMapped)
{
	map("AD");
	EXPECT_EQ(current_drive(), 3);
	select_drive(4);
	EXPECT_EQ(current_drive(), 4);
	select_drive(17);	// Q: has no folder
	EXPECT_EQ(current_drive(), 4);
	select_drive(1);
	EXPECT_EQ(current_drive(), 1);
}

TEST_F(Machine_, StartDriveIsCWhenMappedElseTheLowest)
{
	std::string why;

	unsetenv("DOS_DRIVE_C");
	map("DB");
	EXPECT_EQ(current_drive(), 2);
	setenv("DOS_START_DRIVE", "D", 1);
	ASSERT_EQ(machine_boot(true, &why), 0) << why;
	EXPECT_EQ(current_drive(), 4);
	setenv("DOS_START_DRIVE", "Q", 1);
	EXPECT_EQ(machine_boot(true, &why), 2);
	EXPECT_NE(why.find("Q"), std::string::npos) << why;
	unsetenv("DOS_START_DRIVE");
}

TEST_F(Machine_, BootRefusesAMapWithoutDrivesOrWithAMissingFolder)
{
	std::string why;

	unsetenv("DOS_DRIVE_C");
	EXPECT_EQ(machine_boot(true, &why), 2);
	EXPECT_EQ(machine_boot(false, &why), 0);
	setenv("DOS_DRIVE_E", (root + "/nowhere").c_str(), 1);
	EXPECT_EQ(machine_boot(true, &why), 2);
	EXPECT_NE(why.find("nowhere"), std::string::npos) << why;
	unsetenv("DOS_DRIVE_E");
}

TEST_F(Machine_, NewNamesAreUpperCase83AndLookupIgnoresCase)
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

TEST_F(Machine_, MakeDirReportsDosErrorCodes)
{
	map("D");
	write_file(drive('C') + "/FILE", "x");
	struct Case {
		const char *path;
		int result, error;
	} cases[] = {
		{"\\MRV", 0, 0},
		{"\\MRV", -1, 5},	// exists
		{"\\file", -1, 5},	// a file stands there
		{"\\NO\\MRV", -1, 3},	// parent missing
		{"\\FILE\\SUB", -1, 3},	// parent is a file
		{"Q:\\MRV", -1, 3},	// no such drive
		{"D:\\MRV", 0, 0},
		{"\\BAD*NAME", -1, 3},
	};

	for (const Case &c : cases) {
		dos_error = 0;
		EXPECT_EQ(make_dir(c.path), c.result) << c.path;
		EXPECT_EQ(dos_error, c.error) << c.path;
	}
	EXPECT_TRUE(std::filesystem::is_directory(drive('D') + "/MRV"));
}

TEST_F(Machine_, FilesOpenAndCreateWithDosErrors)
{
	int h;

	std::filesystem::create_directories(drive('C') + "/DIR");
	EXPECT_EQ(dos_open("MISSING.TXT", &h), 2);
	EXPECT_EQ(dos_open("\\NODIR\\X.TXT", &h), 3);
	EXPECT_EQ(dos_create("\\NODIR\\X.TXT", &h), 3);
	EXPECT_EQ(dos_create("DIR", &h), 5);
	EXPECT_EQ(dos_open("DIR", &h), 5);
}

TEST_F(Machine_, CurrentDirectoryIsKeptPerDrive)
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

TEST_F(Machine_, StandardOutputIsATeletypeAtTheHardwareCursor)
{
	for (int i = 0; i < 2000; i++)
		machine.cells[i] = 0x1e20;
	machine.cells[24 * 80 + 3] = 0x4f41;	// under the cursor at the scroll: not copied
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

class Programs : public EmulatedPc {
protected:
	void SetUp() override
	{
		EmulatedPc::SetUp();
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
	EXPECT_EQ(run_and_wait("A:\\BIN\\TOOL.EXE", "TOOL", args), 0);
	std::string args_file = read_file(drive('A') + "/BIN/ARGS.TXT");
	EXPECT_EQ(args_file, "X|ANIM.LZH|C:\\MRV\\ANIMATOR|" +
		std::filesystem::canonical(drive('A') + "/BIN").string() + "\n");
	EXPECT_EQ(row(3).substr(0, 13), "from the tool");
	EXPECT_EQ(machine.cursor_row, 4);
	EXPECT_EQ(machine.cursor_col, 0);

	setenv("CODE", "300", 1);
	EXPECT_EQ(run_and_wait("tool.exe", "TOOL", args), 300 & 0xff);
	unsetenv("CODE");
}

TEST_F(Programs, WithoutExtensionComComesBeforeExe)
{
	static const char *const none[] = {0};

	EXPECT_EQ(run_and_wait("\\bin\\both", "BOTH", none), 0);
	EXPECT_EQ(run_and_wait("\\bin\\both.exe", "BOTH", none), 9);
	EXPECT_EQ(run_and_wait("\\bin\\tool", "TOOL", none), 0);
}

TEST_F(Programs, FailuresToStartGiveMinusOne)
{
	static const char *const none[] = {0};
	std::string a126(126, 'a'), a127(127, 'a');
	const char *const fits[] = {a126.c_str(), 0};
	const char *const too_long[] = {a127.c_str(), 0};
	const char *const two_too_long[] = {a126.c_str() + 1, "b", 0};

	EXPECT_EQ(run_and_wait("morvtest.exe", "morvtest", none), -1);
	EXPECT_EQ(run_and_wait("\\BIN\\PLAIN.EXE", "PLAIN", none), -1);
	EXPECT_EQ(run_and_wait("\\BIN", "BIN", none), -1);
	EXPECT_EQ(run_and_wait("Q:\\TOOL.EXE", "TOOL", none), -1);
	EXPECT_EQ(run_and_wait("\\BIN\\TOOL.EXE", "TOOL", fits), 0);
	EXPECT_EQ(run_and_wait("\\BIN\\TOOL.EXE", "TOOL", too_long), -1);
	EXPECT_EQ(run_and_wait("\\BIN\\TOOL.EXE", "TOOL", two_too_long), -1);
}

TEST_F(Programs, KeysAreNotHandedToTheChild)
{
	static const char *const none[] = {0};

	write_file(drive('A') + "/EAT.EXE", "#!/bin/sh\nread x; echo \"got $x\"\n", true);
	keys("yz");
	EXPECT_EQ(run_and_wait("\\EAT.EXE", "EAT", none), 0);
	EXPECT_EQ(read_key(), 'y');
	EXPECT_EQ(key_waiting(), 1);
	EXPECT_EQ(read_key(), 'z');
	// At the end of the keys DOS says one is waiting, and reading it ends the program.
	EXPECT_EQ(key_waiting(), 1);
	EXPECT_ENDS(read_key(), 3);
}
