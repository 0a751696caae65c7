/* MS-DOS process services (INT 21h) of the emulated PC: the command tail, memory, programs run as host processes, the end. */
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "keyboard.h"
#include "machine.h"
#include "sandbox.h"
#include "../backend.h"
#include "../far.h"

extern char **environ;

void dos_command_tail(char *tail)
{
	/* As DOS keeps it: the words after the program's name, each behind a blank. */
	std::string t;

	for (const std::string &arg : machine.args)
		t += " " + arg;
	snprintf(tail, COMMAND_TAIL_SIZE, "%s", t.c_str());
}

/* A host child's "\n" is shown as a DOS child's CR LF would be. */
static void show_child_output(const char *p, size_t n, bool *after_cr)
{
	for (size_t i = 0; i < n; i++) {
		if (p[i] == '\n' && !*after_cr)
			screen_teletype('\r');
		screen_teletype((u8)p[i]);
		*after_cr = p[i] == '\r';
	}
}

/*
 * The environment a child gets: the installer's own, with each drive set to
 * the folder it maps now (for a list of disks, the disk in the drive) and
 * the current drive and directories as they are now.
 */
static std::vector<std::string> child_environment(void)
{
	std::vector<std::string> env;

	std::string faults = fault_child_setting();

	for (char **e = environ; *e; e++)
		if (strncmp(*e, "DOS_DRIVE_", 10) && strncmp(*e, "DOS_CWD_", 8) &&
		    strncmp(*e, "DOS_START_DRIVE=", 16) && strncmp(*e, "DOS_FAULT_STATE=", 16))
			env.push_back(*e);
	/* DOS_FAULTS goes along as it is; the counts and the disk room are shared. */
	if (!faults.empty())
		env.push_back(faults);
	/* As on DOS, the child starts with its parent's current drive and directories. */
	env.push_back(std::string("DOS_START_DRIVE=") + (char)('A' + machine.current));
	for (int d = 0; d < 26; d++)
		if (machine.drives[d].mapped) {
			std::string letter(1, (char)('A' + d));

			env.push_back("DOS_DRIVE_" + letter + "=" + machine.drives[d].folder);
			env.push_back("DOS_CWD_" + letter + "=" + machine.drives[d].cwd);
		}
	return env;
}

/*
 * The power fails (DOS_FAULTS=power-off=N): the screen as it stands is the
 * log's last snapshot, the disks keep what was written, and nothing more runs.
 */
void screen_log_event(const char *event, int n) __attribute__((weak));

static void power_off(void)
{
	/* Weak, as in the core: a program without a screen keeps no log to end. */
	if (screen_log_event)
		screen_log_event("power-off", (int)machine.programs_ended);
	if (terminal_active())
		terminal_stop();
	raise(SIGKILL);
}

/*
 * Shows what the child writes until it ends, then ends what it left behind
 * and shows the rest: a leftover that holds the output open holds up
 * nothing. Ctrl-C at the terminal ends the child at once, as DOS's break
 * ends the program that runs; other keys wait for the next read.
 */
static int wait_for_child(pid_t pid, int output, int *wstatus)
{
	int ended = (int)syscall(SYS_pidfd_open, pid, 0);
	bool after_cr = false, open = true, gone = false, keys = terminal_active();
	char buf[4096];
	ssize_t got;

	/* An end not seen counts as one from outside, never as a success. */
	*wstatus = SIGKILL;
	/* Keys the terminal's library has read already are not seen by poll. */
	if (keys && keyboard_take_break())
		kill(pid, SIGKILL);
	while (!gone) {
		struct pollfd p[3] = {{output, POLLIN, 0}, {ended, POLLIN, 0}, {0, POLLIN, 0}};

		p[0].fd = open ? output : -1;
		p[2].fd = keys ? 0 : -1;
		/* Without pidfd (before Linux 5.3) the end is looked for now and then. */
		if (poll(p, 3, ended < 0 ? 20 : -1) < 0 && errno != EINTR)
			break;
		if (p[0].revents) {
			got = read(output, buf, sizeof(buf));
			if (got > 0) {
				show_child_output(buf, (size_t)got, &after_cr);
				if (terminal_active())
					terminal_draw();
			} else if (got == 0 || errno != EINTR) {
				open = false;
			}
		}
		/* A terminal that has hung up is heard no more, rather than every turn. */
		if (p[2].revents & (POLLHUP | POLLERR | POLLNVAL))
			keys = false;
		else if (p[2].revents && keyboard_take_break())
			kill(pid, SIGKILL);
		if (ended >= 0 ? p[1].revents != 0 : waitpid(pid, wstatus, WNOHANG) != 0)
			gone = true;
	}
	if (ended >= 0)
		close(ended);
	while (gone && ended >= 0 && waitpid(pid, wstatus, 0) < 0)
		gone = errno == EINTR;
	if (!gone) {
		kill(pid, SIGKILL);
		while (waitpid(pid, wstatus, 0) < 0 && errno == EINTR)
			;
	}
	end_leftovers();
	/* Every writer has ended: what is left in the pipe, and then its end. */
	fcntl(output, F_SETFL, O_NONBLOCK);
	while (open && ((got = read(output, buf, sizeof(buf))) > 0 || (got < 0 && errno == EINTR)))
		if (got > 0)
			show_child_output(buf, (size_t)got, &after_cr);
	if (terminal_active())
		terminal_draw();
	return gone ? 0 : ERROR_GENERAL_FAILURE;
}

