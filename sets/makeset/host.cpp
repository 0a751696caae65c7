/* makeset's host services: whole files read and written, programs run, a scratch folder. */
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "makeset.h"

std::string slurp(const fs::path &p)
{
	std::ifstream in(p, std::ios::binary);
	std::ostringstream s;

	s << in.rdbuf();
	return s.str();
}

void spit(const fs::path &p, const std::string &bytes)
{
	std::ofstream out(p, std::ios::binary | std::ios::trunc);

	out << bytes;
	if (!out.flush())
		throw std::runtime_error("cannot write " + p.string() + ": " + reason(errno));
}

/*
 * The program runs with env added to makeset's own; its standard output and error go to out,
 * and its exit status comes back. Threads run programs side by side: each has its own log,
 * and the child is made by posix_spawn, which needs nothing of the parent's heap.
 */
int run(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
	std::string *out)
{
	static std::atomic<unsigned> runs{0};
	std::string log = fs::temp_directory_path() /
			  ("makeset." + std::to_string(getpid()) + "." + std::to_string(runs++));
	std::vector<std::string> settings;
	std::vector<char *> args, envp;

	for (char **e = environ; *e; e++) {
		std::string s = *e;

		if (!env.count(s.substr(0, s.find('='))))
			settings.push_back(s);
	}
	for (const auto &[k, v] : env)
		settings.push_back(k + "=" + v);
	for (std::string &s : settings)
		envp.push_back(s.data());
	envp.push_back(nullptr);
	for (const std::string &a : argv)
		args.push_back((char *)a.c_str());
	args.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	pid_t pid;
	int status = -1;

	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
					 0600);
	posix_spawn_file_actions_adddup2(&actions, 1, 2);
	int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());

	posix_spawn_file_actions_destroy(&actions);
	if (failed) {
		if (out)
			*out = "cannot run " + argv[0] + ": " + reason(failed) + "\n";
		return 127;
	}
	waitpid(pid, &status, 0);
	if (out)
		*out = slurp(log);
	unlink(log.c_str());
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string program_dir()
{
	return fs::read_symlink("/proc/self/exe").parent_path().string();
}

Scratch::Scratch()
{
	std::string t = (fs::temp_directory_path() / "makeset.XXXXXX").string();

	if (!mkdtemp(t.data()))
		throw std::runtime_error("cannot make a temporary folder in " +
					 fs::temp_directory_path().string() + ": " + reason(errno));
	path = t;
}

Scratch::~Scratch()
{
	std::error_code ec;

	fs::remove_all(path, ec);
}

std::string reason(int error)
{
	switch (error) {
	case ENOENT:
		return "there is no such file or folder";
	case EACCES:
	case EPERM:
		return "the host does not allow it";
	case ELOOP:
		return "its symbolic links go round in a loop";
	case ENAMETOOLONG:
		return "its name is longer than the host takes";
	case ENOTDIR:
		return "a part of its path is no folder";
	case ENOSPC:
		return "the host's disk is full";
	case EROFS:
		return "the host's disk is read-only";
	default:
		return strerror(error);
	}
}
