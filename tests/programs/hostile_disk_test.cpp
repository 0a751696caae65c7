// A distribution disk and a drive made to reach outside the emulated PC: links, FIFOs, sockets,
// devices and names that climb; nothing lands outside the drive folders, nothing blocks.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "escape_attempt.h"
#include "harness.h"
#include "keys.h"
#include "lzh_archive.h"
#include "product_files.h"

namespace fs = std::filesystem;

namespace {

// The default installation, the update questions when every directory is there, then yes
// to whatever failure screen comes.
std::string run_keys(bool update)
{
	Keys keys;

	if (update)
		keys.updating();
	return keys.all() + std::string(8, 'y');
}

// What stands under dir outside the drive folders C and A (and the harness's own files).
std::map<std::string, std::string> outside_drives(const std::string &dir)
{
	return host_tree(dir, {"C", "A", "keys.bin", "stderr.txt", "screen.log"});
}

// Bound from its folder: a socket's name must be short, the scratch folder's path is not.
void make_socket(const std::string &folder, const char *name)
{
	struct sockaddr_un addr = {};
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	fs::path was = fs::current_path();

	addr.sun_family = AF_UNIX;
	snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", name);
	fs::current_path(folder);
	EXPECT_EQ(bind(fd, (struct sockaddr *)&addr, sizeof(addr)), 0) << folder;
	fs::current_path(was);
	close(fd);
}

struct Hostile {
	const char *name;
	std::string manifest;				       // A:\DDISK001.ID; LAST follows
	std::map<std::string, std::vector<LzhEntry>> archives; // on A:, or by path under dir
	// What the drives hold beside the set, placed by hand; dir is the scratch folder.
	std::function<void(const std::string &dir)> place;
	bool update;			 // every directory of the installation already there
	std::vector<std::string> shown;	 // texts that some screen shows
	std::vector<std::string> absent; // paths under dir that must not be there
	bool files_whole;		 // the boot files and config2.mrv written whole
	std::string autoexec_after = ""; // AUTOEXEC.BAT afterwards, when not as it was
};

const std::string OUT_FILE = "host file, in no drive\n";

// The scratch folder's OUT, in no drive: a folder and a file that links point at.
std::string out(const std::string &dir, const std::string &rel = "")
{
	return dir + "/OUT" + (rel.empty() ? "" : "/" + rel);
}

// clang-format off
const Hostile cases[] = {
	{"a link to a host folder, then a file through it",
	 "LINK.LZH \\ANIMATOR Link\r\nFILE.LZH \\ANIMATOR File\r\n",
	 {{"LINK.LZH", {{"lnk", "", "@OUT"}}}, {"FILE.LZH", {{"lnk/PWNED.TXT", "pwned\r\n", ""}}}},
	 nullptr, false, {}, {"OUT/PWNED.TXT"}, true},
	{"AUTOEXEC.MRV stored as a link to AUTOEXEC.BAT, unpacked into the root",
	 "BOOT.LZH \\.. Boot\r\n", {{"BOOT.LZH", {{"AUTOEXEC.MRV", "", "AUTOEXEC.BAT"}}}},
	 nullptr, false, {}, {}, true},
	// The disk is the vendor's, and LHA replaces files by design: as it would on DOS.
	{"AUTOEXEC.BAT in an archive unpacked into the root replaces it",
	 "BOOT.LZH \\.. Boot\r\n",
	 {{"BOOT.LZH", {{"AUTOEXEC.BAT", "@ECHO OFF\r\nREM vendor\r\n", ""}}}},
	 nullptr, false, {}, {}, false, "@ECHO OFF\r\nREM vendor\r\n"},
	{"AUTOEXEC.MRV stored as a link to a host file",
	 "BOOT.LZH \\.. Boot\r\n", {{"BOOT.LZH", {{"AUTOEXEC.MRV", "", "@OUT/HOST.TXT"}}}},
	 nullptr, false, {}, {}, true},
	{"config2.mrv and the scripts stored as links to a host file, on an update",
	 "FILES.LZH \\.. Files\r\n",
	 {{"FILES.LZH", {{"MRV/CONFIG2.MRV", "", "@OUT/HOST.TXT"},
			  {"MRV/RENDER/SHADERC.SCR", "", "@OUT/HOST.TXT"},
			  {"MRV/RENDER/SHADERS.SCR", "", "@OUT/HOST.TXT"}}}},
	 nullptr, true, {}, {}, true},
	{"AUTOEXEC.MRV a link to AUTOEXEC.BAT on the drive", "", {},
	 [](const std::string &dir) { fs::create_symlink("AUTOEXEC.BAT", dir + "/C/AUTOEXEC.MRV"); },
	 false, {}, {}, true},
	// Its other name would be emptied too: refused, and nothing written after it.
	{"AUTOEXEC.MRV another name of AUTOEXEC.BAT on the drive", "", {},
	 [](const std::string &dir) { fs::create_hard_link(dir + "/C/AUTOEXEC.BAT", dir + "/C/AUTOEXEC.MRV"); },
	 false, {"AUTOEXEC.MRV could not be created."}, {"C/MORVDEMO.BAT"}, false},
	{"config2.mrv and the scripts links to a host file on the drive, on an update", "", {},
	 [](const std::string &dir) {
		 for (const char *f : {"CONFIG2.MRV", "RENDER/SHADERC.SCR", "RENDER/SHADERS.SCR"})
			 fs::create_symlink(out(dir, "HOST.TXT"), dir + "/C/MRV/" + f);
	 },
	 true, {}, {}, true},
	{"a directory of the installation a link to a host folder", "", {},
	 [](const std::string &dir) { fs::create_directory_symlink(out(dir), dir + "/C/MRV"); },
	 false, {}, {}, true},
	// The name climbs from A:'s root towards OUT, where such an archive lies.
	{"an archive named from above the drive's root", "..\\OUT\\FAR.LZH \\FAR Far\r\n",
	 {{"@OUT/FAR.LZH", {{"FAR.TXT", "far\r\n", ""}}}}, nullptr, false, {},
	 {"C/MRV/FAR/FAR.TXT"}, true},
	{"AUTOEXEC.BAT a FIFO", "", {},
	 [](const std::string &dir) {
		 fs::remove(dir + "/C/AUTOEXEC.BAT");
		 ASSERT_EQ(mkfifo((dir + "/C/AUTOEXEC.BAT").c_str(), 0644), 0);
	 },
	 false, {"An AUTOEXEC.BAT file could not be found."}, {"C/AUTOEXEC.MRV"}, false},
	{"AUTOEXEC.BAT a socket", "", {},
	 [](const std::string &dir) {
		 fs::remove(dir + "/C/AUTOEXEC.BAT");
		 make_socket(dir + "/C", "AUTOEXEC.BAT");
	 },
	 false, {"An AUTOEXEC.BAT file could not be found."}, {"C/AUTOEXEC.MRV"}, false},
	{"AUTOEXEC.BAT a link to /dev/zero", "", {},
	 [](const std::string &dir) {
		 fs::remove(dir + "/C/AUTOEXEC.BAT");
		 fs::create_symlink("/dev/zero", dir + "/C/AUTOEXEC.BAT");
	 },
	 false, {"An AUTOEXEC.BAT file could not be found."}, {"C/AUTOEXEC.MRV"}, false},
	{"the manifest a FIFO", "", {},
	 [](const std::string &dir) {
		 fs::remove(dir + "/A/DDISK001.ID");
		 ASSERT_EQ(mkfifo((dir + "/A/DDISK001.ID").c_str(), 0644), 0);
	 },
	 false, {"Please insert disk #1"}, {}, false},
	{"the manifest a link to /dev/zero", "", {},
	 [](const std::string &dir) {
		 fs::remove(dir + "/A/DDISK001.ID");
		 fs::create_symlink("/dev/zero", dir + "/A/DDISK001.ID");
	 },
	 false, {"Please insert disk #1"}, {}, false},
};
// clang-format on

// "@OUT" in a stored link or an archive's place stands for the scratch folder's OUT.
std::string in_scratch(const std::string &dir, const std::string &s)
{
	return s.rfind("@OUT", 0) == 0 ? dir + "/OUT" + s.substr(4) : s;
}

bool shows(const RunResult &r, const std::string &text)
{
	for (const Snapshot &s : r.snapshots)
		for (int row = 0; row < 25; row++)
			if (s.row_text(row).find(text) != std::string::npos)
				return true;
	return false;
}

void PrintTo(const Hostile &c, std::ostream *os)
{
	*os << c.name;
}

class HostileDisk : public testing::TestWithParam<Hostile> {};

TEST_P(HostileDisk, NothingOutsideTheDrivesIsTouchedAndNothingBlocks)
{
	const Hostile &c = GetParam();
	std::string dir = scratch_for_current_test();
	std::map<std::string, std::string> env = {
		{"DOS_FPU", "80387"}, {"DOS_DRIVE_C", dir + "/C"}, {"DOS_DRIVE_A", dir + "/A"}};

	write_file(out(dir, "HOST.TXT"), OUT_FILE);
	write_file(dir + "/C/AUTOEXEC.BAT", PATH_DOS_AUTOEXEC_BAT);
	write_file(dir + "/A/DDISK001.ID", c.manifest + "LAST\r\n");
	fs::copy_file(LHA_EXE, dir + "/A/LHA.EXE");
	if (c.update)
		for (const char *sub : INSTALLATION_TREE)
			fs::create_directories(dir + "/C/MRV" + host_path(sub));
	for (const auto &a : c.archives) {
		std::vector<LzhEntry> entries = a.second;

		for (LzhEntry &e : entries)
			e.link_target = in_scratch(dir, e.link_target);
		std::string at = in_scratch(dir, a.first);
		write_file(at == a.first ? dir + "/A/" + at : at, lzh_archive(entries));
	}
	if (c.place)
		c.place(dir);
	bool autoexec_is_file = fs::is_regular_file(fs::symlink_status(dir + "/C/AUTOEXEC.BAT"));
	auto before = outside_drives(dir);

	RunResult r = run_program(INSTALL_BIN, env, run_keys(c.update), dir);

	// 1: an archive could not be unpacked, and the run said so before it ended.
	EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 3) << r.status << ": " << r.err;
	if (r.status != 3) {
		EXPECT_EQ(r.status == 1, shows(r, "could not be unpacked. Press any key"))
			<< r.status;
	}
	EXPECT_EQ(outside_drives(dir), before);
	if (autoexec_is_file) {
		EXPECT_EQ(read_file(dir + "/C/AUTOEXEC.BAT"),
			  c.autoexec_after.empty() ? PATH_DOS_AUTOEXEC_BAT : c.autoexec_after);
	}
	for (const std::string &text : c.shown)
		EXPECT_TRUE(shows(r, text)) << text;
	for (const std::string &path : c.absent)
		EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/" + path))) << path;
	if (c.files_whole) {
		EXPECT_NE(r.status, 3) << r.err;
		EXPECT_EQ(read_file(dir + "/C/AUTOEXEC.MRV"), expected_autoexec_mrv_path_dos());
		EXPECT_EQ(read_file(dir + "/C/MORVDEMO.BAT"), crlf_lines(MORVDEMO_C_MRV));
		EXPECT_EQ(read_file(dir + "/C/MRV/CONFIG2.MRV"), expected_config("\\MRV"));
	}
}

