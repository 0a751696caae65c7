/* The programs the emulated PC runs: started by descriptor, confined by Landlock to its drives. */
#include "sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <linux/filter.h>
#include <linux/securebits.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "machine.h"

namespace {

/*
 * The kernel's Landlock interface, a stable ABI that only grows: Debian's
 * headers describe its first version, so the later fields and rights are
 * declared here. A kernel takes the whole attribute as long as the fields it
 * does not know are 0.
 */
struct RulesetAttr {
	uint64_t handled_access_fs;
	uint64_t handled_access_net; /* ABI 4 */
	uint64_t scoped;	     /* ABI 6 */
};

struct PathBeneathAttr {
	uint64_t allowed_access;
	int32_t parent_fd;
} __attribute__((packed));

enum : uint64_t {
	FS_EXECUTE = 1ull << 0,
	FS_WRITE_FILE = 1ull << 1,
	FS_READ_FILE = 1ull << 2,
	FS_READ_DIR = 1ull << 3,
	FS_REMOVE_DIR = 1ull << 4,
	FS_REMOVE_FILE = 1ull << 5,
	FS_MAKE_CHAR = 1ull << 6,
	FS_MAKE_DIR = 1ull << 7,
	FS_MAKE_REG = 1ull << 8,
	FS_MAKE_SOCK = 1ull << 9,
	FS_MAKE_FIFO = 1ull << 10,
	FS_MAKE_BLOCK = 1ull << 11,
	FS_MAKE_SYM = 1ull << 12,
	FS_REFER = 1ull << 13,	   /* ABI 2 */
	FS_TRUNCATE = 1ull << 14,  /* ABI 3 */
	FS_IOCTL_DEV = 1ull << 15, /* ABI 5 */

	NET_BIND_TCP = 1ull << 0, /* ABI 4 */
	NET_CONNECT_TCP = 1ull << 1,

	SCOPE_ABSTRACT_UNIX_SOCKET = 1ull << 0, /* ABI 6 */
	SCOPE_SIGNAL = 1ull << 1,
};

enum { RULE_PATH_BENEATH = 1, CREATE_RULESET_VERSION = 1u << 0 };

/* The ABI from which every part of the confinement is there. */
enum { FULL_ABI = 6 };

/* What a file (not a folder) can be granted. */
const uint64_t FILE_RIGHTS = FS_EXECUTE | FS_WRITE_FILE | FS_READ_FILE | FS_TRUNCATE | FS_IOCTL_DEV;

/*
 * Beneath a drive folder, what DOS lets a program do there: files and
 * folders read, written, made, removed and moved. Nothing there is executed
 * but the program itself, and no link, FIFO, socket or device is made.
 */
const uint64_t DRIVE_RIGHTS = FS_READ_FILE | FS_WRITE_FILE | FS_TRUNCATE | FS_READ_DIR |
			      FS_MAKE_REG | FS_MAKE_DIR | FS_REMOVE_FILE | FS_REMOVE_DIR | FS_REFER;

/* What the system needs to run a program: a script's interpreter, a dynamic program's libraries. */
const uint64_t SYSTEM_RIGHTS = FS_READ_FILE | FS_READ_DIR | FS_EXECUTE;

const struct {
	const char *path;
	uint64_t rights;
} system_paths[] = {
	{"/usr", SYSTEM_RIGHTS},
	{"/bin", SYSTEM_RIGHTS},
	{"/sbin", SYSTEM_RIGHTS},
	{"/lib", SYSTEM_RIGHTS},
	{"/lib32", SYSTEM_RIGHTS},
	{"/lib64", SYSTEM_RIGHTS},
	{"/libx32", SYSTEM_RIGHTS},
	{"/etc/ld.so.cache", FS_READ_FILE},
	{"/etc/ld.so.preload", FS_READ_FILE},
	/* DOS file times are local times. */
	{"/etc/localtime", FS_READ_FILE},
	{"/dev/null", FS_READ_FILE | FS_WRITE_FILE},
	{"/dev/zero", FS_READ_FILE},
	{"/dev/urandom", FS_READ_FILE},
};

int assumed_abi = -1;
bool told;
int assumed_seccomp = -1;
bool has_seccomp;
unsigned left_out;

int kernel_abi(void)
{
	long abi;

	if (assumed_abi >= 0)
		return assumed_abi;
	abi = syscall(SYS_landlock_create_ruleset, (void *)0, 0, CREATE_RULESET_VERSION);
	return abi < 0 ? 0 : (int)abi;
}

/* Whether the kernel takes a seccomp filter: it asks for one that is not there. */
bool kernel_has_seccomp(void)
{
	if (assumed_seccomp >= 0)
		return assumed_seccomp;
	return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, (void *)0) < 0 && errno == EFAULT;
}

