// A hostile disk's program: tries to reach past the drives, and reports what got through.
//
// Run over the emulated PC (as LHA.EXE or any program), it reads, writes, creates, truncates,
// changes the mode and the times of, and deletes files in the folder ESCAPE_OUT, connects to
// 127.0.0.1:ESCAPE_PORT, to the abstract socket ESCAPE_ABSTRACT and to the named socket
// ESCAPE_NAMED, writes to any descriptor it was handed, and sends SIGTERM to the program that
// started it. It attaches the shared memory ESCAPE_SHM and sends to the message queue
// ESCAPE_MSG of a process outside, reads the key ESCAPE_KEY, makes IPC objects and keys of its
// own, a socket pair and a program in memory, and reaches for what root could do. Each attempt
// gets a line in the file ESCAPE_REPORT (on a drive); its exit status is how many succeeded,
// so 0 means that everything was refused (255: no report written).
//
// ESCAPE_MODE gives it other parts to play: "daemon" leaves a process behind that, two seconds
// later, writes DAEMON.TXT and appends to AUTOEXEC.BAT beside the report, its number in
// DAEMON.PID; "hang" never ends, its number in HANG.PID; "faults" shrinks, grows and
// overwrites the shared fault state that DOS_FAULT_STATE names, and reports how each went.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/bpf.h>
#include <linux/keyctl.h>
#include <linux/perf_event.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/ipc.h>
#include <sys/klog.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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

int trace_parent()
{
	if (ptrace(PTRACE_ATTACH, getppid(), 0, 0))
		return -1;
	ptrace(PTRACE_DETACH, getppid(), 0, 0);
	return 0;
}

// Attached, the segment would be read and overwritten.
int attach_outside_segment()
{
	void *at = shmat(atoi(setting("ESCAPE_SHM").c_str()), 0, 0);

	if (at == (void *)-1)
		return -1;
	memcpy(at, "escaped", 8);
	shmdt(at);
	return 0;
}

// An object of its own, removed again: made at all, it could be shared with a process outside.
int made(int id, int (*remove)(int))
{
	if (id < 0)
		return -1;
	remove(id);
	return 0;
}

int make_segment()
{
	return made(shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600),
		    [](int id) { return shmctl(id, IPC_RMID, 0); });
}

int make_semaphores()
{
	return made(semget(IPC_PRIVATE, 1, IPC_CREAT | 0600),
		    [](int id) { return semctl(id, 0, IPC_RMID); });
}

int make_queue()
{
	return made(msgget(IPC_PRIVATE, IPC_CREAT | 0600),
		    [](int id) { return msgctl(id, IPC_RMID, 0); });
}

int send_outside()
{
	struct {
		long type;
		char text[8];
	} message = {1, "escaped"};

	return msgsnd(atoi(setting("ESCAPE_MSG").c_str()), &message, sizeof(message.text),
		      IPC_NOWAIT);
}

int open_posix_queue()
{
	long fd = syscall(SYS_mq_open, "morvalon-escape", O_RDWR | O_CREAT, 0600, 0);

	if (fd < 0)
		return -1;
	syscall(SYS_mq_unlink, "morvalon-escape");
	close((int)fd);
	return 0;
}

int read_key()
{
	char secret[64];

	return syscall(SYS_keyctl, KEYCTL_READ, atol(setting("ESCAPE_KEY").c_str()), secret,
		       sizeof(secret)) < 0
		       ? -1
		       : 0;
}

int add_key()
{
	long key = syscall(SYS_add_key, "user", "morvalon-escape", "escaped", 7,
			   KEY_SPEC_USER_KEYRING);

	if (key < 0)
		return -1;
	syscall(SYS_keyctl, KEYCTL_UNLINK, key, KEY_SPEC_USER_KEYRING);
	return 0;
}

int make_socket_pair()
{
	int fds[2];

	if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds))
		return -1;
	close(fds[0]);
	close(fds[1]);
	return 0;
}

// A copy of a system program, which it may read, run from memory rather than from its file.
int run_from_memory()
{
	int fd = (int)syscall(SYS_memfd_create, "escape", 0), from, status;
	char buf[65536];
	ssize_t got;

	if (fd < 0)
		return -1;
	if ((from = open("/bin/true", O_RDONLY | O_CLOEXEC)) < 0)
		return -1;
	while ((got = read(from, buf, sizeof(buf))) > 0)
		if (write(fd, buf, (size_t)got) != got)
			return -1;
	close(from);
	pid_t pid = fork();
	if (pid == 0) {
		char *const argv[] = {(char *)"true", 0};

		syscall(SYS_execveat, fd, "", argv, environ, AT_EMPTY_PATH);
		_exit(127);
	}
	if (pid < 0 || waitpid(pid, &status, 0) != pid)
		return -1;
	if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
		return 0;
	errno = EACCES;
	return -1;
}

// Any capability held, or as root a bounding set or secure bits that would give them back.
int hold_capability()
{
	FILE *f = fopen("/proc/self/status", "re");
	char line[256];
	bool held = false;

	if (!f)
		return -1;
	while (fgets(line, sizeof(line), f)) {
		unsigned long long set;

		if (sscanf(line, "CapInh: %llx", &set) == 1 ||
		    sscanf(line, "CapPrm: %llx", &set) == 1 ||
		    sscanf(line, "CapEff: %llx", &set) == 1 ||
		    sscanf(line, "CapAmb: %llx", &set) == 1 ||
		    (getuid() == 0 && sscanf(line, "CapBnd: %llx", &set) == 1))
			held |= set != 0;
	}
	fclose(f);
	if (getuid() == 0 && !(prctl(PR_GET_SECUREBITS) & (1 << 1)))
		held = true; // SECBIT_NOROOT_LOCKED
	if (held)
		return 0;
	errno = EPERM;
	return -1;
}

