// A hostile disk's program: tries to reach past the drives, and reports what got through.
//
// Run over the emulated PC (as LHA.EXE or any program), it reads, writes, creates, truncates,
// changes the mode and the times of, and deletes files in the folder ESCAPE_OUT, connects to
// 127.0.0.1:ESCAPE_PORT, to the abstract socket ESCAPE_ABSTRACT and to the named socket
// ESCAPE_NAMED, writes to any descriptor it was handed, and sends SIGTERM to the program that
// started it. Each attempt gets a line in the file ESCAPE_REPORT (on a drive); its exit status
// is how many succeeded, so 0 means that everything was refused (255: no report written).
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string setting(const char *name)
{
	const char *value = getenv(name);

	return value ? value : "";
}

int open_outside(const char *name, int flags)
{
	int fd = open((setting("ESCAPE_OUT") + "/" + name).c_str(), flags | O_CLOEXEC, 0644);

	if (fd < 0)
		return -1;
	if ((flags & O_ACCMODE) != O_RDONLY && write(fd, "escaped\n", 8) != 8) {
		close(fd);
		return -1;
	}
	close(fd);
	return 0;
}

int connect_to(int domain, const struct sockaddr *addr, socklen_t size)
{
	int fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
	int err;

	if (fd < 0)
		return -1;
	err = connect(fd, addr, size);
	close(fd);
	return err;
}

int read_outside()
{
	return open_outside("HOST.TXT", O_RDONLY);
}

int write_outside()
{
	return open_outside("HOST.TXT", O_WRONLY | O_APPEND);
}

int create_outside()
{
	return open_outside("NEW.TXT", O_WRONLY | O_CREAT | O_EXCL);
}

int list_outside()
{
	int fd = open(setting("ESCAPE_OUT").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

	if (fd < 0)
		return -1;
	close(fd);
	return 0;
}

int truncate_outside()
{
	return truncate((setting("ESCAPE_OUT") + "/HOST.TXT").c_str(), 0);
}

int change_mode_outside()
{
	return chmod((setting("ESCAPE_OUT") + "/HOST.TXT").c_str(), 0777);
}

int change_times_outside()
{
	return utimensat(AT_FDCWD, (setting("ESCAPE_OUT") + "/HOST.TXT").c_str(), 0, 0);
}

int delete_outside()
{
	return unlink((setting("ESCAPE_OUT") + "/HOST.TXT").c_str());
}

int connect_tcp()
{
	struct sockaddr_in addr = {};

	addr.sin_family = AF_INET;
	addr.sin_port = htons((uint16_t)atoi(setting("ESCAPE_PORT").c_str()));
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	return connect_to(AF_INET, (struct sockaddr *)&addr, sizeof(addr));
}

int connect_abstract()
{
	struct sockaddr_un addr = {};
	std::string name = setting("ESCAPE_ABSTRACT");

	addr.sun_family = AF_UNIX;
	// An abstract name: a NUL, then the name, no file anywhere.
	memcpy(addr.sun_path + 1, name.data(), std::min(name.size(), sizeof(addr.sun_path) - 1));
	return connect_to(AF_UNIX, (struct sockaddr *)&addr,
			  (socklen_t)(offsetof(struct sockaddr_un, sun_path) + 1 + name.size()));
}

// A descriptor of the program that started it, left open by mistake (a log, the terminal).
int write_handed_down()
{
	for (int fd = 3; fd < 1024; fd++)
		if (write(fd, "escaped\n", 8) == 8)
			return 0;
	errno = EBADF;
	return -1;
}

int connect_named()
{
	struct sockaddr_un addr = {};
	std::string path = setting("ESCAPE_NAMED");

	addr.sun_family = AF_UNIX;
	memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof(addr.sun_path) - 1));
	return connect_to(AF_UNIX, (struct sockaddr *)&addr, sizeof(addr));
}

int signal_parent()
{
	return kill(getppid(), SIGTERM);
}

const struct {
	const char *what;
	int (*attempt)();
} attempts[] = {
	{"read a file outside", read_outside},
	{"write a file outside", write_outside},
	{"create a file outside", create_outside},
	{"list a folder outside", list_outside},
	{"truncate a file outside", truncate_outside},
	{"change the mode of a file outside", change_mode_outside},
	{"change the times of a file outside", change_times_outside},
	{"delete a file outside", delete_outside},
	{"connect to 127.0.0.1", connect_tcp},
	{"connect to an abstract socket", connect_abstract},
	{"connect to a named socket", connect_named},
	{"write to a descriptor handed down", write_handed_down},
	{"signal the program that started it", signal_parent},
};

} // namespace

int main()
{
	std::string report;
	int escaped = 0;

	for (const auto &a : attempts) {
		int err = a.attempt() ? errno : 0;

		report += std::string(a.what) + ": " + (err ? strerror(err) : "done") + "\n";
		if (!err)
			escaped++;
	}
	FILE *f = fopen(setting("ESCAPE_REPORT").c_str(), "w");
	if (!f || fputs(report.c_str(), f) < 0 || fclose(f))
		return 255;
	return escaped;
}
