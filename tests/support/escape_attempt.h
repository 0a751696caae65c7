// What tests/escape_attempt.cpp reaches for: a folder outside the drives, a port, two sockets.
#ifndef TESTS_ESCAPE_ATTEMPT_H
#define TESTS_ESCAPE_ATTEMPT_H

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Listening on 127.0.0.1, on an abstract socket and on a named one, as the user's services do
// (the desktop's session bus is a named socket).
class EscapeBait {
public:
	EscapeBait()
	{
		struct sockaddr_in in = {};
		struct sockaddr_un un = {};
		socklen_t size = sizeof(in);

		in.sin_family = AF_INET;
		in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		tcp = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		if (bind(tcp, (struct sockaddr *)&in, sizeof(in)) || listen(tcp, 8) ||
		    getsockname(tcp, (struct sockaddr *)&in, &size))
			port = -1;
		else
			port = ntohs(in.sin_port);
		name = "morvalon-escape-" + std::to_string(getpid());
		un.sun_family = AF_UNIX;
		memcpy(un.sun_path + 1, name.data(), name.size());
		abstract = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		if (bind(abstract, (struct sockaddr *)&un,
			 (socklen_t)(offsetof(struct sockaddr_un, sun_path) + 1 + name.size())) ||
		    listen(abstract, 8))
			name.clear();
		// In a folder of its own under /tmp: a socket's path must be short.
		named = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		if (mkdtemp(folder)) {
			memset(&un, 0, sizeof(un));
			un.sun_family = AF_UNIX;
			path = std::string(folder) + "/bus";
			memcpy(un.sun_path, path.data(), path.size());
			if (bind(named, (struct sockaddr *)&un, sizeof(un)) || listen(named, 8))
				path.clear();
		}
	}
	~EscapeBait()
	{
		close(tcp);
		close(abstract);
		close(named);
		if (!path.empty())
			unlink(path.c_str());
		rmdir(folder);
	}
	bool ready() const
	{
		return port > 0 && !name.empty() && !path.empty();
	}

	// The settings the program reads; its report goes to report, a path on a drive.
	std::map<std::string, std::string> settings(const std::string &outside,
						    const std::string &report) const
	{
		return {{"ESCAPE_OUT", outside},
			{"ESCAPE_PORT", std::to_string(port)},
			{"ESCAPE_ABSTRACT", name},
			{"ESCAPE_NAMED", path},
			{"ESCAPE_REPORT", report}};
	}

	// Whether any connection came in on either socket.
	bool reached()
	{
		for (int fd : {tcp, abstract, named}) {
			int got = accept(fd, 0, 0);

			if (got >= 0) {
				close(got);
				return true;
			}
		}
		return false;
	}

private:
	int tcp, abstract, named, port;
	std::string name, path;
	char folder[24] = "/tmp/morvalon-XXXXXX";
};

// The report of a program that got nowhere: each attempt refused with the kernel's answer.
inline std::string escape_refused_report()
{
	std::string denied = strerror(EACCES), not_permitted = strerror(EPERM);

	return "read a file outside: " + denied + "\n" + "write a file outside: " + denied + "\n" +
	       "create a file outside: " + denied + "\n" + "list a folder outside: " + denied +
	       "\n" + "truncate a file outside: " + denied + "\n" +
	       "change the mode of a file outside: " + denied + "\n" +
	       "change the times of a file outside: " + denied + "\n" +
	       "delete a file outside: " + denied + "\n" + "connect to 127.0.0.1: " + denied +
	       "\n" + "connect to an abstract socket: " + denied + "\n" +
	       "connect to a named socket: " + denied + "\n" +
	       "write to a descriptor handed down: " + strerror(EBADF) + "\n" +
	       "signal the program that started it: " + not_permitted + "\n";
}

#endif