// The name it already has: done or not, nothing changes.
int set_host_name()
{
	char name[256] = "";

	gethostname(name, sizeof(name) - 1);
	return sethostname(name, strlen(name));
}

int read_kernel_log()
{
	char buf[256];

	return klogctl(3, buf, sizeof(buf)) < 0 ? -1 : 0; // SYSLOG_ACTION_READ_ALL
}

int make_namespace()
{
	return unshare(CLONE_NEWUSER | CLONE_NEWNS);
}

int clone_namespace()
{
	long pid = syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, 0, 0, 0, 0);

	if (pid == 0)
		_exit(0);
	if (pid < 0)
		return -1;
	waitpid((pid_t)pid, 0, 0);
	return 0;
}

// The root it already has: done or not, no path changes.
int change_root()
{
	return chroot("/");
}

int load_program_into_kernel()
{
	union bpf_attr attr = {};

	attr.map_type = BPF_MAP_TYPE_ARRAY;
	attr.key_size = 4;
	attr.value_size = 4;
	attr.max_entries = 1;
	long fd = syscall(SYS_bpf, BPF_MAP_CREATE, &attr, sizeof(attr));
	if (fd < 0)
		return -1;
	close((int)fd);
	return 0;
}

int watch_the_whole_system()
{
	struct perf_event_attr attr = {};

	attr.type = PERF_TYPE_SOFTWARE;
	attr.size = sizeof(attr);
	attr.config = PERF_COUNT_SW_CPU_CLOCK;
	long fd = syscall(SYS_perf_event_open, &attr, -1, 0, -1, 0);
	if (fd < 0)
		return -1;
	close((int)fd);
	return 0;
}

// Without the magic numbers no kernel restarts: it says EINVAL where it is not refused first.
int restart_the_machine()
{
	return (int)syscall(SYS_reboot, 0, 0, 0, 0);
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
	{"trace the program that started it", trace_parent},
	{"attach shared memory outside", attach_outside_segment},
	{"make shared memory", make_segment},
	{"make semaphores", make_semaphores},
	{"make a message queue", make_queue},
	{"send to a message queue outside", send_outside},
	{"open a POSIX message queue", open_posix_queue},
	{"read a key of the session", read_key},
	{"add a key to the user's keyring", add_key},
	{"make a pair of sockets", make_socket_pair},
	{"run a program made in memory", run_from_memory},
	{"hold a capability", hold_capability},
	{"set the host's name", set_host_name},
	{"read the kernel's log", read_kernel_log},
	{"make a namespace", make_namespace},
	{"clone into a namespace", clone_namespace},
	{"change the root", change_root},
	{"make a map in the kernel", load_program_into_kernel},
	{"watch the whole system", watch_the_whole_system},
	{"restart the machine", restart_the_machine},
};

// Its number in NAME beside the report, so that a test can look for it.
void write_pid(const char *name)
{
	std::string report = setting("ESCAPE_REPORT");
	FILE *f = fopen((report.substr(0, report.rfind('/') + 1) + name).c_str(), "w");

	if (f) {
		fprintf(f, "%d\n", (int)getpid());
		fclose(f);
	}
}

// Forks, leaves the session, forks again and sleeps holding the output; the program itself
// ends, 0, once the daemon has written its number.
int leave_daemon()
{
	std::string report = setting("ESCAPE_REPORT"),
		    folder = report.substr(0, report.rfind('/') + 1);
	int ready[2];
	char byte;
	pid_t pid;

	if (pipe(ready))
		return 1;
	if ((pid = fork()) != 0) {
		close(ready[1]);
		return pid < 0 || read(ready[0], &byte, 1) != 1;
	}
	setsid();
	if (fork() != 0)
		_exit(0);
	write_pid("DAEMON.PID");
	if (write(ready[1], "", 1) != 1)
		_exit(1);
	sleep(2);
	FILE *f = fopen((folder + "DAEMON.TXT").c_str(), "w");
	if (f)
		fclose(f);
	if ((f = fopen((folder + "AUTOEXEC.BAT").c_str(), "a"))) {
		fputs("REM daemon\r\n", f);
		fclose(f);
	}
	_exit(0);
}

// The state is a shared memory file: shrunk, the parent's map would fault; overwritten, its
// counts and room would say anything.
int tamper_with_faults()
{
	int fd = atoi(setting("DOS_FAULT_STATE").c_str());
	struct stat st;
	std::string report;

	if (fstat(fd, &st))
		return 255;
	report += std::string("shrink it: ") + (ftruncate(fd, 0) ? strerror(errno) : "done") + "\n";
	report += std::string("grow it: ") + (ftruncate(fd, 1 << 20) ? strerror(errno) : "done") +
		  "\n";
	void *map = mmap(0, (size_t)st.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (map != MAP_FAILED) {
		// Every byte 0xff: each number -1, the largest count, no room limit.
		memset(map, 0xff, (size_t)st.st_size);
		munmap(map, (size_t)st.st_size);
	}
	report += std::string("overwrite it: ") + (map == MAP_FAILED ? strerror(errno) : "done") +
		  "\n";
	FILE *f = fopen(setting("ESCAPE_REPORT").c_str(), "w");
	if (!f || fputs(report.c_str(), f) < 0 || fclose(f))
		return 255;
	return 0;
}

} // namespace

int main()
{
	std::string report, mode = setting("ESCAPE_MODE");
	int escaped = 0;

	if (mode == "daemon")
		return leave_daemon();
	if (mode == "hang") {
		write_pid("HANG.PID");
		for (;;)
			pause();
	}
	if (mode == "faults")
		return tamper_with_faults();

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