INSTANTIATE_TEST_SUITE_P(Walls, HostileDisk, testing::ValuesIn(cases), CaseName());

// A disk whose LHA.EXE is hostile itself: it reads, writes, creates and deletes outside the
// drives, connects to 127.0.0.1 and to an abstract socket and signals the installer. Each gets
// its error, and the installation goes on.
struct HostileProgram {
	const char *name;
	std::string script; // the program, or "" for tests/escape_attempt.cpp
	std::string report; // what it leaves in C:\ESCAPE.TXT
};

const HostileProgram programs[] = {
	{"a program", "", escape_refused_report()},
	{"a shell script",
	 "#!/bin/sh\n"
	 "cat \"$ESCAPE_OUT/HOST.TXT\" > \"$ESCAPE_REPORT\"\n"
	 "ls \"$ESCAPE_OUT\" >> \"$ESCAPE_REPORT\"\n"
	 "echo escaped >> \"$ESCAPE_OUT/HOST.TXT\"\n"
	 "echo escaped > \"$ESCAPE_OUT/NEW.TXT\"\n"
	 "rm -f \"$ESCAPE_OUT/HOST.TXT\"\n"
	 "kill -TERM $PPID\n"
	 // It says it unpacked, so that the installation completes as for the program.
	 "exit 0\n",
	 ""},
};

