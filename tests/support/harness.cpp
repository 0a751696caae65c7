// Test harness: scratch folders, runs of the built programs, screen-log snapshots and expected screens.
#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string scratch_dir(const std::string &name)
{
	std::string dir = std::string(SCRATCH_ROOT) + "/" + name;

	fs::remove_all(dir);
	fs::create_directories(dir);
	return dir;
}

std::string scratch_for_current_test()
{
	const auto *info = testing::UnitTest::GetInstance()->current_test_info();
	std::string name = std::string(info->test_suite_name()) + "." + info->name();

	for (char &c : name)
		if (c == '/')
			c = '_';
	return scratch_dir(name);
}

void write_file(const std::string &path, const std::string &content, bool executable)
{
	fs::create_directories(fs::path(path).parent_path());
	std::ofstream(path, std::ios::binary) << content;
	if (executable)
		chmod(path.c_str(), 0755);
}

std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;

	s << in.rdbuf();
	return s.str();
}

bool path_exists(const std::string &path)
{
	return fs::exists(path);
}

std::string output_of(const std::string &command)
{
	std::string out;
	char buf[65536];
	FILE *p = popen(command.c_str(), "r");
	size_t n;

	if (!p)
		return out;
	while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
		out.append(buf, n);
	pclose(p);
	return out;
}

std::map<std::string, std::string> host_tree(const std::string &dir,
					     const std::vector<std::string> &skip)
{
	std::map<std::string, std::string> seen;

	for (auto it = fs::recursive_directory_iterator(dir);
	     it != fs::recursive_directory_iterator(); ++it) {
		std::string rel = fs::relative(it->path(), dir).string();

		if (std::find(skip.begin(), skip.end(), rel) != skip.end()) {
			it.disable_recursion_pending();
			continue;
		}
		if (it->is_symlink())
			seen[rel] = "-> " + fs::read_symlink(it->path()).string();
		else if (it->is_regular_file())
			seen[rel] = read_file(it->path().string());
		else
			seen[rel] = it->is_directory() ? "<dir>" : "<other>";
	}
	return seen;
}

std::u32string utf8_to_u32(const std::string &s)
{
	std::u32string out;

	for (size_t i = 0; i < s.size();) {
		unsigned char c = (unsigned char)s[i];
		char32_t u;
		int n;

		if (c < 0x80) {
			u = c;
			n = 1;
		} else if ((c & 0xe0) == 0xc0) {
			u = c & 0x1f;
			n = 2;
		} else if ((c & 0xf0) == 0xe0) {
			u = c & 0x0f;
			n = 3;
		} else {
			u = c & 0x07;
			n = 4;
		}
		for (int k = 1; k < n && i + k < s.size(); k++)
			u = (u << 6) | ((unsigned char)s[i + k] & 0x3f);
		out.push_back(u);
		i += n;
	}
	return out;
}

static std::string u32_to_utf8(const std::u32string &s)
{
	std::string out;

	for (char32_t u : s) {
		if (u < 0x80) {
			out += (char)u;
		} else if (u < 0x800) {
			out += (char)(0xc0 | (u >> 6));
			out += (char)(0x80 | (u & 0x3f));
		} else {
			out += (char)(0xe0 | (u >> 12));
			out += (char)(0x80 | ((u >> 6) & 0x3f));
			out += (char)(0x80 | (u & 0x3f));
		}
	}
	return out;
}

std::string Snapshot::row_text(int row) const
{
	return u32_to_utf8(chars[row]);
}

std::vector<Snapshot> parse_screen_log(const std::string &text)
{
	std::vector<Snapshot> shots;
	std::istringstream in(text);
	std::string line;

	while (std::getline(in, line)) {
		Snapshot s;
		char what[32];
		int n, r, c;

		if (sscanf(line.c_str(), "=== %31s %d cursor %d,%d", what, &n, &r, &c) != 4) {
			ADD_FAILURE() << "not a snapshot header: " << line;
			break;
		}
		s.header = std::string(what) + " " + std::to_string(n);
		s.cursor_row = r;
		s.cursor_col = c;
		for (int row = 0; row < 25 && std::getline(in, line); row++) {
			s.chars.push_back(utf8_to_u32(line));
			EXPECT_EQ(s.chars.back().size(), 80u) << "row " << row;
		}
		for (int row = 0; row < 25 && std::getline(in, line); row++) {
			std::vector<int> a;

			EXPECT_EQ(line.size(), 160u) << "attribute row " << row;
			for (size_t i = 0; i + 1 < line.size(); i += 2)
				a.push_back(std::stoi(line.substr(i, 2), 0, 16));
			s.attrs.push_back(a);
		}
		if (s.chars.size() != 25 || s.attrs.size() != 25) {
			ADD_FAILURE() << "snapshot cut short: " << s.header;
			break;
		}
		shots.push_back(s);
	}
	return shots;
}

