/*
 * The start of a program run over the emulated PC, confined to the machine's drives.
 *
 * A disk's LHA.EXE or MORVTEST.EXE is a host program: whatever a hostile disk
 * puts there would otherwise run with the user's whole account. Each child is
 * started by the descriptor the walk beneath its drive found, never by name
 * again, and before it runs the kernel's Landlock confines it: reading and
 * writing only beneath the drive folders, executing only its own file and the
 * system's programs and libraries, no TCP, no signals or abstract sockets to
 * processes outside. Where the kernel has no Landlock, or an older one, that is
 * said once on standard error and the child runs with what the kernel has.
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

/*
 * Tests: starts children as on a kernel whose Landlock has this ABI (0 for a
 * kernel without it), and tells the notice again; -1 asks the kernel again.
 */
void sandbox_assume_abi(int abi);

#endif