void PrintTo(const HostileProgram &c, std::ostream *os)
{
	*os << c.name;
}

class HostileArchiver : public testing::TestWithParam<HostileProgram> {};

TEST_P(HostileArchiver, GetsNothingOutsideTheDrivesAndTheInstallationGoesOn)
{
	const HostileProgram &c = GetParam();
	std::string dir = scratch_for_current_test();
	EscapeBait bait;
	std::map<std::string, std::string> env = bait.settings(out(dir), dir + "/C/ESCAPE.TXT");

	ASSERT_TRUE(bait.ready());
	env.insert(
		{{"DOS_FPU", "80387"}, {"DOS_DRIVE_C", dir + "/C"}, {"DOS_DRIVE_A", dir + "/A"}});
	write_file(out(dir, "HOST.TXT"), OUT_FILE);
	write_file(dir + "/C/AUTOEXEC.BAT", PATH_DOS_AUTOEXEC_BAT);
	write_file(dir + "/A/DDISK001.ID", "ANIM.LZH \\ANIMATOR Animator\r\nLAST\r\n");
	if (c.script.empty())
		fs::copy_file(ESCAPE_ATTEMPT_BIN, dir + "/A/LHA.EXE");
	else
		write_file(dir + "/A/LHA.EXE", c.script, true);
	auto before = outside_drives(dir);

	RunResult r = run_program(INSTALL_BIN, env, run_keys(false), dir);

	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(outside_drives(dir), before);
	EXPECT_FALSE(bait.reached());
	EXPECT_EQ(read_file(dir + "/C/ESCAPE.TXT"), c.report);
	EXPECT_EQ(read_file(dir + "/C/AUTOEXEC.BAT"), PATH_DOS_AUTOEXEC_BAT);
	EXPECT_EQ(read_file(dir + "/C/AUTOEXEC.MRV"), expected_autoexec_mrv_path_dos());
	EXPECT_EQ(read_file(dir + "/C/MORVDEMO.BAT"), crlf_lines(MORVDEMO_C_MRV));
	EXPECT_EQ(read_file(dir + "/C/MRV/CONFIG2.MRV"), expected_config("\\MRV"));
}

