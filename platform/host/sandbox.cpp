/* The programs the emulated PC runs: started by descriptor, walled in to its drives, ended with what they leave. */
#include "sandbox.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/securebits.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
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
unsigned left_out;

/* The kernel's answers do not change while the machine runs: asked once. */
int kernel_abi(void)
{
	static long abi = -2;

	if (assumed_abi >= 0)
		return assumed_abi;
	if (abi == -2)
		abi = syscall(SYS_landlock_create_ruleset, (void *)0, 0, CREATE_RULESET_VERSION);
	return abi < 0 ? 0 : (int)abi;
}

/* Whether the kernel takes a seccomp filter: it asks for one that is not there. */
bool kernel_has_seccomp(void)
{
	static int has = -1;

	if (assumed_seccomp >= 0)
		return assumed_seccomp;
	if (has < 0)
		has = prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, (void *)0) < 0 && errno == EFAULT;
	return has;
}

/*
 * Once a run, at its first child, in one notice: what the kernel leaves
 * the children free to do.
 */
void tell_what_is_missing(int abi, bool seccomp, bool listing)
{
	const char *without_seccomp =
		"open sockets, use System V IPC, message queues and kernel keys shared with "
		"other processes, make namespaces and run code made in memory.";
	char notice[1024] = "";
	size_t n = 0;

	told = true;
	if (abi >= FULL_ABI && seccomp && listing)
		return;
	if (!abi)
		n += snprintf(notice, sizeof(notice),
			      "The kernel has no Landlock: the programs run "
			      "over the machine are not confined to its drives.");
	else if (abi < FULL_ABI)
		n += snprintf(notice, sizeof(notice),
			      "The kernel's Landlock is of ABI %d: the programs run over the "
			      "machine are confined to its drives, but may still %ssignal other "
			      "processes.",
			      abi, abi < 3 ? "truncate files outside the drives and " : "");
	if (!seccomp && n)
		n += snprintf(notice + n, sizeof(notice) - n,
			      " Without a seccomp filter they may also %s", without_seccomp);
	else if (!seccomp)
		n += snprintf(notice + n, sizeof(notice) - n,
			      "The kernel has no seccomp filter: the programs run over the machine "
			      "may still %s",
			      without_seccomp);
	if (!listing)
		snprintf(notice + n, sizeof(notice) - n,
			 "%sThe kernel does not list a process's children: what the programs run "
			 "over the machine leave running is not ended with them.",
			 n ? " " : "");
	fprintf(stderr, "%s\n", notice);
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
 * The system's paths, opened once a run as they are the same for every
 * child: each its descriptor, or -1 where this system has no such path.
 */
const int *system_path_fds(void)
{
	static int fds[sizeof(system_paths) / sizeof(system_paths[0])];
	static bool opened;

	for (size_t i = 0; !opened && i < sizeof(fds) / sizeof(fds[0]); i++)
		fds[i] = open(system_paths[i].path, O_PATH | O_CLOEXEC);
	opened = true;
	return fds;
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
	const int *fds = system_path_fds();
	for (size_t i = 0; i < sizeof(system_paths) / sizeof(system_paths[0]) && !failed; i++)
		if (fds[i] >= 0)
			failed = allow(ruleset, fds[i], system_paths[i].rights & handled) != 0;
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

#if defined(__SANITIZE_ADDRESS__)
#define LEAK_CHECKED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEAK_CHECKED_BUILD 1
#endif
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

#define ARGUMENT(n, half) (offsetof(seccomp_data, args) + 8 * (n) + 4 * (half))

/* The calls refused, family by family, each answered EACCES. */
const unsigned refused_calls[] = {
	/*
	 * No sockets at all: Landlock keeps TCP and abstract sockets from a
	 * child but not UDP, netlink, nor named Unix sockets such as the
	 * desktop's session bus, through which a program could have another
	 * one started outside. A pair of its own would carry descriptors.
	 */
	SYS_socket,
	SYS_socketpair,
	/* io_uring opens sockets and files of its own, past this filter. */
	SYS_io_uring_setup,
	SYS_io_uring_enter,
	SYS_io_uring_register,

	/*
	 * No change of a file's mode, owner or attributes, which Landlock does
	 * not govern: a DOS file has none of these. Times only through a
	 * descriptor (below), as LHA sets a file's time.
	 */
	SYS_fchmod,
	SYS_fchmodat,
	NR_FCHMODAT2,
	SYS_fchown,
	SYS_fchownat,
	SYS_setxattr,
	SYS_lsetxattr,
	SYS_fsetxattr,
	NR_SETXATTRAT,
	SYS_removexattr,
	SYS_lremovexattr,
	SYS_fremovexattr,
	NR_REMOVEXATTRAT,
#ifdef SYS_chmod
	SYS_chmod,
	SYS_chown,
	SYS_lchown,
	SYS_utime,
	SYS_utimes,
	SYS_futimesat,
#endif
	/* A file opened by a handle is opened past every path's rule. */
	SYS_open_by_handle_at,
	SYS_name_to_handle_at,

	/*
	 * No memory, queues or keys shared with processes outside: System V
	 * IPC and POSIX message queues are reached by a number or a name that
	 * no folder holds, kernel keys by the session's and the user's keyrings.
	 */
	SYS_shmget,
	SYS_shmat,
	SYS_shmctl,
	SYS_shmdt,
	SYS_semget,
	SYS_semop,
	SYS_semtimedop,
	SYS_semctl,
	SYS_msgget,
	SYS_msgsnd,
	SYS_msgrcv,
	SYS_msgctl,
	SYS_mq_open,
	SYS_mq_unlink,
	SYS_mq_timedsend,
	SYS_mq_timedreceive,
	SYS_mq_notify,
	SYS_mq_getsetattr,
	SYS_add_key,
	SYS_request_key,
	SYS_keyctl,

	/*
	 * Only its own file runs: a file made in memory is in no folder, so
	 * Landlock's rules for execution never see it.
	 */
	SYS_memfd_create,
	SYS_memfd_secret,

	/*
	 * No view of the system of its own: a new namespace of any kind (a
	 * clone with one, below), a way into another, a new root or mount.
	 */
	SYS_unshare,
	SYS_setns,
	SYS_chroot,
	SYS_pivot_root,
	SYS_mount,
	SYS_umount2,
	SYS_mount_setattr,
	SYS_move_mount,
	SYS_open_tree,
	NR_OPEN_TREE_ATTR,
	SYS_fsopen,
	SYS_fsconfig,
	SYS_fsmount,
	SYS_fspick,

/*
	 * No reaching into another process's memory or descriptors. A build
	 * under AddressSanitizer stops its own threads with ptrace for the leak
	 * check at the end: there ptrace is left to Landlock, which allows it
	 * only within the child's own processes.
	 */
#ifndef LEAK_CHECKED_BUILD
	SYS_ptrace,
#endif
	SYS_process_vm_readv,
	SYS_process_vm_writev,
	SYS_process_madvise,
	SYS_pidfd_getfd,
	SYS_kcmp,

	/*
	 * The system's own: programs in the kernel, its log and accounting,
	 * another kernel, the power, swap, the clock, the host's names and
	 * the I/O ports. Root without capabilities is refused these already;
	 * here every user is, with one answer.
	 */
	SYS_bpf,
	SYS_perf_event_open,
	SYS_init_module,
	SYS_finit_module,
	SYS_delete_module,
	SYS_kexec_load,
	SYS_kexec_file_load,
	SYS_reboot,
	SYS_swapon,
	SYS_swapoff,
	SYS_settimeofday,
	SYS_clock_settime,
	SYS_clock_adjtime,
	SYS_adjtimex,
	SYS_sethostname,
	SYS_setdomainname,
	SYS_syslog,
	SYS_acct,
	SYS_quotactl,
	SYS_quotactl_fd,
	SYS_fanotify_init,
	SYS_vhangup,
#ifdef SYS_iopl
	SYS_iopl,
	SYS_ioperm,
#endif

};

#ifdef NATIVE_ARCH
const sock_filter filter_head[] = {
	BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_ARCH, 1, 0),
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
	BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
	BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1), /* x32 */
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
	BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, NEWEST_CONSIDERED, 0, 1),
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
};

