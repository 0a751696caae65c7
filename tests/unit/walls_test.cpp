// The emulated PC's walls, service by service: links, FIFOs, other names of a file, ".." at a
// root, and the programs it runs confined to the drives.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "escape_attempt.h"
#include "harness.h"
#include "in_process.h"

#include "../../platform/backend.h"
#include "../../platform/host/sandbox.h"
#include "../../platform/platform.h"

namespace fs = std::filesystem;

namespace {

class Walls : public MachineTest {
protected:
	std::string outside; // a host folder in no drive, with a file in it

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
		{"open through a linked folder", open_error("\\LNK\\HOST.TXT"),
		 ERROR_PATH_NOT_FOUND},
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
		{"create over another name of a file", create_error("TWIN.TXT"),
		 ERROR_ACCESS_DENIED},
		{"open another name of a file", open_error("TWIN.TXT"), 0},
	};

	for (const Case &c : cases)
		EXPECT_EQ(c.error, c.want) << c.what;
	EXPECT_EQ(read_file(drive('C') + "/INSIDE.TXT"), "inside\r\n");
	expect_outside_untouched();
}

// The folders of a walk, kept open for the next, swapped behind the machine's back for links out
// of the drive: the next path through them stops at the link, and nothing is made outside.
TEST_F(Walls, AKeptFolderSwappedForALinkIsNotFollowed)
{
	struct Case {
		const char *swapped; // beneath the drive's folder
		const char *walked, *then;
	} cases[] = {
		{"A1", "\\A1\\OLD.TXT", "\\A1\\NEW.TXT"},
		{"A2", "\\A2\\B\\OLD.TXT", "\\A2\\B\\NEW.TXT"},
		{"A3/B", "\\A3\\B\\OLD.TXT", "\\A3\\B\\NEW.TXT"},
	};
	const std::string moved = root + "/MOVED";

	for (const Case &c : cases) {
		std::string swapped = drive('C') + "/" + c.swapped;

		fs::create_directories(drive('C') + "/" + std::string(c.swapped, 2) + "/B");
		EXPECT_EQ(create_error(c.walked), 0) << c.walked;
		fs::rename(swapped, moved);
		fs::create_directory_symlink(moved, swapped);
		EXPECT_EQ(create_error(c.then), ERROR_PATH_NOT_FOUND) << c.then;
		for (const auto &e : fs::recursive_directory_iterator(moved))
			EXPECT_NE(e.path().filename(), "NEW.TXT") << c.then;
		fs::remove(swapped);
		fs::remove_all(moved);
	}
}

