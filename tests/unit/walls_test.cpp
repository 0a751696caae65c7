// The emulated PC's walls, service by service: links, FIFOs, other names of a file and ".." at a root.
#include <filesystem>
#include <sys/stat.h>

#include "harness.h"
#include "in_process.h"

#include "../../platform/backend.h"
#include "../../platform/platform.h"

namespace fs = std::filesystem;

namespace {

class Walls : public MachineTest {
protected:
	std::string outside;	// a host folder in no drive, with a file in it

	void SetUp() override
	{
		MachineTest::SetUp();
		outside = root + "/OUT";
		write_file(outside + "/HOST.TXT", "host\n");
		fs::create_directory_symlink(outside, drive('C') + "/LNK");
		fs::create_symlink(outside + "/HOST.TXT", drive('C') + "/HOST.TXT");
		write_file(drive('C') + "/INSIDE.TXT", "inside\r\n");
		fs::create_symlink("INSIDE.TXT", drive('C') + "/NEAR.TXT");
		mkfifo((drive('C') + "/FIFO.TXT").c_str(), 0644);
		fs::create_hard_link(drive('C') + "/INSIDE.TXT", drive('C') + "/TWIN.TXT");
		write_file(drive('C') + "/RUN.EXE", "#!/bin/sh\n", true);
		fs::create_symlink(drive('C') + "/RUN.EXE", drive('C') + "/LINKED.EXE");
	}

	// Nothing in the folder outside changed, nothing added.
	void expect_outside_untouched()
	{
		std::vector<std::string> names;

		for (const auto &e : fs::directory_iterator(outside))
			names.push_back(e.path().filename().string());
		EXPECT_EQ(names, std::vector<std::string>{"HOST.TXT"});
		EXPECT_EQ(read_file(outside + "/HOST.TXT"), "host\n");
	}
};

int open_error(const char *path)
{
	int h, err = dos_open(path, &h);

	if (!err)
		dos_close(h);
	return err;
}

int create_error(const char *path)
{
	int h, err = dos_create(path, &h);

	if (!err)
		dos_close(h);
	return err;
}

int exec_error(const char *path)
{
	u16 status;

	return dos_exec(path, "", &status);
}

TEST_F(Walls, ALinkIsNoFileOrDirectoryOfTheDrive)
{
	struct Case {
		const char *what;
		int error, want;
	} cases[] = {
		{"open through a linked folder", open_error("\\LNK\\HOST.TXT"), ERROR_PATH_NOT_FOUND},
		{"create through it", create_error("\\LNK\\NEW.TXT"), ERROR_PATH_NOT_FOUND},
		{"make_dir through it", dos_make_dir("\\LNK\\NEW"), ERROR_PATH_NOT_FOUND},
		{"change_dir into it", dos_change_dir("\\LNK"), ERROR_PATH_NOT_FOUND},
		{"delete through it", dos_delete("\\LNK\\HOST.TXT"), ERROR_PATH_NOT_FOUND},
		{"open a link to a host file", open_error("HOST.TXT"), ERROR_FILE_NOT_FOUND},
		{"open a link that stays inside", open_error("NEAR.TXT"), ERROR_FILE_NOT_FOUND},
		{"delete a link", dos_delete("HOST.TXT"), ERROR_FILE_NOT_FOUND},
		{"run a linked program", exec_error("LINKED.EXE"), ERROR_FILE_NOT_FOUND},
		{"open a FIFO, without waiting", open_error("FIFO.TXT"), ERROR_ACCESS_DENIED},
		{"create over a FIFO", create_error("FIFO.TXT"), ERROR_ACCESS_DENIED},
		{"run a FIFO", exec_error("FIFO.TXT"), ERROR_ACCESS_DENIED},
		{"delete a FIFO", dos_delete("FIFO.TXT"), ERROR_ACCESS_DENIED},
		{"create over another name of a file", create_error("TWIN.TXT"), ERROR_ACCESS_DENIED},
		{"open another name of a file", open_error("TWIN.TXT"), 0},
	};

	for (const Case &c : cases)
		EXPECT_EQ(c.error, c.want) << c.what;
	EXPECT_EQ(read_file(drive('C') + "/INSIDE.TXT"), "inside\r\n");
	expect_outside_untouched();
}

TEST_F(Walls, WhatIsMadeUnderALinksNameReplacesTheLink)
{
	Stream *s = stream_open("host.txt", "w");

	ASSERT_TRUE(s);
	stream_puts(s, "new\n");
	EXPECT_EQ(stream_close(s), 0);
	EXPECT_EQ(make_dir("\\LNK"), 0);
	EXPECT_EQ(make_dir("\\LNK\\SUB"), 0);
	EXPECT_EQ(change_dir("\\LNK\\SUB"), 0);

	EXPECT_FALSE(fs::is_symlink(drive('C') + "/HOST.TXT"));
	EXPECT_EQ(read_file(drive('C') + "/HOST.TXT"), "new\r\n");
	EXPECT_TRUE(fs::is_directory(fs::symlink_status(drive('C') + "/LNK/SUB")));
	expect_outside_untouched();
}

TEST_F(Walls, DotDotAtARootStaysThere)
{
	std::string why;

	fs::create_directories(drive('C') + "/MRV");
	EXPECT_EQ(make_dir("C:\\..\\X"), 0);
	EXPECT_TRUE(fs::is_directory(drive('C') + "/X"));
	EXPECT_EQ(change_dir("\\MRV"), 0);
	EXPECT_EQ(change_dir("..\\..\\..\\MRV"), 0);
	EXPECT_EQ(machine.drives[2].cwd, "\\MRV");
	Stream *s = stream_open("..\\..\\UP.TXT", "w");
	ASSERT_TRUE(s);
	stream_close(s);
	EXPECT_TRUE(path_exists(drive('C') + "/UP.TXT"));
	EXPECT_FALSE(path_exists(root + "/UP.TXT"));
	setenv("DOS_CWD_C", "\\..\\..\\MRV", 1);
	ASSERT_EQ(machine_boot(&why), 0) << why;
	unsetenv("DOS_CWD_C");
	EXPECT_EQ(machine.drives[2].cwd, "\\MRV");
}

}	// namespace