/* What the calls not refused by number meet, the number still loaded. */
const sock_filter filter_tail[] = {
	/*
	 * clone3 keeps its flags in memory, out of the filter's sight: it is
	 * answered as by an older kernel, and the C library falls back to clone.
	 */
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1),
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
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

enum { REFUSED = sizeof(refused_calls) / sizeof(refused_calls[0]), LEAF = 4, FILTER_ROOM = 512 };

struct Filter {
	sock_filter code[FILTER_ROOM];
	unsigned length;
	bool fits;
};

void emit(Filter *f, sock_filter insn)
{
	if (f->length < FILTER_ROOM)
		f->code[f->length++] = insn;
	else
		f->fits = false;
}

/*
 * The refused numbers nums[0..n) as a search: halves compared by JGE down
 * to a few, then one JEQ each. The kernel runs the filter for every number
 * when it is attached, to learn which it can let through unasked, so a
 * list walked from end to end would cost each child a third of a
 * millisecond; the search, a few hundredths. A leaf that finds no match
 * jumps to the tail.
 */
void emit_search(Filter *f, const unsigned *nums, unsigned n, unsigned tail_at)
{
	if (n <= LEAF) {
		for (unsigned i = 0; i < n; i++)
			emit(f, BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nums[i], (unsigned char)(n - i),
					 0));
		/* BPF_JA takes a 32-bit offset: the tail is reached from any leaf. */
		emit(f, BPF_JUMP(BPF_JMP | BPF_JA, tail_at - (f->length + 1), 0, 0));
		emit(f, BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES));
		return;
	}
	unsigned half = n / 2, at = f->length;

	emit(f, BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, nums[half], 0, 0));
	emit_search(f, nums, half, tail_at);
	if (f->length - at - 1 > 255)
		f->fits = false;
	f->code[at].jt = (unsigned char)(f->length - at - 1);
	emit_search(f, nums + half, n - half, tail_at);
}

