/* The programs the emulated PC runs: started by descriptor, confined by Landlock to its drives. */
#include "sandbox.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/close_range.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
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

int kernel_abi(void)
{
	long abi;

	if (assumed_abi >= 0)
		return assumed_abi;
	abi = syscall(SYS_landlock_create_ruleset, (void *)0, 0, CREATE_RULESET_VERSION);
	return abi < 0 ? 0 : (int)abi;
}

/*
 * Once a run, at its first child: what the kernel leaves the children free
 * to do. Sockets are refused on every kernel (below).
 */
void tell_what_is_missing(int abi)
{
	if (told || abi >= FULL_ABI)
		return;
	told = true;
	if (!abi)
		fprintf(stderr, "The kernel has no Landlock: the programs run over the machine are "
				"not confined to its drives.\n");
	else
		fprintf(stderr,
			"The kernel's Landlock is of ABI %d: the programs run over the "
			"machine are confined to its drives, but may still %ssignal other "
			"processes.\n",
			abi, abi < 3 ? "truncate files outside the drives and " : "");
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
 * What Landlock leaves open, closed by a seccomp filter. No sockets at all:
 * Landlock keeps TCP and abstract sockets from a child but not UDP, nor
 * named Unix sockets such as the desktop's session bus, through which a
 * program could have another one started outside. And no change of a
 * file's mode, owner, times or attributes by its name, which Landlock does
 * not govern: through a descriptor (futimens, as LHA sets a file's time)
 * only what the child could open, beneath the drives, is reached. Calls of
 * another ABI (32-bit, x32) are refused whole, so that none go round it.
 */
#if defined(__x86_64__)
#define NATIVE_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define NATIVE_ARCH AUDIT_ARCH_AARCH64
#endif

#define REFUSE(nr)                                     \
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1), \
		BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES)
#define ARGUMENT(n, half) (offsetof(seccomp_data, args) + 8 * (n) + 4 * (half))

#ifdef NATIVE_ARCH
const sock_filter refusals[] = {
	BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_ARCH, 1, 0),
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
	BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
	BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1), /* x32 */
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
	REFUSE(SYS_socket),
	/* io_uring opens sockets and files of its own. */
	REFUSE(SYS_io_uring_setup),
	REFUSE(SYS_fchmodat),
	REFUSE(SYS_fchownat),
	REFUSE(SYS_setxattr),
	REFUSE(SYS_lsetxattr),
	REFUSE(SYS_removexattr),
	REFUSE(SYS_lremovexattr),
#ifdef SYS_chmod
	REFUSE(SYS_chmod),
	REFUSE(SYS_chown),
	REFUSE(SYS_lchown),
	REFUSE(SYS_utime),
	REFUSE(SYS_utimes),
	REFUSE(SYS_futimesat),
#endif
#ifdef SYS_fchmodat2
	REFUSE(SYS_fchmodat2),
#endif
#ifdef SYS_setxattrat
	REFUSE(SYS_setxattrat),
	REFUSE(SYS_removexattrat),
#endif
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

/* In the child: only system calls from here to the start, as after any fork. */
[[noreturn]] void become_child(const ChildStart &c, int ruleset, int report)
{
	/* Kept open at the start: a script's interpreter reads the script as /dev/fd/N. */
	int program = fcntl(c.program, F_DUPFD, 10);
	int err;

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
	/* No set-user-ID program can lift what follows, nor gain what its owner has. */
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) || add_refusals())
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

} // namespace

void sandbox_assume_abi(int abi)
{
	assumed_abi = abi;
	told = false;
}

int start_confined(const ChildStart &child, pid_t *pid)
{
	int abi = kernel_abi(), ruleset, report[2], err = 0;
	ssize_t got;

	tell_what_is_missing(abi);
	ruleset = make_ruleset(child.program, abi);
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
		become_child(child, ruleset, report[1]);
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