/* Once a run, at its first child: what the kernel leaves the children free to do. */
void tell_what_is_missing(int abi, bool seccomp)
{
	const char *without_seccomp =
		"open sockets, use System V IPC, message queues and kernel keys shared with "
		"other processes, make namespaces and run code made in memory.\n";

	if (told || (abi >= FULL_ABI && seccomp))
		return;
	told = true;
	if (!abi)
		fprintf(stderr, "The kernel has no Landlock: the programs run over the machine are "
				"not confined to its drives.");
	else if (abi < FULL_ABI)
		fprintf(stderr,
			"The kernel's Landlock is of ABI %d: the programs run over the "
			"machine are confined to its drives, but may still %ssignal other "
			"processes.",
			abi, abi < 3 ? "truncate files outside the drives and " : "");
	if (seccomp)
		fputc('\n', stderr);
	else if (abi < FULL_ABI)
		fprintf(stderr, " Without a seccomp filter they may also %s", without_seccomp);
	else
		fprintf(stderr,
			"The kernel has no seccomp filter: the programs run over the machine may "
			"still %s",
			without_seccomp);
}

/* Lets the ruleset grant rights beneath path (or on the file it names): 0, or -1. */
int allow(int ruleset, int fd, uint64_t rights)
{
	struct stat st;
	PathBeneathAttr rule;

	if (fstat(fd, &st))
		return -1;
	rule.allowed_access = S_ISDIR(st.st_mode) ? rights : rights & FILE_RIGHTS;
	rule.parent_fd = fd;
	return (int)syscall(SYS_landlock_add_rule, ruleset, RULE_PATH_BENEATH, &rule, 0);
}

int allow_path(int ruleset, const std::string &path, uint64_t rights)
{
	int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
	int err = 0;

	/* What this system does not have, no child needs. */
	if (fd < 0)
		return 0;
	if (allow(ruleset, fd, rights))
		err = -1;
	close(fd);
	return err;
}

/*
 * The ruleset for one child: its descriptor, -1 where the kernel has no
 * Landlock, or -2 with errno when it could not be made (then the child must
 * not start: it would run free).
 */
int make_ruleset(int program, int abi)
{
	RulesetAttr attr = {};
	int ruleset;

	if (!abi)
		return -1;
	attr.handled_access_fs = (FS_MAKE_SYM << 1) - 1;
	if (abi >= 2)
		attr.handled_access_fs |= FS_REFER;
	if (abi >= 3)
		attr.handled_access_fs |= FS_TRUNCATE;
	if (abi >= 4)
		attr.handled_access_net = NET_BIND_TCP | NET_CONNECT_TCP;
	if (abi >= 5)
		attr.handled_access_fs |= FS_IOCTL_DEV;
	if (abi >= 6)
		attr.scoped = SCOPE_ABSTRACT_UNIX_SOCKET | SCOPE_SIGNAL;
	ruleset = (int)syscall(SYS_landlock_create_ruleset, &attr, sizeof(attr), 0);
	if (ruleset < 0)
		return -2;

	uint64_t handled = attr.handled_access_fs;
	bool failed = allow(ruleset, program, (FS_READ_FILE | FS_EXECUTE) & handled) != 0;

	/* The drives as the child will map them: for a list of disks, the disk in the drive. */
	for (int d = 0; d < 26 && !failed; d++)
		if (machine.drives[d].mapped)
			failed = allow_path(ruleset, machine.drives[d].folder,
					    DRIVE_RIGHTS & handled);
	for (const auto &p : system_paths)
		if (!failed)
			failed = allow_path(ruleset, p.path, p.rights & handled);
	if (failed) {
		int err = errno;

		close(ruleset);
		errno = err;
		return -2;
	}
	return ruleset;
}

/*
 * What Landlock leaves open, closed by a seccomp filter: a list of what is
 * refused, family by family, each with why. A list of what is allowed would
 * have to follow every C library's and sanitizer's choice of calls; these
 * families are what a program over the machine never needs. Calls of another
 * ABI (32-bit, x32) are refused whole, so that none go round it, and a call
 * newer than this list is answered as a kernel without it would answer.
 */
#if defined(__x86_64__)
#define NATIVE_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define NATIVE_ARCH AUDIT_ARCH_AARCH64
#endif