/* The filter, built once: the head, the search, the tail; null if it does not fit BPF's jumps. */
const Filter *refusals(void)
{
	static Filter f;
	static bool built;
	unsigned nums[REFUSED], n = 0;

	if (built)
		return f.fits ? &f : 0;
	built = true;
	f.fits = true;
	std::copy(refused_calls, refused_calls + REFUSED, nums);
	std::sort(nums, nums + REFUSED);
	n = (unsigned)(std::unique(nums, nums + REFUSED) - nums);
	for (const sock_filter &insn : filter_head)
		emit(&f, insn);
	/* The tail's place: a first pass measures the search. */
	unsigned start = f.length;
	emit_search(&f, nums, n, 0);
	unsigned tail_at = f.length;
	f.length = start;
	emit_search(&f, nums, n, tail_at);
	for (const sock_filter &insn : filter_tail)
		emit(&f, insn);
	return f.fits ? &f : 0;
}
#endif

int add_refusals(void)
{
#ifdef NATIVE_ARCH
	const Filter *f = refusals();
	sock_fprog program = {(unsigned short)(f ? f->length : 0),
			      (sock_filter *)(f ? f->code : 0)};

	if (!f) {
		errno = E2BIG;
		return -1;
	}
	return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
#else
	return 0;
#endif
}

/*
 * What every child shares is built once, in a thread of the machine's that
 * holds it and starts the children: a thread's credentials and seccomp
 * filter are its own, and a process it starts inherits them. Attaching a
 * filter costs the kernel a tenth of a millisecond (it compiles the filter,
 * then runs it for every call number), emptying the bounding set a commit
 * of the credentials for each capability; done once, no child pays for them.
 * Each child is then cloned from that thread sharing the machine's memory
 * until it starts, as vfork does, so that no page table is copied, and adds
 * only what is its own: its descriptors, no capability left, its Landlock
 * domain.
 */
enum { IDLE, ASKED, ANSWERED };

/* The stack a child runs on until it starts (a whole number of pages of any size). */
const size_t CHILD_STACK = 64 * 1024;

