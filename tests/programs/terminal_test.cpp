// The emulated PC in a real terminal: tmux runs the programs, types the keys and shows what is on the screen.
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "harness.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

// Every wait of these tests ends by this, whether or not the terminal shows what is awaited.
const auto DEADLINE = std::chrono::seconds(10);

// A program's standard output; status gets its exit status (-1 when it could not start).
// The output goes through a file: the tmux server started by a client keeps its descriptors.
std::string output_of(const std::vector<std::string> &args, int *status = nullptr)
{
	std::vector<char *> argv;
	std::vector<std::string> words = args;
	posix_spawn_file_actions_t actions;
	std::string out;
	FILE *file = tmpfile();
	int wstatus = 0;
	pid_t pid;

	if (!file)
		return "";
	for (std::string &w : words)
		argv.push_back(&w[0]);
	argv.push_back(nullptr);
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, fileno(file), 1);
	int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (!err)
		waitpid(pid, &wstatus, 0);
	if (status)
		*status = err ? -1 : WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
	rewind(file);
	char buf[4096];
	size_t got;
	while ((got = fread(buf, 1, sizeof(buf), file)) > 0)
		out.append(buf, got);
	fclose(file);
	return out;
}

bool tmux_installed()
{
	int status;

	output_of({"tmux", "-V"}, &status);
	return status == 0;
}

// Waits until ready() holds: false when the deadline passed first.
bool wait_until(const std::function<bool()> &ready)
{
	auto end = std::chrono::steady_clock::now() + DEADLINE;

	while (!ready()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(30));
	}
	return true;
}

// A quoted word for sh.
std::string sh_word(const std::string &s)
{
	std::string q = "'";

	for (char c : s)
		q += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return q + "'";
}

// A tmux server of its own on a private socket, one window running a shell command; killed at the end.
class Terminal {
public:
	Terminal(const std::string &dir, const std::string &command, int cols, int rows)
	{
		static int count;
		std::string conf = dir + "/tmux.conf";

		socket_ = "morvalon-" + std::to_string(getpid()) + "-" + std::to_string(++count);
		// No status bar: the window is the pane.
		write_file(conf, "set -g default-terminal tmux-256color\n"
				 "set -g default-shell /bin/sh\n"
				 "set -g status off\n");
		// The shell stays when the command has ended, to show what is left on the terminal.
		tmux({"-f", conf, "new-session", "-d", "-x", std::to_string(cols), "-y",
		      std::to_string(rows), "-s", "pc",
		      "cd " + sh_word(dir) + " && " + command + "; exec sleep 600"});
		socket_path_ = pane("#{socket_path}");
	}
	~Terminal()
	{
		tmux({"kill-server"});
		if (!socket_path_.empty())
			unlink(socket_path_.c_str());
	}

	std::string tmux(std::vector<std::string> args)
	{
		args.insert(args.begin(), {"tmux", "-L", socket_});
		return output_of(args);
	}
	void keys(const std::string &key)
	{
		tmux({"send-keys", "-t", "pc", key});
	}
	void resize(int cols, int rows)
	{
		tmux({"resize-window", "-t", "pc", "-x", std::to_string(cols), "-y",
		      std::to_string(rows)});
	}
	// The pane's rows as text.
	std::vector<std::string> screen()
	{
		std::vector<std::string> rows;
		std::string text = tmux({"capture-pane", "-p", "-t", "pc"});
		size_t start = 0, end;

		while ((end = text.find('\n', start)) != std::string::npos) {
			rows.push_back(text.substr(start, end - start));
			start = end + 1;
		}
		return rows;
	}
	std::string row(size_t r)
	{
		std::vector<std::string> rows = screen();
		return r < rows.size() ? rows[r] : "";
	}
	bool shows(const std::string &text)
	{
		for (const std::string &r : screen())
			if (r.find(text) != std::string::npos)
				return true;
		return false;
	}
	// Waits for the text anywhere on the screen; says what was there instead.
	testing::AssertionResult waits_for(const std::string &text)
	{
		if (wait_until([&] { return shows(text); }))
			return testing::AssertionSuccess();
		std::string all;
		for (const std::string &r : screen())
			all += r + "\n";
		return testing::AssertionFailure() << "no \"" << text << "\" on the screen:\n"
						   << all;
	}
	// A tmux format of the pane: its title, the cursor's and the modes' flags.
	std::string pane(const std::string &format)
	{
		std::string s = tmux({"display-message", "-p", "-t", "pc", format});
		while (!s.empty() && s.back() == '\n')
			s.pop_back();
		return s;
	}

private:
	std::string socket_, socket_path_;
};

