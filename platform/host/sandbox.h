/*
 * The start of a program run over the emulated PC, confined to the machine's drives.
 *
 * A disk's LHA.EXE or MORVTEST.EXE is a host program: whatever a hostile disk
 * puts there would otherwise run with the user's whole account. Each child is
 * started by the descriptor the walk beneath its drive found, never by name
 * again, and before it runs the kernel's Landlock confines it: reading and
 * writing only beneath the drive folders, executing only its own file and the
 * system's programs and libraries, no signals to processes outside. It holds
 * no capability, even when the machine runs as root, and a seccomp filter
 * refuses it sockets, IPC, keys, namespaces, mounts and the system's own
 * calls. What it starts stays the machine's: once the child has ended,
 * whatever it left running is ended too. Where the kernel has no Landlock, an
 * older one or no seccomp, that is said once on standard error and the child
 * runs with what the kernel has.
 */
#ifndef HOST_SANDBOX_H
#define HOST_SANDBOX_H

#include <sys/types.h>

struct ChildStart {
	int program; /* the program file, opened O_PATH without following a link */
	char *const *argv;
	char *const *envp;
	int input;     /* becomes its standard input */
	int output;    /* becomes its standard output and error */
	int cwd;       /* the folder it starts in */
	int handed_on; /* the one other descriptor it gets (the fault state), or -1 */
};

/* Starts the child, confined: 0 with its *pid, or the errno of why it could not start. */
int start_confined(const ChildStart &child, pid_t *pid);

/* Once the child has been waited for: ends every process it left behind, and waits for them. */
void end_leftovers(void);

/*
 * Tests: starts children as on a kernel whose Landlock has this ABI (0 for a
 * kernel without it), and tells the notice again; -1 asks the kernel again.
 */
void sandbox_assume_abi(int abi);
/* Tests: as on a kernel with (1) or without (0) seccomp filters; -1 asks the kernel again. */
void sandbox_assume_seccomp(int has);

/* The benchmark: children started without these parts, to weigh what each costs. */
enum { WALL_LANDLOCK = 1, WALL_SECCOMP = 2, WALL_CAPABILITIES = 4, WALL_LEFTOVERS = 8 };
void sandbox_leave_out(unsigned parts);
/*
 * The benchmark: what every child shares is built once (sandbox_set_up, 0 or
 * an errno); renewed, it is built again at the next start.
 */
int sandbox_set_up(void);
void sandbox_renew(void);

#endif