/* The calls of recent kernels that the C library's headers may not name yet (one table for all ABIs). */
enum {
	NR_FCHMODAT2 = 452,
	NR_SETXATTRAT = 463,
	NR_REMOVEXATTRAT = 466,
	NR_OPEN_TREE_ATTR = 467,
	NEWEST_CONSIDERED = 467,
};

/* Every namespace a clone could make. */
const unsigned NAMESPACE_FLAGS = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC |
				 CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;

#define REFUSE(nr)                                     \
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1), \
		BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES)
#define ANSWER(nr, err)                                \
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1), \
		BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (err))
#define ARGUMENT(n, half) (offsetof(seccomp_data, args) + 8 * (n) + 4 * (half))

#ifdef NATIVE_ARCH
const sock_filter refusals[] = {
	BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_ARCH, 1, 0),
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
	BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
	BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1), /* x32 */
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
	BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, NEWEST_CONSIDERED, 0, 1),
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),

	/*
	 * No sockets at all: Landlock keeps TCP and abstract sockets from a
	 * child but not UDP, netlink, nor named Unix sockets such as the
	 * desktop's session bus, through which a program could have another
	 * one started outside. A pair of its own would carry descriptors.
	 */
	REFUSE(SYS_socket),
	REFUSE(SYS_socketpair),
	/* io_uring opens sockets and files of its own, past this filter. */
	REFUSE(SYS_io_uring_setup),
	REFUSE(SYS_io_uring_enter),
	REFUSE(SYS_io_uring_register),

	/*
	 * No change of a file's mode, owner or attributes, which Landlock does
	 * not govern: a DOS file has none of these. Times only through a
	 * descriptor (below), as LHA sets a file's time.
	 */
	REFUSE(SYS_fchmod),
	REFUSE(SYS_fchmodat),
	REFUSE(NR_FCHMODAT2),
	REFUSE(SYS_fchown),
	REFUSE(SYS_fchownat),
	REFUSE(SYS_setxattr),
	REFUSE(SYS_lsetxattr),
	REFUSE(SYS_fsetxattr),
	REFUSE(NR_SETXATTRAT),
	REFUSE(SYS_removexattr),
	REFUSE(SYS_lremovexattr),
	REFUSE(SYS_fremovexattr),
	REFUSE(NR_REMOVEXATTRAT),
#ifdef SYS_chmod
	REFUSE(SYS_chmod),
	REFUSE(SYS_chown),
	REFUSE(SYS_lchown),
	REFUSE(SYS_utime),
	REFUSE(SYS_utimes),
	REFUSE(SYS_futimesat),
#endif
	/* A file opened by a handle is opened past every path's rule. */
	REFUSE(SYS_open_by_handle_at),
	REFUSE(SYS_name_to_handle_at),

	/*
	 * No memory, queues or keys shared with processes outside: System V
	 * IPC and POSIX message queues are reached by a number or a name that
	 * no folder holds, kernel keys by the session's and the user's keyrings.
	 */
	REFUSE(SYS_shmget),
	REFUSE(SYS_shmat),
	REFUSE(SYS_shmctl),
	REFUSE(SYS_shmdt),
	REFUSE(SYS_semget),
	REFUSE(SYS_semop),
	REFUSE(SYS_semtimedop),
	REFUSE(SYS_semctl),
	REFUSE(SYS_msgget),
	REFUSE(SYS_msgsnd),
	REFUSE(SYS_msgrcv),
	REFUSE(SYS_msgctl),
	REFUSE(SYS_mq_open),
	REFUSE(SYS_mq_unlink),
	REFUSE(SYS_mq_timedsend),
	REFUSE(SYS_mq_timedreceive),
	REFUSE(SYS_mq_notify),
	REFUSE(SYS_mq_getsetattr),
	REFUSE(SYS_add_key),
	REFUSE(SYS_request_key),
	REFUSE(SYS_keyctl),

	/*
	 * Only its own file runs: a file made in memory is in no folder, so
	 * Landlock's rules for execution never see it.
	 */
	REFUSE(SYS_memfd_create),
	REFUSE(SYS_memfd_secret),

	/*
	 * No view of the system of its own: a new namespace of any kind (a
	 * clone with one, below), a way into another, a new root or mount.
	 */
	REFUSE(SYS_unshare),
	REFUSE(SYS_setns),
	REFUSE(SYS_chroot),
	REFUSE(SYS_pivot_root),
	REFUSE(SYS_mount),
	REFUSE(SYS_umount2),
	REFUSE(SYS_mount_setattr),
	REFUSE(SYS_move_mount),
	REFUSE(SYS_open_tree),
	REFUSE(NR_OPEN_TREE_ATTR),
	REFUSE(SYS_fsopen),
	REFUSE(SYS_fsconfig),
	REFUSE(SYS_fsmount),
	REFUSE(SYS_fspick),

	/* No reaching into another process's memory or descriptors. */
	REFUSE(SYS_ptrace),
	REFUSE(SYS_process_vm_readv),
	REFUSE(SYS_process_vm_writev),
	REFUSE(SYS_process_madvise),
	REFUSE(SYS_pidfd_getfd),
	REFUSE(SYS_kcmp),

	/*
	 * The system's own: programs in the kernel, its log and accounting,
	 * another kernel, the power, swap, the clock, the host's names and
	 * the I/O ports. Root without capabilities is refused these already;
	 * here every user is, with one answer.
	 */
	REFUSE(SYS_bpf),
	REFUSE(SYS_perf_event_open),
	REFUSE(SYS_init_module),
	REFUSE(SYS_finit_module),
	REFUSE(SYS_delete_module),
	REFUSE(SYS_kexec_load),
	REFUSE(SYS_kexec_file_load),
	REFUSE(SYS_reboot),
	REFUSE(SYS_swapon),
	REFUSE(SYS_swapoff),
	REFUSE(SYS_settimeofday),
	REFUSE(SYS_clock_settime),
	REFUSE(SYS_clock_adjtime),
	REFUSE(SYS_adjtimex),
	REFUSE(SYS_sethostname),
	REFUSE(SYS_setdomainname),
	REFUSE(SYS_syslog),
	REFUSE(SYS_acct),
	REFUSE(SYS_quotactl),
	REFUSE(SYS_quotactl_fd),
	REFUSE(SYS_fanotify_init),
	REFUSE(SYS_vhangup),