// The drive's folder moved away and another put at its path: the walk's folders are the new one's.
TEST_F(Walls, ADriveFolderPutInPlaceOfTheWalkedOneIsTheOneWritten)
{
	fs::create_directories(drive('C') + "/SUB");
	ASSERT_EQ(create_error("\\SUB\\OLD.TXT"), 0);
	fs::rename(drive('C'), root + "/OLDC");
	fs::create_directories(drive('C') + "/SUB");
	EXPECT_EQ(create_error("\\SUB\\NEW.TXT"), 0);
	EXPECT_EQ(create_error("\\TOP.TXT"), 0);
	EXPECT_TRUE(path_exists(drive('C') + "/SUB/NEW.TXT"));
	EXPECT_TRUE(path_exists(drive('C') + "/TOP.TXT"));
	EXPECT_FALSE(path_exists(root + "/OLDC/SUB/NEW.TXT"));
	EXPECT_FALSE(path_exists(root + "/OLDC/TOP.TXT"));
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

// The program a hostile disk would bring, run over the machine: it reaches nothing outside.
TEST_F(Walls, AProgramRunIsConfinedToTheDrives)
{
	EscapeBait bait;
	u16 status = 0xffff;

	ASSERT_TRUE(bait.ready());
	for (const auto &kv : bait.settings(outside, drive('C') + "/ESCAPE.TXT"))
		setenv(kv.first.c_str(), kv.second.c_str(), 1);
	fs::copy_file(ESCAPE_ATTEMPT_BIN, drive('C') + "/PROBE.EXE");
	// A host file the machine holds open without close-on-exec, as a log might be.
	int held = open((outside + "/HOST.TXT").c_str(), O_WRONLY | O_APPEND);
	testing::internal::CaptureStderr();

	EXPECT_EQ(dos_exec("PROBE.EXE", "", &status), 0);
	close(held);

	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(status, 0);
	EXPECT_EQ(read_file(drive('C') + "/ESCAPE.TXT"), escape_refused_report());
	EXPECT_FALSE(bait.reached());
	expect_outside_untouched();
}

// The walls refuse every change of a file's mode, yet LHA run under them gives an entry stored
// read-only back read-only, and the archive counts as unpacked.
TEST_F(Walls, AReadOnlyEntryIsUnpackedReadOnlyUnderTheWalls)
{
	std::string src = root + "/SRC";
	u16 status = 0xffff;

	write_file(src + "/RO/RO.TXT", "kept read-only\r\n");
	write_file(src + "/RO/PLAIN.TXT", "plain\r\n");
	fs::permissions(src + "/RO/RO.TXT",
			fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
			fs::perm_options::remove);
	output_of("cd " + src + " && DOS_DRIVE_C=" + src + " " + LHAPACK_BIN +
		  " /M5 RO.LZH RO >/dev/null");
	fs::copy_file(src + "/RO.LZH", drive('C') + "/RO.LZH");
	fs::copy_file(LHA_BIN, drive('C') + "/LHA.EXE");

	ASSERT_EQ(dos_exec("LHA.EXE", "X C:\\RO.LZH C:\\OUT", &status), 0);
	EXPECT_EQ(status, 0);
	EXPECT_EQ(read_file(drive('C') + "/OUT/RO/RO.TXT"), "kept read-only\r\n");
	EXPECT_EQ(fs::status(drive('C') + "/OUT/RO/RO.TXT").permissions() & fs::perms::owner_write,
		  fs::perms::none);
	EXPECT_NE(fs::status(drive('C') + "/OUT/RO/PLAIN.TXT").permissions() &
			  fs::perms::owner_write,
		  fs::perms::none);
}

// A kernel without Landlock, with an older one or without seccomp, is told once, and the child
// runs with what there is: here a script that copies a host file onto the drive and makes a
// pair of sockets.
TEST_F(Walls, AKernelWithoutAPartOfTheWallsIsToldOnceAndTheChildRunsWithWhatItHas)
{
	const std::string without_seccomp =
		"open sockets, use System V IPC, message queues and kernel keys shared with other "
		"processes, make namespaces and run code made in memory.\n";
	struct Case {
		int abi, seccomp;
		std::string told; // a part of the notice
		const char *not_told;
		bool copied; // the host file came through
	} cases[] = {
		{0, 1,
		 "The kernel has no Landlock: the programs run over the machine are not "
		 "confined to its drives.\n",
		 "ABI", true},
		{2, 1,
		 "ABI 2: the programs run over the machine are confined to its drives, but may "
		 "still truncate files outside the drives and signal other processes.\n",
		 "no Landlock", false},
		{5, 1,
		 "ABI 5: the programs run over the machine are confined to its drives, but may "
		 "still signal other processes.\n",
		 "truncate", false},
		{6, 1, "", "Landlock", false},
		{6, 0,
		 "The kernel has no seccomp filter: the programs run over the machine may still " +
			 without_seccomp,
		 "Landlock", false},
		{5, 0,
		 "may still signal other processes. Without a seccomp filter they may also " +
			 without_seccomp,
		 "truncate", false},
	};
	write_file(drive('C') + "/COPY.EXE",
		   "#!/bin/sh\ncat '" + outside +
			   "/HOST.TXT' > COPY.TXT\n"
			   "exec python3 -c 'import socket; socket.socketpair()' 2>/dev/null\n",
		   true);

	for (const Case &c : cases) {
		u16 status;

		sandbox_assume_abi(c.abi);
		sandbox_assume_seccomp(c.seccomp);
		testing::internal::CaptureStderr();
		EXPECT_EQ(dos_exec("COPY.EXE", "", &status), 0);
		EXPECT_EQ(dos_exec("COPY.EXE", "", &status), 0);
		std::string told = testing::internal::GetCapturedStderr();

		EXPECT_EQ(told.find(c.told), told.rfind(c.told)) << c.abi << ": told twice";
		EXPECT_NE(told.find(c.told), std::string::npos) << c.abi << ": " << told;
		EXPECT_EQ(told.find(c.not_told), std::string::npos) << c.abi << ": " << told;
		EXPECT_EQ(read_file(drive('C') + "/COPY.TXT"), c.copied ? "host\n" : "") << c.abi;
		// Without the filter the pair is made (where python3 is there to make it).
		if (path_exists("/usr/bin/python3")) {
			EXPECT_EQ(status == 0, !c.seccomp) << c.abi << " " << c.seccomp;
		}
	}
	sandbox_assume_abi(-1);
	sandbox_assume_seccomp(-1);
	expect_outside_untouched();
}

// A program that leaves a daemon behind holding its output: the run ends as the program does,
// and the daemon with it, before it could write anything.
TEST_F(Walls, WhatAProgramLeavesRunningEndsWithIt)
{
	u16 status = 0xffff;

	setenv("ESCAPE_MODE", "daemon", 1);
	setenv("ESCAPE_REPORT", (drive('C') + "/ESCAPE.TXT").c_str(), 1);
	write_file(drive('C') + "/AUTOEXEC.BAT", "@ECHO OFF\r\n");
	fs::copy_file(ESCAPE_ATTEMPT_BIN, drive('C') + "/PROBE.EXE");
	auto start = std::chrono::steady_clock::now();

	EXPECT_EQ(dos_exec("PROBE.EXE", "", &status), 0);
	double took =
		std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	unsetenv("ESCAPE_MODE");

	EXPECT_EQ(status, 0);
	pid_t daemon = (pid_t)atoi(read_file(drive('C') + "/DAEMON.PID").c_str());
	ASSERT_GT(daemon, 0);
	EXPECT_NE(kill(daemon, 0), 0) << "the daemon is still there";
	EXPECT_EQ(errno, ESRCH);
	// Its output held open would have held the run until it wrote (2 s).
	EXPECT_LT(took, 1.5);
	EXPECT_FALSE(path_exists(drive('C') + "/DAEMON.TXT"));
	EXPECT_EQ(read_file(drive('C') + "/AUTOEXEC.BAT"), "@ECHO OFF\r\n");
}

// A child that shrinks, grows and overwrites the shared fault state: the first two are refused,
// and what it wrote is not believed: the room is what it was, the counts go on from the
// machine's own.
TEST_F(Walls, AChildCannotShrinkGrowOrRefillTheFaultState)
{
	u16 status = 0xffff;

	setenv("DOS_FAULTS", "disk-full=1000", 1);
	map("C");
	setenv("ESCAPE_MODE", "faults", 1);
	setenv("ESCAPE_REPORT", (drive('C') + "/ESCAPE.TXT").c_str(), 1);
	fs::copy_file(ESCAPE_ATTEMPT_BIN, drive('C') + "/PROBE.EXE");
	fault_took(100);

	EXPECT_EQ(dos_exec("PROBE.EXE", "", &status), 0);
	unsetenv("ESCAPE_MODE");

	EXPECT_EQ(status, 0);
	std::string refused = strerror(EPERM);
	EXPECT_EQ(read_file(drive('C') + "/ESCAPE.TXT"),
		  "shrink it: " + refused + "\ngrow it: " + refused + "\noverwrite it: done\n");
	EXPECT_EQ(fault_room(5000), 900u);
	fault_took(400);
	EXPECT_EQ(fault_room(5000), 500u);
	unsetenv("DOS_FAULTS");
	map("C");
}

// The link race, as an attacker would run it: while the program is started again and again, a
// thread swaps its file with a link to a script outside every drive. The start goes by the
// descriptor the walk found, so the script outside never runs, with Landlock or without.
TEST_F(Walls, ALinkSwappedInBetweenTheWalkAndTheStartIsNeverFollowed)
{
	const std::string run = drive('C') + "/RUN.EXE", swap = drive('C') + "/SWAP.EXE",
			  escaped = drive('C') + "/ESCAPED.TXT";

	write_file(outside + "/EVIL.EXE", "#!/bin/sh\necho escaped > '" + escaped + "'\nexit 9\n",
		   true);
	fs::remove(drive('C') + "/RUN.EXE");
	write_file(run, "#!/bin/sh\nexit 7\n", true);
	fs::create_symlink(outside + "/EVIL.EXE", swap);

	for (int abi : {-1, 0}) {
		std::atomic<bool> stop(false);
		int ran = 0, refused = 0, other = 0;

		sandbox_assume_abi(abi);
		testing::internal::CaptureStderr();
		// Each state held a while, from nothing up to a start's length, so that swaps fall
		// anywhere between the walk and the start.
		std::thread swapper([&] {
			for (unsigned n = 1; !stop; n = n * 1103515245 + 12345) {
				renameat2(AT_FDCWD, run.c_str(), AT_FDCWD, swap.c_str(),
					  RENAME_EXCHANGE);
				std::this_thread::sleep_for(
					std::chrono::microseconds(n >> 16 & 511));
			}
		});
		// 400 starts at least, and on until one has found the file in its place: a race
		// that never lets the file run would try nothing. A loaded machine may hold the
		// swapper back for a while, so this goes by time, up to 5 s.
		auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		for (int i = 0; i < 400 || (!ran && std::chrono::steady_clock::now() < give_up);
		     i++) {
			u16 status = 0;
			int err = dos_exec("RUN.EXE", "", &status);

			EXPECT_NE(status, 9) << "the script outside ran";
			if (!err && status == 7)
				ran++;
			else if (err == ERROR_FILE_NOT_FOUND)
				refused++;
			else
				other++;
		}
		stop = true;
		swapper.join();
		testing::internal::GetCapturedStderr();
		printf("%s: %d starts ran the file on the drive, %d found the link, %d neither\n",
		       abi ? "with Landlock" : "without Landlock", ran, refused, other);
		EXPECT_FALSE(path_exists(escaped)) << (abi ? "with Landlock" : "without Landlock");
		EXPECT_GT(ran, 0);
	}
	sandbox_assume_abi(-1);
	EXPECT_EQ(read_file(outside + "/EVIL.EXE").substr(0, 9), "#!/bin/sh");
}

} // namespace