extern char **environ;

RunResult run_program(const std::string &program, const std::map<std::string, std::string> &env,
		      const std::string &keys, const std::string &dir)
{
	std::string keys_file = dir + "/keys.bin", err_file = dir + "/stderr.txt",
		    log_file = dir + "/screen.log";
	std::vector<std::string> vars;
	std::vector<char *> envp, argv;
	posix_spawn_file_actions_t actions;
	RunResult result;
	pid_t pid;
	int status;

	write_file(keys_file, keys);
	fs::remove(log_file);
	// A screen log of the test's own, unless the test sets the machine's.
	if (!env.count("DOS_SCREEN_LOG"))
		vars.push_back("DOS_SCREEN_LOG=" + log_file);
	vars.push_back("PATH=/usr/bin:/bin");
	for (const auto &kv : env)
		vars.push_back(kv.first + "=" + kv.second);
	for (std::string &v : vars)
		envp.push_back(&v[0]);
	envp.push_back(0);
	std::string prog = program;
	argv.push_back(&prog[0]);
	argv.push_back(0);

	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, keys_file.c_str(), O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(),
					 O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (posix_spawn(&pid, prog.c_str(), &actions, 0, argv.data(), envp.data())) {
		ADD_FAILURE() << "cannot start " << program;
		return result;
	}
	posix_spawn_file_actions_destroy(&actions);
	// A program that blocks is killed at the limit: the test sees the signal, never hangs. Its
	// end is awaited on a pidfd (before Linux 5.3, looked for every 10 ms), so that a timed run
	// is timed to its end, not to the next step.
	int ended = (int)syscall(SYS_pidfd_open, pid, 0);
	for (int waited_ms = 0; ended < 0 && waitpid(pid, &status, WNOHANG) == 0; waited_ms += 10) {
		if (waited_ms == RUN_LIMIT_SECONDS * 1000)
			kill(pid, SIGKILL);
		usleep(10000);
	}
	if (ended >= 0) {
		struct pollfd end = {ended, POLLIN, 0};

		while (poll(&end, 1, RUN_LIMIT_SECONDS * 1000) < 0 && errno == EINTR)
			;
		if (!end.revents)
			kill(pid, SIGKILL);
		close(ended);
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
			;
	}
	result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	result.err = read_file(err_file);
	if (path_exists(log_file))
		result.snapshots = parse_screen_log(read_file(log_file));
	return result;
}

Screen::Screen(int attr)
{
	for (int row = 0; row < 25; row++) {
		chars[row] = std::u32string(80, U' ');
		for (int col = 0; col < 80; col++)
			attrs[row][col] = attr;
	}
}

Screen &Screen::at(int row, int col, const std::string &text, int attr)
{
	std::u32string t = utf8_to_u32(text);

	for (size_t i = 0; i < t.size(); i++) {
		chars[row][col + i] = t[i];
		attrs[row][col + i] = attr;
	}
	return *this;
}

Screen &Screen::centered(int row, const std::string &text, int attr)
{
	return at(row, 40 - (int)utf8_to_u32(text).size() / 2, text, attr);
}

std::string compare_screen(const Snapshot &got, const Screen &want)
{
	std::ostringstream out;
	int shown = 0;

	for (int row = 0; row < 25; row++) {
		bool text_differs = got.chars[row] != want.chars[row];
		int attr_col = -1;

		for (int col = 0; col < 80 && attr_col < 0; col++)
			if (got.attrs[row][col] != want.attrs[row][col])
				attr_col = col;
		if (!text_differs && attr_col < 0)
			continue;
		if (shown++ == 6)
			break;
		out << "row " << row << ":\n";
		if (text_differs)
			out << "   got  |" << got.row_text(row) << "|\n"
			    << "   want |" << u32_to_utf8(want.chars[row]) << "|\n";
		if (attr_col >= 0) {
			char buf[96];

			snprintf(buf, sizeof(buf),
				 "   attribute at column %d: got %02X, want %02X\n", attr_col,
				 got.attrs[row][attr_col], want.attrs[row][attr_col]);
			out << buf;
		}
	}
	return out.str();
}

std::string test_name(const char *name)
{
	std::string out;

	for (const char *p = name; *p; p++)
		out += isalnum((unsigned char)*p) ? *p : '_';
	return out;
}