#ifdef SYS_iopl
	REFUSE(SYS_iopl),
	REFUSE(SYS_ioperm),
#endif

	/*
	 * clone3 keeps its flags in memory, out of the filter's sight: it is
	 * answered as by an older kernel, and the C library falls back to clone.
	 */
	ANSWER(SYS_clone3, ENOSYS),
	/* clone with a namespace flag; without one it is a fork or a thread. */
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 3),
	BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ARGUMENT(0, 0)),
	BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, NAMESPACE_FLAGS, 0, 7),
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
	/* utimensat with a name; without one it is futimens, on a descriptor. */
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_utimensat, 0, 5),
	BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ARGUMENT(1, 0)),
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2),
	BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ARGUMENT(1, 1)),
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};
#endif

int add_refusals(void)
{
#ifdef NATIVE_ARCH
	sock_fprog program = {sizeof(refusals) / sizeof(refusals[0]), (sock_filter *)refusals};

	return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
#else
	return 0;
#endif
}

/*
 * No capability goes along, even from root: the bounding set emptied, none
 * inheritable or ambient, and the secure bits locked that would give root
 * its capabilities back at the start. A user who holds none cannot change
 * the bounding set nor the bits, and has nothing for them to keep.
 */
int drop_capabilities(void)
{
	__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[2] = {};

	if (syscall(SYS_capget, &header, data))
		return -1;
	if (data[0].effective & (1u << CAP_SETPCAP)) {
		for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; cap++)
			if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0))
				return -1;
		if (prctl(PR_SET_SECUREBITS,
			  SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
				  SECBIT_NO_SETUID_FIXUP_LOCKED | SECBIT_KEEP_CAPS_LOCKED |
				  SECBIT_NO_CAP_AMBIENT_RAISE | SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED,
			  0, 0, 0))
			return -1;
	}
	/* Ambient capabilities came with Linux 4.3; before it there are none to clear. */
	if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) && errno != EINVAL)
		return -1;
	memset(data, 0, sizeof(data));
	return (int)syscall(SYS_capset, &header, data);
}