int dos_exec(const char *path, const char *tail, u16 *status)
{
	Resolved program, cwd;
	int err, wstatus, pipefd[2], devnull, cwd_fd, program_fd;
	std::vector<std::string> words;
	std::vector<char *> argv;
	struct stat st;
	pid_t pid;

	stdout_flush();
	err = fault_call(FAULT_EXEC);
	if (err)
		return err;
	/* EXEC says file not found for a missing directory too, as DOS's loader does. */
	err = resolve_path(path, &program);
	if (err)
		return err == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : err;
	if (!program.exists)
		return ERROR_FILE_NOT_FOUND;
	if (program.kind != ENTRY_FILE)
		return ERROR_ACCESS_DENIED;
	/* From the walk on by descriptor: a link swapped in since is never followed. */
	program_fd = openat(program.dir, program.entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
	if (program_fd < 0 || fstat(program_fd, &st) || S_ISLNK(st.st_mode)) {
		if (program_fd >= 0)
			close(program_fd);
		return ERROR_FILE_NOT_FOUND;
	}
	if (!S_ISREG(st.st_mode) || faccessat(program_fd, "", X_OK, AT_EMPTY_PATH)) {
		close(program_fd);
		return ERROR_ACCESS_DENIED;
	}
	err = resolve_path(".", &cwd);
	if (err || (cwd_fd = open_resolved_dir(cwd)) < 0) {
		close(program_fd);
		return ERROR_PATH_NOT_FOUND;
	}

	words.push_back(program.host);
	for (const char *p = tail; *p;) {
		const char *q;

		while (*p == ' ' || *p == '\t')
			p++;
		for (q = p; *q && *q != ' ' && *q != '\t'; q++)
			;
		if (q > p)
			words.push_back(std::string(p, q));
		p = q;
	}
	for (std::string &w : words)
		argv.push_back(&w[0]);
	argv.push_back(0);

	if (pipe2(pipefd, O_CLOEXEC)) {
		close(program_fd);
		close(cwd_fd);
		return ERROR_INSUFFICIENT_MEMORY;
	}
	/* The child must not eat the installer's keys, nor reach the terminal through them. */
	devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
	if (devnull < 0) {
		err = errno;
		close(program_fd);
		close(cwd_fd);
		close(pipefd[0]);
		close(pipefd[1]);
		return dos_error_from_errno(err);
	}
	std::vector<std::string> env = child_environment();
	std::vector<char *> envp;
	for (std::string &e : env)
		envp.push_back(&e[0]);
	envp.push_back(0);
	std::string faults = fault_child_setting();
	int fault_state = faults.empty() ? -1 : atoi(faults.c_str() + faults.find('=') + 1);
	/* It starts in the folder found beneath the drive, not by its name again. */
	ChildStart child = {program_fd, argv.data(), envp.data(), devnull,
			    pipefd[1],	cwd_fd,	     fault_state};
	err = start_confined(child, &pid);
	close(program_fd);
	close(cwd_fd);
	close(pipefd[1]);
	close(devnull);
	if (err) {
		close(pipefd[0]);
		return dos_error_from_errno(err);
	}

	err = wait_for_child(pid, pipefd[0], &wstatus);
	close(pipefd[0]);
	if (err)
		return err;
	if (WIFEXITED(wstatus))
		*status = (u16)(WEXITSTATUS(wstatus) & 0xff);
	else
		/* Ended from outside: reported as DOS reports a Ctrl-C end. */
		*status = 0x0100;
	if (machine.power_off_after && ++machine.programs_ended == machine.power_off_after)
		power_off();
	return 0;
}

void dos_exit(int code)
{
	stdout_flush();
	if (terminal_active())
		terminal_stop();
	faults_report();
	if (machine.exit_hook)
		machine.exit_hook(code);
	exit(code);
}

/* No more than a real PC would leave a small program in one block. */
enum { FREE_PARAGRAPHS = 0x9000 };

u16 dos_free_memory(void)
{
	return FREE_PARAGRAPHS;
}

int far_alloc(u16 paragraphs, FarBlock *block, u16 *largest)
{
	*largest = FREE_PARAGRAPHS;
	if (paragraphs > FREE_PARAGRAPHS)
		return ERROR_INSUFFICIENT_MEMORY;
	*block = (FarBlock)calloc(paragraphs ? paragraphs : 1, 16);
	return *block ? 0 : ERROR_INSUFFICIENT_MEMORY;
}

void far_free(FarBlock block)
{
	free(block);
}