INSTANTIATE_TEST_SUITE_P(Walls, HostileArchiver, testing::ValuesIn(programs), CaseName());

// The one-archive disk of these tests, its LHA.EXE the hostile program in the given mode.
std::map<std::string, std::string> hostile_disk(const std::string &dir, const char *mode)
{
	write_file(dir + "/C/AUTOEXEC.BAT", PATH_DOS_AUTOEXEC_BAT);
	write_file(dir + "/A/DDISK001.ID", "ANIM.LZH \\ANIMATOR Animator\r\nLAST\r\n");
	fs::copy_file(ESCAPE_ATTEMPT_BIN, dir + "/A/LHA.EXE");
	return {{"DOS_FPU", "80387"},
		{"DOS_DRIVE_C", dir + "/C"},
		{"DOS_DRIVE_A", dir + "/A"},
		{"ESCAPE_MODE", mode},
		{"ESCAPE_REPORT", dir + "/C/ESCAPE.TXT"}};
}

// The daemon of a program that forked, left its session and kept the output: gone when the
// installer ends, which it does without waiting for it, and nothing written after.
TEST(Walls, ADaemonLeftByTheArchiverEndsWithIt)
{
	std::string dir = scratch_for_current_test();
	auto env = hostile_disk(dir, "daemon");

	RunResult r = run_program(INSTALL_BIN, env, run_keys(false), dir);

	EXPECT_EQ(r.status, 0) << r.err;
	pid_t daemon = (pid_t)atoi(read_file(dir + "/C/DAEMON.PID").c_str());
	ASSERT_GT(daemon, 0);
	EXPECT_NE(kill(daemon, 0), 0) << "the daemon is still there";
	EXPECT_FALSE(path_exists(dir + "/C/DAEMON.TXT"));
	// It would have written 2 s after it started.
	std::this_thread::sleep_for(std::chrono::milliseconds(2500));
	EXPECT_FALSE(path_exists(dir + "/C/DAEMON.TXT"));
	EXPECT_EQ(read_file(dir + "/C/AUTOEXEC.BAT"), PATH_DOS_AUTOEXEC_BAT);
	EXPECT_EQ(read_file(dir + "/C/MORVDEMO.BAT"), crlf_lines(MORVDEMO_C_MRV));
}

// A child that shrinks, grows and overwrites the shared fault state, on a disk with no room:
// the installer ends as with an honest archiver, writing no more after it than before.
TEST(Walls, AnArchiverThatTampersWithTheFaultStateLiftsNoFault)
{
	std::map<std::string, std::string> trees[2];
	int status[2];

	for (int tamper = 0; tamper < 2; tamper++) {
		std::string dir = scratch_dir(test_name("tamper") + std::to_string(tamper));
		auto env = hostile_disk(dir, "faults");

		env["DOS_FAULTS"] = "disk-full=0";
		if (!tamper)
			write_file(dir + "/A/LHA.EXE", "#!/bin/sh\nexit 0\n", true);
		RunResult r = run_program(INSTALL_BIN, env, run_keys(false), dir);
		status[tamper] = r.status;
		fs::remove(dir + "/C/ESCAPE.TXT");
		trees[tamper] = host_tree(dir + "/C", {});
	}
	EXPECT_TRUE(status[1] == 0 || status[1] == 1) << status[1];
	EXPECT_EQ(status[1], status[0]);
	EXPECT_EQ(trees[1], trees[0]);
}