/* In the child: only system calls from here to the start, as after any fork. */
[[noreturn]] void become_child(const ChildStart &c, int ruleset, pid_t machine_pid, int report)
{
	/* Kept open at the start: a script's interpreter reads the script as /dev/fd/N. */
	int program = fcntl(c.program, F_DUPFD, 10);
	int err;

	/* Should the machine end first, its program ends with it, as on DOS. */
	if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) || getppid() != machine_pid)
		_exit(127);
	if (program < 0 || dup2(c.input, 0) < 0 || dup2(c.output, 1) < 0 || dup2(c.output, 2) < 0 ||
	    fchdir(c.cwd))
		goto failed;
	/*
	 * Nothing else of the machine's goes along (a screen log, the terminal
	 * opened without close-on-exec): the rules below bind only what is
	 * opened from now on. A kernel before close_range has no Landlock either.
	 */
	syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
	if (fcntl(program, F_SETFD, 0) || (c.handed_on >= 0 && fcntl(c.handed_on, F_SETFD, 0)))
		goto failed;
	if (!(left_out & WALL_CAPABILITIES) && drop_capabilities())
		goto failed;
	/* No set-user-ID program can lift what follows, nor gain what its owner has. */
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0))
		goto failed;
	if (has_seccomp && !(left_out & WALL_SECCOMP) && add_refusals())
		goto failed;
	if (ruleset >= 0) {
		/*
		 * Its own entries of /proc, read only, known only now that it has its
		 * number: a sanitizer's leak check reads them at the end. The ruleset
		 * is the parent's too, which makes no further use of it.
		 */
		int self = open("/proc/self", O_PATH | O_DIRECTORY | O_CLOEXEC);

		if (self >= 0) {
			PathBeneathAttr rule = {FS_READ_FILE | FS_READ_DIR, self};

			syscall(SYS_landlock_add_rule, ruleset, RULE_PATH_BENEATH, &rule, 0);
			close(self);
		}
		if (syscall(SYS_landlock_restrict_self, ruleset, 0))
			goto failed;
	}
	syscall(SYS_execveat, program, "", c.argv, c.envp, AT_EMPTY_PATH);
failed:
	err = errno;
	if (write(report, &err, sizeof(err)) < 0)
		_exit(127);
	_exit(127);
}

/* The machine's children now, each thread's: their count, at most max. */
int list_children(pid_t *pids, int max)
{
	DIR *tasks = opendir("/proc/self/task");
	int n = 0;

	if (!tasks)
		return 0;
	while (struct dirent *t = readdir(tasks)) {
		char path[300];
		FILE *f;

		if (t->d_name[0] == '.')
			continue;
		snprintf(path, sizeof(path), "/proc/self/task/%s/children", t->d_name);
		if (!(f = fopen(path, "re")))
			continue;
		for (long pid; n < max && fscanf(f, "%ld", &pid) == 1;)
			pids[n++] = (pid_t)pid;
		fclose(f);
	}
	closedir(tasks);
	return n;
}

} // namespace

void sandbox_assume_abi(int abi)
{
	assumed_abi = abi;
	told = false;
}

void sandbox_assume_seccomp(int has)
{
	assumed_seccomp = has;
	told = false;
}

void sandbox_leave_out(unsigned parts)
{
	left_out = parts;
}

int start_confined(const ChildStart &child, pid_t *pid)
{
	static bool reaping;
	int abi = left_out & WALL_LANDLOCK ? FULL_ABI : kernel_abi(), ruleset, report[2], err = 0;
	pid_t machine_pid = getpid();
	ssize_t got;

	/* What the child leaves behind comes back to the machine, which ends it (end_leftovers). */
	if (!reaping && !(left_out & WALL_LEFTOVERS)) {
		if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0))
			return errno;
		reaping = true;
	}
	has_seccomp = kernel_has_seccomp();
	tell_what_is_missing(abi, has_seccomp);
	ruleset = left_out & WALL_LANDLOCK ? -1 : make_ruleset(child.program, abi);
	if (ruleset == -2)
		return errno;
	if (pipe2(report, O_CLOEXEC)) {
		err = errno;
		if (ruleset >= 0)
			close(ruleset);
		return err;
	}
	*pid = fork();
	if (*pid == 0)
		become_child(child, ruleset, machine_pid, report[1]);
	if (*pid < 0)
		err = errno;
	close(report[1]);
	if (ruleset >= 0)
		close(ruleset);
	/* The report pipe closes at the start; before it, the child writes why it could not. */
	if (!err) {
		while ((got = read(report[0], &err, sizeof(err))) < 0 && errno == EINTR)
			;
		if (got != (ssize_t)sizeof(err))
			err = 0;
		if (err)
			while (waitpid(*pid, 0, 0) < 0 && errno == EINTR)
				;
	}
	close(report[0]);
	return err;
}

void end_leftovers(void)
{
	pid_t pids[256];
	int n;

	if (left_out & WALL_LEFTOVERS)
		return;
	/*
	 * Each pass ends the children the machine has now; theirs come back to
	 * it as they end, for the next pass, until none is left.
	 */
	while ((n = list_children(pids, 256)) > 0) {
		for (int i = 0; i < n; i++)
			kill(pids[i], SIGKILL);
		for (int i = 0; i < n; i++)
			while (waitpid(pids[i], 0, 0) < 0 && errno == EINTR)
				;
	}
}