#define NEEDS_TMUX()                                                                 \
	do {                                                                         \
		if (!tmux_installed())                                               \
			GTEST_SKIP() << "tmux is not installed: the terminal tests " \
					"are skipped";                               \
	} while (0)

// An emulated PC with C: (an AUTOEXEC.BAT on it) and the sample set's three disks in A:.
struct Pc {
	std::string dir, env;
};

Pc sample_pc()
{
	Pc pc;
	std::string disks;

	pc.dir = scratch_for_current_test();
	for (const char *disk : {"disk1", "disk2", "disk3"})
		disks += (disks.empty() ? "" : ":") + std::string(SAMPLE_SET) + "/" + disk;
	write_file(pc.dir + "/C/AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
	pc.env = "DOS_DRIVE_C=" + sh_word(pc.dir + "/C") + " DOS_DRIVE_A=" + sh_word(disks) +
		 " DOS_SCREEN_LOG=" + sh_word(pc.dir + "/screen.log");
	return pc;
}

const std::string BANNER = "Morvalon 3D Demonstration Version",
		  TARGET_PROMPT = "Enter drive to install demonstration on",
		  QUESTION = "Is this correct [y/n] ?", ABORTED = "Morvalon 3D INSTALL aborted.",
		  ENLARGE = "Enlarge the terminal to 80 x 25.";

// What a PC's keyboard gives for each key (tmux's name for it): DOS's codes, 0 before a scan code.
const struct {
	const char *key;
	std::vector<int> codes;
} pc_keys[] = {
	{"M-a", {0, 0x1e}},
	{"M-A", {0, 0x1e}},
	{"M-q", {0, 0x10}},
	{"M-p", {0, 0x19}},
	{"M-l", {0, 0x26}},
	{"M-z", {0, 0x2c}},
	{"M-m", {0, 0x32}},
	{"M-1", {0, 0x78}},
	{"M-0", {0, 0x81}},
	{"M-[", {0, 0x1a}},
	{"M-O", {0, 0x18}},
	{"F1", {0, 0x3b}},
	{"F10", {0, 0x44}},
	{"S-F1", {0, 0x54}},
	{"S-F10", {0, 0x5d}},
	{"C-F1", {0, 0x5e}},
	{"C-F10", {0, 0x67}},
	{"M-F1", {0, 0x68}},
	{"M-F10", {0, 0x71}},
	{"F11", {0, 0x85}},
	{"S-F11", {0, 0x87}},
	{"S-F12", {0, 0x88}},
	{"C-F11", {0, 0x89}},
	{"C-F12", {0, 0x8a}},
	{"M-F11", {0, 0x8b}},
	{"M-F12", {0, 0x8c}},
	{"Up", {0, 0x48}},
	{"Left", {0, 0x4b}},
	{"C-Left", {0, 0x73}},
	{"C-Right", {0, 0x74}},
	{"M-Up", {0, 0x98}},
	{"Home", {0, 0x47}},
	{"End", {0, 0x4f}},
	{"PPage", {0, 0x49}},
	{"NPage", {0, 0x51}},
	{"IC", {0, 0x52}},
	{"DC", {0, 0x53}},
	{"C-Home", {0, 0x77}},
	{"BTab", {0, 0x0f}},
	{"Escape", {0x1b}},
	{"Enter", {0x0d}},
	{"BSpace", {0x08}},
	{"Tab", {0x09}},
	{"a", {0x61}},
	{"C-a", {0x01}},
	// The machine's disk-change keys: the program never sees them.
	{"F12", {}},
	{"C-F4", {}},
};

std::vector<int> logged_codes(const std::string &log)
{
	std::vector<int> codes;
	std::string text = read_file(log);

	for (size_t at = 0; at + 2 < text.size() + 1; at += 3)
		codes.push_back(std::stoi(text.substr(at, 2), nullptr, 16));
	return codes;
}

TEST(Terminal, KeysGiveWhatAPcKeyboardGives)
{
	NEEDS_TMUX();
	std::string dir = scratch_for_current_test(), log = dir + "/keys.log";
	// A PC has a drive, or the machine refuses to start (status 255).
	Terminal t(dir,
		   "DOS_DRIVE_C=" + sh_word(dir) + " KEY_PROBE_LOG=" + sh_word(log) + " " +
			   sh_word(KEY_PROBE_BIN),
		   80, 26);

	ASSERT_TRUE(t.waits_for("key_probe"));
	size_t seen = 0;
	for (const auto &k : pc_keys) {
		std::vector<int> want = k.codes;

		t.keys(k.key);
		if (want.empty()) {
			// A key behind it shows that it gave nothing.
			t.keys(".");
			want.push_back('.');
		}
		wait_until([&] { return logged_codes(log).size() >= seen + want.size(); });
		std::vector<int> got = logged_codes(log);
		got.erase(got.begin(), got.begin() + (long)std::min(seen, got.size()));
		EXPECT_EQ(got, want) << k.key;
		seen += got.size();
	}
}

TEST(Terminal, AltAAtTheDrivePromptIsIgnored)
{
	NEEDS_TMUX();
	Pc pc = sample_pc();
	Terminal t(pc.dir, pc.env + " " + sh_word(INSTALL_BIN), 80, 26);

	ASSERT_TRUE(t.waits_for(BANNER));
	t.keys("Space");
	ASSERT_TRUE(t.waits_for(TARGET_PROMPT));
	t.keys("M-a");
	// Had Alt+A come as Esc, the installation would be over; as "a", drive A: taken.
	t.keys("c");
	ASSERT_TRUE(t.waits_for(QUESTION));
	EXPECT_FALSE(t.shows(ABORTED));
	EXPECT_TRUE(t.shows(TARGET_PROMPT + " (eg. C) ... C:"));
}

// The status line: on the row below the PC's screen where there is one, else in the title.
struct StatusPlace {
	const char *name;
	int rows;
};

class Status : public testing::TestWithParam<StatusPlace> {};

TEST_P(Status, ShowsTheDisksAndChangesWithF12)
{
	NEEDS_TMUX();
	Pc pc = sample_pc();
	Terminal t(pc.dir, pc.env + " " + sh_word(INSTALL_BIN), 80, GetParam().rows);
	auto status = [&] { return GetParam().rows > 25 ? t.row(25) : t.pane("#{pane_title}"); };
	auto says = [&](const std::string &text) {
		return wait_until([&] { return status().find(text) != std::string::npos; });
	};

	ASSERT_TRUE(t.waits_for(BANNER));
	EXPECT_TRUE(says("A: disk 1 of 3 - F12 next disk")) << status();
	EXPECT_TRUE(says("C: ")) << status();
	EXPECT_TRUE(says("Ctrl-C quits")) << status();
	t.keys("F12");
	EXPECT_TRUE(says("A: disk 2 of 3 - F12 next disk")) << status();
	t.keys("C-F4");
	EXPECT_TRUE(says("A: disk 3 of 3 - F12 next disk")) << status();
	t.keys("F12");
	EXPECT_TRUE(says("A: disk 1 of 3 - F12 next disk")) << status();
	// The banner is still up: the program saw none of the disk changes.
	EXPECT_TRUE(t.shows(BANNER));
	t.keys("Escape");
	ASSERT_TRUE(t.waits_for(ABORTED));
	EXPECT_EQ(read_file(pc.dir + "/screen.log").find("Ctrl-C quits"), std::string::npos)
		<< "the status line is the machine's, not the PC's screen";
}

const StatusPlace status_places[] = {
	{"a 26th row", 26},
	{"the title of an 80 x 25 terminal", 25},
};

INSTANTIATE_TEST_SUITE_P(Terminal, Status, testing::ValuesIn(status_places), CaseName());

TEST(Terminal, TooSmallATerminalWaitsUntilItFits)
{
	NEEDS_TMUX();
	Pc pc = sample_pc();
	Terminal t(pc.dir, pc.env + " " + sh_word(INSTALL_BIN), 80, 24);

	ASSERT_TRUE(t.waits_for(ENLARGE));
	t.resize(80, 25);
	ASSERT_TRUE(t.waits_for(BANNER));
	t.keys("Space");
	ASSERT_TRUE(t.waits_for(TARGET_PROMPT));
	t.resize(79, 26);
	ASSERT_TRUE(t.waits_for(ENLARGE));
	// Keys typed at the notice are not taken: the prompt could not be seen.
	t.keys("c");
	t.resize(80, 26);
	ASSERT_TRUE(t.waits_for(TARGET_PROMPT));
	EXPECT_FALSE(t.shows(QUESTION));
	EXPECT_TRUE(t.shows("Ctrl-C quits"));
	t.keys("c");
	EXPECT_TRUE(t.waits_for(QUESTION));
}

#ifdef TRY_MAKE_DEMO
TEST(Terminal, MakeDemoStartsAt80x24AndGoesOnAt80x25)
{
	NEEDS_TMUX();
	std::string dir = scratch_for_current_test();
	// The build is the test's own: make only sets up the scratch PC and runs the installer.
	Terminal t(dir,
		   "cd " + sh_word(SOURCE_DIR) +
			   " && env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make "
			   "--no-print-directory -o build -o demo-build demo DEMO=" +
			   sh_word(dir + "/demo") + "; echo make ended $?",
		   80, 24);

	ASSERT_TRUE(t.waits_for(ENLARGE));
	t.resize(80, 25);
	ASSERT_TRUE(t.waits_for(BANNER));
	t.keys("Escape");
	ASSERT_TRUE(t.waits_for("make ended 0"));
	EXPECT_TRUE(t.shows(ABORTED));
	EXPECT_TRUE(t.shows("F12")) << "the hint before the start";
	EXPECT_TRUE(t.shows("80 x 25"));
}
#endif

// The ways the program ends at the terminal: each must give the terminal back as it was.
struct Ending {
	const char *name;
	std::vector<std::string> keys; // after the banner; none: a SIGTERM
	const char *last_words;	       // on the terminal afterwards
	int status;
};

class Restores : public testing::TestWithParam<Ending> {};

TEST_P(Restores, TheTerminalAsItWas)
{
	NEEDS_TMUX();
	const Ending &e = GetParam();
	Pc pc = sample_pc();
	// The shell's modes before and after the program.
	Terminal t(pc.dir,
		   "stty -g >before; " + pc.env + " " + sh_word(INSTALL_BIN) +
			   "; echo $? >status; stty -g >after",
		   80, 26);

	ASSERT_TRUE(t.waits_for(BANNER));
	if (e.keys.empty()) {
		std::string pid = t.pane("#{pane_pid}");
		std::string children = read_file("/proc/" + pid + "/task/" + pid + "/children");
		ASSERT_FALSE(children.empty()) << "the installer's process";
		kill(std::stoi(children), SIGTERM);
	}
	for (const std::string &k : e.keys) {
		t.keys(k);
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	ASSERT_TRUE(wait_until([&] { return !read_file(pc.dir + "/status").empty(); }))
		<< "the program did not end";
	ASSERT_TRUE(wait_until([&] {
		return path_exists(pc.dir + "/after") && !read_file(pc.dir + "/after").empty();
	}));
	EXPECT_EQ(std::stoi(read_file(pc.dir + "/status")), e.status);
	EXPECT_EQ(read_file(pc.dir + "/after"), read_file(pc.dir + "/before")) << "stty -g";
	// The cursor shown, the normal screen back, the keypads in their normal modes.
	EXPECT_EQ(t.pane("#{cursor_flag} #{alternate_on} #{keypad_cursor_flag} #{keypad_flag}"),
		  "1 0 0 0");
	if (*e.last_words) {
		EXPECT_TRUE(t.waits_for(e.last_words));
	}
}

const Ending endings[] = {
	{"Esc at the banner", {"Escape"}, "Morvalon 3D INSTALL aborted.", 0},
	{"Ctrl-C at the drive prompt", {"Space", "C-c"}, "^C", 0},
	{"a SIGTERM", {}, "", 128 + SIGTERM},
};

INSTANTIATE_TEST_SUITE_P(Terminal, Restores, testing::ValuesIn(endings), CaseName());

// Terminals that cannot show the PC's screen, and one that shows it without colours.
struct TermCase {
	const char *name;
	const char *term;
	std::vector<std::string> shown;
};

class TermType : public testing::TestWithParam<TermCase> {};

TEST_P(TermType, RefusedWithTheOtherWayOrShown)
{
	NEEDS_TMUX();
	const TermCase &c = GetParam();
	Pc pc = sample_pc();
	Terminal t(pc.dir,
		   "TERM=" + std::string(c.term) + " " + pc.env + " " + sh_word(INSTALL_BIN) +
			   "; echo status $?",
		   100, 30);

	for (const std::string &text : c.shown)
		EXPECT_TRUE(t.waits_for(text));
}

// clang-format off
const TermCase term_types[] = {
	{"dumb", "dumb", {"TERM=dumb) cannot move its cursor", "standard input", "printf", "status 255"}},
	{"unknown", "no-such-terminal",
	 {"TERM=no-such-terminal) is not in the terminfo database", "standard input", "status 255"}},
	{"vt100 without colours", "vt100", {BANNER, "Ctrl-C quits"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Terminal, TermType, testing::ValuesIn(term_types), CaseName());

} // namespace
