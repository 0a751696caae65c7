/* makeset's host services: whole files read and written, programs run, a scratch folder. */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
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
		throw std::runtime_error("cannot write " + p.string());
}

/*
 * The program runs with env added to makeset's own; its standard output and error go to out,
 * and its exit status comes back.
 */
int run(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
	std::string *out)
{
	std::string log = fs::temp_directory_path() / ("makeset." + std::to_string(getpid()));
	pid_t pid = fork();

	if (pid == 0) {
		std::vector<char *> args;
		int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

		for (const auto &[k, v] : env)
			setenv(k.c_str(), v.c_str(), 1);
		dup2(fd, 1);
		dup2(fd, 2);
		for (const std::string &a : argv)
			args.push_back((char *)a.c_str());
		args.push_back(nullptr);
		execvp(args[0], args.data());
		_exit(127);
	}
	int status = -1;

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
		throw std::runtime_error("cannot make a temporary folder: " +
					 std::string(strerror(errno)));
	path = t;
}

Scratch::~Scratch()
{
	std::error_code ec;

	fs::remove_all(path, ec);
}