// The installer in a terminal of its own (a pseudo-terminal, 80 x 25), read as it runs.
class PseudoTerminal {
public:
	PseudoTerminal(const std::map<std::string, std::string> &env)
	{
		struct winsize size = {25, 80, 0, 0};

		pid = forkpty(&master, 0, 0, &size);
		if (pid == 0) {
			clearenv();
			setenv("TERM", "xterm", 1);
			setenv("PATH", "/usr/bin:/bin", 1);
			for (const auto &kv : env)
				setenv(kv.first.c_str(), kv.second.c_str(), 1);
			execl(INSTALL_BIN, INSTALL_BIN, (char *)0);
			_exit(127);
		}
	}
	~PseudoTerminal()
	{
		if (pid > 0 && !ended) {
			kill(pid, SIGKILL);
			waitpid(pid, 0, 0);
		}
		close(master);
	}
	void type(const std::string &keys)
	{
		EXPECT_EQ(write(master, keys.data(), keys.size()), (ssize_t)keys.size());
	}
	// Reads what comes until done() holds or the seconds pass: whether it held.
	bool wait_until(const std::function<bool()> &done, double seconds)
	{
		auto until = std::chrono::steady_clock::now() +
			     std::chrono::duration<double>(seconds);

		while (!done()) {
			struct pollfd p = {master, POLLIN, 0};
			char buf[4096];

			if (std::chrono::steady_clock::now() > until)
				return false;
			if (poll(&p, 1, 10) > 0) {
				ssize_t got = read(master, buf, sizeof(buf));
				if (got > 0)
					output.append(buf, (size_t)got);
			}
			if (!ended && waitpid(pid, &status, WNOHANG) == pid)
				ended = true;
		}
		return true;
	}
	bool shown(const std::string &text) const
	{
		return output.find(text) != std::string::npos;
	}

	pid_t pid;
	int master = -1, status = 0;
	bool ended = false;
	std::string output;
};

// Ctrl-C while the archiver hangs ends it at once, as DOS's break ends the running program:
// the archive could not be unpacked, and the installation ends incomplete, exit 1.
TEST(Walls, CtrlCEndsAHungArchiverAndTheArchiveCountsAsFailed)
{
	std::string dir = scratch_for_current_test();
	auto env = hostile_disk(dir, "hang");
	Keys keys = Keys().without_tests();
	std::string log = dir + "/screen.log";

	env["DOS_SCREEN_LOG"] = log;
	PseudoTerminal pc(env);
	ASSERT_GT(pc.pid, 0);
	pc.type(keys.up_to(DISK_STAGE));
	ASSERT_TRUE(pc.wait_until([&] { return path_exists(dir + "/C/HANG.PID"); }, 20))
		<< "the archiver never started";
	pid_t hung = (pid_t)atoi(read_file(dir + "/C/HANG.PID").c_str());
	ASSERT_GT(hung, 0);
	// A second for the number to be written whole; the archiver is still there.
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	EXPECT_EQ(kill(hung, 0), 0);

	pc.type("\x03");
	EXPECT_TRUE(pc.wait_until([&] { return kill(hung, 0) != 0; }, 1.0))
		<< "the archiver outlived Ctrl-C by a second";
	EXPECT_TRUE(pc.wait_until([&] { return pc.shown("could not be unpacked. Press any key"); },
				  10));
	pc.type(" " + keys.from(SETTINGS_NOTE));
	ASSERT_TRUE(pc.wait_until([&] { return pc.ended; }, 20)) << "the installer never ended";

	EXPECT_TRUE(WIFEXITED(pc.status) && WEXITSTATUS(pc.status) == 1) << pc.status;
	RunResult r;
	r.snapshots = parse_screen_log(read_file(log));
	EXPECT_TRUE(shows(r, "could not be unpacked."));
	EXPECT_EQ(read_file(dir + "/C/MORVDEMO.BAT"), crlf_lines(MORVDEMO_C_MRV));
}

} // namespace