/* A thread that starts the children, and the one start asked of it at a time. */
struct Starter {
	unsigned walls; /* which of WALL_SECCOMP and WALL_CAPABILITIES it holds */
	pthread_t thread;
	std::atomic<int> state;
	bool quit;
	char *stack; /* CHILD_STACK bytes above a guard page */
	size_t guard;
	/* The start asked for, and its answer. */
	const ChildStart *child;
	int ruleset;
	pid_t machine_pid;
	uint64_t mask; /* the asking thread's blocked signals, for the child */
	int err;
	pid_t pid;
};

/* Waits while the state is not the one awaited: on the futex, as the other side wakes it. */
void wait_for(Starter *s, int awaited)
{
	int now;

	while ((now = s->state.load(std::memory_order_acquire)) != awaited)
		syscall(SYS_futex, &s->state, FUTEX_WAIT_PRIVATE, now, (void *)0, (void *)0, 0);
}

/* Sets the state and wakes the other side. */
void tell(Starter *s, int state)
{
	s->state.store(state, std::memory_order_release);
	syscall(SYS_futex, &s->state, FUTEX_WAKE_PRIVATE, 1, (void *)0, (void *)0, 0);
}

/*
 * No capability goes along, even from root: the bounding set emptied, none
 * ambient, and the secure bits locked that would give root its
 * capabilities back at the start. The thread keeps its own effective
 * capabilities, so that a child (which holds none) can never trace it; each
 * child gives up all it inherits (leave_no_capability). A user who holds
 * none cannot change the bounding set nor the bits, and has nothing for
 * them to keep.
 */
int empty_bounding_set(void)
{
	__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[2] = {};

	if (syscall(SYS_capget, &header, data))
		return -1;
	if (data[0].effective & (1u << CAP_SETPCAP)) {
		/*
		 * The kernel says EINVAL past its last capability. Reading is free,
		 * a drop commits new credentials: only what is there is dropped.
		 */
		for (int cap = 0;; cap++) {
			int there = prctl(PR_CAPBSET_READ, cap, 0, 0, 0);

			if (there < 0) {
				if (errno != EINVAL || !cap)
					return -1;
				break;
			}
			if (there && prctl(PR_CAPBSET_DROP, cap, 0, 0, 0))
				return -1;
		}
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
	return 0;
}

/*
 * The child runs in the machine's memory until it starts, on a stack the
 * sanitizers do not know: its code is left uninstrumented, and it makes
 * only system calls, as after any vfork.
 */
#define CHILD_CODE __attribute__((no_sanitize("address")))

/* Permitted, effective and inheritable all emptied (the ambient set goes with them). */
CHILD_CODE int leave_no_capability(void)
{
	__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[2] = {};

	return (int)syscall(SYS_capset, &header, data);
}

/* The kernel's struct sigaction, as rt_sigaction takes it. */
struct KernelSigaction {
	void (*handler)(int);
	unsigned long flags;
	void (*restorer)(void);
	uint64_t mask;
};

/* Makes fd the descriptor numbered to, which stays open at the start. */
CHILD_CODE long move_to(int fd, int to)
{
	return fd == to ? syscall(SYS_fcntl, fd, F_SETFD, 0) : syscall(SYS_dup3, fd, to, 0);
}

CHILD_CODE int become_child(void *asked)
{
	Starter *s = (Starter *)asked;
	const ChildStart &c = *s->child;
	KernelSigaction by_default = {}, was;
	long program;

	/*
	 * No handler of the machine's may run in the child, in the machine's
	 * memory: each goes back to the default before a signal is let through,
	 * and an ignored signal stays ignored, as across a start.
	 */
	for (int sig = 1; sig <= 64; sig++)
		if (!syscall(SYS_rt_sigaction, sig, (void *)0, &was, 8) && was.handler != SIG_DFL &&
		    was.handler != SIG_IGN)
			syscall(SYS_rt_sigaction, sig, &by_default, (void *)0, 8);
	/* Should the machine end first, its program ends with it, as on DOS. */
	if (syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) ||
	    syscall(SYS_getppid) != s->machine_pid)
		syscall(SYS_exit_group, 127);
	/* Kept open at the start: a script's interpreter reads the script as /dev/fd/N. */
	program = syscall(SYS_fcntl, c.program, F_DUPFD, 10);
	if (program < 0 || move_to(c.input, 0) < 0 || move_to(c.output, 1) < 0 ||
	    move_to(c.output, 2) < 0 || syscall(SYS_fchdir, c.cwd))
		goto failed;
	/*
	 * Nothing else of the machine's goes along (a screen log, the terminal
	 * opened without close-on-exec): the rules below bind only what is
	 * opened from now on. A kernel before close_range has no Landlock either.
	 */
	syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
	if (syscall(SYS_fcntl, program, F_SETFD, 0) ||
	    (c.handed_on >= 0 && syscall(SYS_fcntl, c.handed_on, F_SETFD, 0)))
		goto failed;
	if ((s->walls & WALL_CAPABILITIES) && leave_no_capability())
		goto failed;
	if (s->ruleset >= 0) {
		/*
		 * Its own entries of /proc, read only, known only now that it has its
		 * number: a sanitizer's leak check reads them at the end. The ruleset
		 * is the parent's too, which makes no further use of it.
		 */
		long self = syscall(SYS_openat, AT_FDCWD, "/proc/self",
				    O_PATH | O_DIRECTORY | O_CLOEXEC);

		if (self >= 0) {
			PathBeneathAttr rule = {FS_READ_FILE | FS_READ_DIR, (int32_t)self};

			syscall(SYS_landlock_add_rule, s->ruleset, RULE_PATH_BENEATH, &rule, 0);
			syscall(SYS_close, self);
		}
		if (syscall(SYS_landlock_restrict_self, s->ruleset, 0))
			goto failed;
	}
	/* The signals the machine blocks stay blocked in the program, as across a fork. */
	syscall(SYS_rt_sigprocmask, SIG_SETMASK, &s->mask, (void *)0, 8);
	syscall(SYS_execveat, program, "", c.argv, c.envp, AT_EMPTY_PATH);
failed:
	s->err = errno;
	syscall(SYS_exit_group, 127);
	return 127;
}

