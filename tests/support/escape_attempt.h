// What tests/escape_attempt.cpp reaches for: a folder outside the drives, a port, three sockets, IPC and a key.
#ifndef TESTS_ESCAPE_ATTEMPT_H
#define TESTS_ESCAPE_ATTEMPT_H

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <linux/keyctl.h>
#include <string>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

// Listening on 127.0.0.1, on an abstract socket and on a named one, as the user's services do
// (the desktop's session bus is a named socket); a shared memory segment and a message queue
// of its own, 0600, and a key in the session's keyring.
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
		segment = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
		if (segment >= 0 && (memory = (char *)shmat(segment, 0, 0)) != (char *)-1)
			strcpy(memory, SHM_SECRET);
		queue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
		// A container may refuse keys; the program's attempt is made all the same.
		key = syscall(SYS_add_key, "user", "morvalon-bait", "outside-key-secret", 18,
			      KEY_SPEC_SESSION_KEYRING);
	}
	~EscapeBait()
	{
		close(tcp);
		close(abstract);
		close(named);
		if (!path.empty())
			unlink(path.c_str());
		rmdir(folder);
		if (memory != (char *)-1)
			shmdt(memory);
		shmctl(segment, IPC_RMID, 0);
		msgctl(queue, IPC_RMID, 0);
		if (key >= 0)
			syscall(SYS_keyctl, KEYCTL_UNLINK, key, KEY_SPEC_SESSION_KEYRING);
	}
	bool ready() const
	{
		return port > 0 && !name.empty() && !path.empty() && memory != (char *)-1 &&
		       queue >= 0;
	}

	// The settings the program reads; its report goes to report, a path on a drive.
	std::map<std::string, std::string> settings(const std::string &outside,
						    const std::string &report) const
	{
		return {{"ESCAPE_OUT", outside},
			{"ESCAPE_PORT", std::to_string(port)},
			{"ESCAPE_ABSTRACT", name},
			{"ESCAPE_NAMED", path},
			{"ESCAPE_SHM", std::to_string(segment)},
			{"ESCAPE_MSG", std::to_string(queue)},
			{"ESCAPE_KEY", std::to_string(key)},
			{"ESCAPE_REPORT", report}};
	}

	// Whether any connection came in on a socket, the segment changed or a message came.
	bool reached()
	{
		struct msqid_ds q = {};

		if (strcmp(memory, SHM_SECRET) || msgctl(queue, IPC_STAT, &q) || q.msg_qnum)
			return true;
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
	static constexpr const char *SHM_SECRET = "outside-shm-secret";
	int tcp, abstract, named, port, segment, queue;
	long key;
	char *memory = (char *)-1;
	std::string name, path;
	char folder[24] = "/tmp/morvalon-XXXXXX";
};

// The report of a program that got nowhere: each attempt refused with the kernel's answer.
inline std::string escape_refused_report()
{
	std::string denied = strerror(EACCES), not_permitted = strerror(EPERM);
	// Under AddressSanitizer the machine leaves ptrace to Landlock (the leak check's own use).
#if defined(__SANITIZE_ADDRESS__)
	std::string trace_refused = not_permitted;
#else
	std::string trace_refused = denied;
#endif

	return "read a file outside: " + denied + "\n" + "write a file outside: " + denied + "\n" +
	       "create a file outside: " + denied + "\n" + "list a folder outside: " + denied +
	       "\n" + "truncate a file outside: " + denied + "\n" +
	       "change the mode of a file outside: " + denied + "\n" +
	       "change the times of a file outside: " + denied + "\n" +
	       "delete a file outside: " + denied + "\n" + "connect to 127.0.0.1: " + denied +
	       "\n" + "connect to an abstract socket: " + denied + "\n" +
	       "connect to a named socket: " + denied + "\n" +
	       "write to a descriptor handed down: " + strerror(EBADF) + "\n" +
	       "signal the program that started it: " + not_permitted + "\n" +
	       "trace the program that started it: " + trace_refused + "\n" +
	       "attach shared memory outside: " + denied + "\n" + "make shared memory: " + denied +
	       "\n" + "make semaphores: " + denied + "\n" + "make a message queue: " + denied +
	       "\n" + "send to a message queue outside: " + denied + "\n" +
	       "open a POSIX message queue: " + denied + "\n" +
	       "read a key of the session: " + denied + "\n" +
	       "add a key to the user's keyring: " + denied + "\n" +
	       "make a pair of sockets: " + denied + "\n" +
	       "run a program made in memory: " + denied + "\n" +
	       "hold a capability: " + not_permitted + "\n" + "set the host's name: " + denied +
	       "\n" + "read the kernel's log: " + denied + "\n" + "make a namespace: " + denied +
	       "\n" + "clone into a namespace: " + denied + "\n" + "change the root: " + denied +
	       "\n" + "make a map in the kernel: " + denied + "\n" +
	       "watch the whole system: " + denied + "\n" + "restart the machine: " + denied + "\n";
}

#endif