/*
 * The thread takes its walls first and tells the thread that made it how
 * that went; then it starts a child for every start asked of it. It lets
 * no signal through (it is made with all of them blocked), so that the
 * machine's signals go to the machine's own threads.
 */
void *run_starter(void *self)
{
	Starter *s = (Starter *)self;

	s->err = 0;
	if ((s->walls & WALL_CAPABILITIES) && empty_bounding_set())
		s->err = errno;
	/* No set-user-ID program can lift what follows, nor gain what its owner has. */
	else if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0))
		s->err = errno;
	else if ((s->walls & WALL_SECCOMP) && add_refusals())
		s->err = errno;
	if (s->err) {
		tell(s, ANSWERED);
		return 0;
	}
	for (tell(s, ANSWERED);; tell(s, ANSWERED)) {
		wait_for(s, ASKED);
		if (s->quit)
			return 0;
		s->err = 0;
		/* Back when the child has started, or has ended having said why it could not. */
		s->pid = clone(become_child, s->stack + CHILD_STACK,
			       CLONE_VM | CLONE_VFORK | SIGCHLD, s);
		if (s->pid < 0)
			s->err = errno;
	}
}

/* What the thread that starts the children holds: what the kernel has and is not left out. */
unsigned shared_walls(void)
{
	return ((kernel_has_seccomp() ? WALL_SECCOMP : 0) | WALL_CAPABILITIES) & ~left_out;
}

/* The starting threads made, each with the walls it holds, and the process they are of. */
Starter *starters[4];
pid_t starters_of;

void end_starter(Starter *s)
{
	s->quit = true;
	tell(s, ASKED);
	pthread_join(s->thread, 0);
	munmap(s->stack - s->guard, CHILD_STACK + s->guard);
	delete s;
}

/* The thread that holds these walls, made at its first child: 0, or the errno of why it cannot be. */
int starter_for(unsigned walls, Starter **found)
{
	Starter *s;
	sigset_t all, mask;
	int err;

	/* A process forked from the machine has none of its threads. */
	if (starters_of != getpid()) {
		memset(starters, 0, sizeof(starters));
		starters_of = getpid();
	}
	for (Starter *t : starters)
		if (t && t->walls == walls) {
			*found = t;
			return 0;
		}
	s = new Starter();
	s->walls = walls;
	s->guard = (size_t)sysconf(_SC_PAGESIZE);
	void *stack = mmap(0, CHILD_STACK + s->guard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
			   0);
	if (stack == MAP_FAILED) {
		delete s;
		return ENOMEM;
	}
	s->stack = (char *)stack + s->guard;
	if (mprotect(s->stack, CHILD_STACK, PROT_READ | PROT_WRITE)) {
		err = errno;
		munmap(stack, CHILD_STACK + s->guard);
		delete s;
		return err;
	}
	s->state.store(ASKED);
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &mask);
	err = pthread_create(&s->thread, 0, run_starter, s);
	pthread_sigmask(SIG_SETMASK, &mask, 0);
	if (!err) {
		wait_for(s, ANSWERED);
		if ((err = s->err))
			pthread_join(s->thread, 0);
	}
	if (err) {
		munmap(stack, CHILD_STACK + s->guard);
		delete s;
		return err;
	}
	s->state.store(IDLE);
	for (Starter *&t : starters)
		if (!t) {
			t = s;
			break;
		}
	*found = s;
	return 0;
}

/*
 * The children of the machine's first thread, at most max: their count.
 * What a child leaves comes back to the machine's first living thread (as
 * the kernel gives a subreaper its orphans), whichever thread started the
 * child, so that thread's list is the whole of it.
 */
int list_children(pid_t *pids, int max)
{
	char text[4096];
	int fd, n = 0;
	ssize_t got;

	snprintf(text, sizeof(text), "/proc/self/task/%ld/children", (long)getpid());
	if ((fd = open(text, O_RDONLY | O_CLOEXEC)) < 0)
		return -1;
	got = read(fd, text, sizeof(text) - 1);
	close(fd);
	text[got > 0 ? got : 0] = 0;
	/* Each number ends in a blank: one cut off at the buffer's end waits for the next pass. */
	for (char *p = text, *end; n < max; p = end + 1) {
		long pid = strtol(p, &end, 10);

		if (end == p || *end != ' ')
			break;
		pids[n++] = (pid_t)pid;
	}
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
	int abi = left_out & WALL_LANDLOCK ? FULL_ABI : kernel_abi(), ruleset, err;
	Starter *s;

	/* What the child leaves behind comes back to the machine, which ends it (end_leftovers). */
	if (!reaping && !(left_out & WALL_LEFTOVERS)) {
		if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0))
			return errno;
		reaping = true;
	}
	if (!told)
		tell_what_is_missing(abi, kernel_has_seccomp(), list_children(0, 0) >= 0);
	if ((err = starter_for(shared_walls(), &s)))
		return err;
	ruleset = left_out & WALL_LANDLOCK ? -1 : make_ruleset(child.program, abi);
	if (ruleset == -2)
		return errno;
	s->child = &child;
	s->ruleset = ruleset;
	s->machine_pid = getpid();
	syscall(SYS_rt_sigprocmask, SIG_BLOCK, (void *)0, &s->mask, 8);
	tell(s, ASKED);
	wait_for(s, ANSWERED);
	s->state.store(IDLE);
	if (ruleset >= 0)
		close(ruleset);
	*pid = s->pid;
	err = s->err;
	/* A child that could not start has ended saying why. */
	if (err && *pid > 0)
		while (waitpid(*pid, 0, 0) < 0 && errno == EINTR)
			;
	return err;
}

int sandbox_set_up(void)
{
	Starter *s;

	return starter_for(shared_walls(), &s);
}

void sandbox_renew(void)
{
	if (starters_of != getpid())
		return;
	for (Starter *&s : starters)
		if (s) {
			end_starter(s);
			s = 0;
		}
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
