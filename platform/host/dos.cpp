/* MS-DOS services (INT 21h) of the emulated PC, over host files and processes. */
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <ctime>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "machine.h"
#include "keyboard.h"
#include "../backend.h"
#include "../far.h"

extern char **environ;

int dos_error_from_errno(int err)
{
	switch (err) {
	case ENOENT:
		return ERROR_FILE_NOT_FOUND;
	case ENOTDIR:
	case ENAMETOOLONG:
	case ELOOP:
		return ERROR_PATH_NOT_FOUND;
	case EMFILE:
	case ENFILE:
		return ERROR_TOO_MANY_OPEN_FILES;
	case EEXIST:
	case EACCES:
	case EPERM:
	case EROFS:
	case EISDIR:
	case ENOTEMPTY:
	case ENOSPC:
	case EDQUOT:
	case ETXTBSY:
		return ERROR_ACCESS_DENIED;
	case EBADF:
		return ERROR_INVALID_HANDLE;
	case ENOMEM:
		return ERROR_INSUFFICIENT_MEMORY;
	case ENOEXEC:
		return ERROR_BAD_FORMAT;
	default:
		return ERROR_GENERAL_FAILURE;
	}
}

/* DOS handles 0 to 4 are the standard devices; files get 5 and up. */
enum { FIRST_FILE_HANDLE = 5, HANDLE_COUNT = 20 };
static int host_fd[HANDLE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
				    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};


int dos_read_key(void)
{
	return keyboard_read();
}

int dos_key_waiting(void)
{
	return keyboard_waiting();
}

int dos_current_drive(void)
{
	return machine.current;
}

void dos_select_drive(int drive)
{
	/* A letter without a drive leaves the current one, as DOS does. */
	if (drive >= 0 && drive < 26 && machine.drives[drive].mapped)
		machine.current = drive;
}

int dos_change_dir(const char *path)
{
	Resolved r;
	int err = resolve_path(path, &r);

	if (err)
		return err;
	if (!r.is_dir)
		return ERROR_PATH_NOT_FOUND;
	machine.drives[r.drive].cwd = r.dos;
	return 0;
}

int dos_make_dir(const char *path)
{
	Resolved r;
	int err = resolve_path(path, &r);

	if (err)
		return err;
	if (r.exists)
		return ERROR_ACCESS_DENIED;
	if (machine.drives[r.drive].write_protected)
		return ERROR_WRITE_PROTECTED;
	if (mkdir(r.host.c_str(), 0777))
		return dos_error_from_errno(errno);
	return 0;
}

static int new_handle(int fd, int *handle)
{
	for (int h = FIRST_FILE_HANDLE; h < HANDLE_COUNT; h++)
		if (host_fd[h] < 0) {
			host_fd[h] = fd;
			*handle = h;
			return 0;
		}
	close(fd);
	return ERROR_TOO_MANY_OPEN_FILES;
}

static int open_file(const char *path, bool create, int *handle)
{
	Resolved r;
	int err = resolve_path(path, &r), fd;

	if (err)
		return err;
	if (r.is_dir)
		return ERROR_ACCESS_DENIED;
	if (!create && !r.exists)
		return ERROR_FILE_NOT_FOUND;
	if (create && machine.drives[r.drive].write_protected)
		return ERROR_WRITE_PROTECTED;
	fd = create ? open(r.host.c_str(),
			   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
		    : open(r.host.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return dos_error_from_errno(errno);
	return new_handle(fd, handle);
}

int dos_create(const char *path, int *handle)
{
	return open_file(path, true, handle);
}

int dos_open(const char *path, int *handle)
{
	return open_file(path, false, handle);
}

static int file_fd(int handle)
{
	return handle >= FIRST_FILE_HANDLE && handle < HANDLE_COUNT ?
		       host_fd[handle] :
		       -1;
}

int dos_close(int handle)
{
	int fd = file_fd(handle);

	if (fd < 0)
		return ERROR_INVALID_HANDLE;
	host_fd[handle] = -1;
	return close(fd) ? dos_error_from_errno(errno) : 0;
}

int dos_read(int handle, void *buf, unsigned n, unsigned *done)
{
	int fd = file_fd(handle);
	ssize_t got;

	*done = 0;
	if (fd < 0)
		return ERROR_INVALID_HANDLE;
	do
		got = read(fd, buf, n);
	while (got < 0 && errno == EINTR);
	if (got < 0)
		return dos_error_from_errno(errno);
	*done = (unsigned)got;
	return 0;
}

int dos_write(int handle, const void *buf, unsigned n, unsigned *done)
{
	const u8 *p = (const u8 *)buf;
	int fd;

	*done = 0;
	/* The platform's own messages go to the host's standard error as host text. */
	if (handle == DOS_STDERR) {
		for (unsigned i = 0; i < n; i++)
			if (p[i] != '\r')
				fputc(p[i], stderr);
		*done = n;
		return 0;
	}
	if (handle == DOS_STDOUT && machine.stdout_to_host) {
		*done = (unsigned)fwrite(buf, 1, n, stdout);
		fflush(stdout);
		return 0;
	}
	if (handle == DOS_STDOUT) {
		for (unsigned i = 0; i < n; i++)
			screen_teletype(p[i]);
		*done = n;
		return 0;
	}
	fd = file_fd(handle);
	if (fd < 0)
		return ERROR_INVALID_HANDLE;
	if (machine.disk_room >= 0 && (long)n > machine.disk_room)
		n = (unsigned)machine.disk_room;
	/* A short count without an error is how DOS reports a full disk. */
	while (*done < n) {
		ssize_t put = write(fd, p + *done, n - *done);

		if (put < 0 && errno == EINTR)
			continue;
		if (put < 0)
			return errno == ENOSPC ? 0 : dos_error_from_errno(errno);
		if (put == 0)
			break;
		*done += (unsigned)put;
	}
	if (machine.disk_room >= 0)
		machine.disk_room -= *done;
	return 0;
}

int dos_read_far(int handle, FarBlock block, u16 offset, unsigned n,
		 unsigned *done)
{
	return dos_read(handle, block + offset, n, done);
}

int dos_write_far(int handle, FarBlock block, u16 offset, unsigned n,
		  unsigned *done)
{
	return dos_write(handle, block + offset, n, done);
}

int dos_seek(int handle, u32 offset)
{
	int fd = file_fd(handle);

	if (fd < 0)
		return ERROR_INVALID_HANDLE;
	return lseek(fd, (off_t)offset, SEEK_SET) < 0 ? dos_error_from_errno(errno) : 0;
}

int dos_set_file_time(int handle, u16 time, u16 date)
{
	int fd = file_fd(handle);
	struct tm tm = {};
	struct timespec times[2];

	if (fd < 0)
		return ERROR_INVALID_HANDLE;
	/* DOS keeps local time, two seconds a step. */
	tm.tm_year = (date >> 9) + 80;
	tm.tm_mon = ((date >> 5) & 15) - 1;
	tm.tm_mday = date & 31;
	tm.tm_hour = time >> 11;
	tm.tm_min = (time >> 5) & 63;
	tm.tm_sec = (time & 31) * 2;
	tm.tm_isdst = -1;
	times[0].tv_sec = times[1].tv_sec = mktime(&tm);
	times[0].tv_nsec = times[1].tv_nsec = 0;
	if (times[0].tv_sec == (time_t)-1)
		return ERROR_GENERAL_FAILURE;
	return futimens(fd, times) ? dos_error_from_errno(errno) : 0;
}

int dos_delete(const char *path)
{
	Resolved r;
	int err = resolve_path(path, &r);

	if (err)
		return err;
	if (!r.exists)
		return ERROR_FILE_NOT_FOUND;
	if (r.is_dir)
		return ERROR_ACCESS_DENIED;
	if (machine.drives[r.drive].write_protected)
		return ERROR_WRITE_PROTECTED;
	return unlink(r.host.c_str()) ? dos_error_from_errno(errno) : 0;
}

void dos_command_tail(char *tail)
{
	/* As DOS keeps it: the words after the program's name, each behind a blank. */
	std::string t;

	for (const std::string &arg : machine.args)
		t += " " + arg;
	snprintf(tail, 127, "%s", t.c_str());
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

	for (char **e = environ; *e; e++)
		if (strncmp(*e, "DOS_DRIVE_", 10) && strncmp(*e, "DOS_CWD_", 8) &&
		    strncmp(*e, "DOS_START_DRIVE=", 16))
			env.push_back(*e);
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

int dos_exec(const char *path, const char *tail, u16 *status)
{
	Resolved program, cwd;
	int err, wstatus, pipefd[2], devnull;
	std::vector<std::string> words;
	std::vector<char *> argv;
	posix_spawn_file_actions_t actions;
	pid_t pid;

	err = resolve_path(path, &program);
	if (err)
		return err;
	if (!program.exists)
		return ERROR_FILE_NOT_FOUND;
	if (program.is_dir || access(program.host.c_str(), X_OK))
		return ERROR_ACCESS_DENIED;
	err = resolve_path(".", &cwd);
	if (err || !cwd.is_dir)
		return ERROR_PATH_NOT_FOUND;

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

	if (pipe2(pipefd, O_CLOEXEC))
		return ERROR_INSUFFICIENT_MEMORY;
	devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
	posix_spawn_file_actions_init(&actions);
	/* The child must not eat the installer's keys. */
	if (devnull >= 0)
		posix_spawn_file_actions_adddup2(&actions, devnull, 0);
	posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
	posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
	posix_spawn_file_actions_addchdir_np(&actions, cwd.host.c_str());
	std::vector<std::string> env = child_environment();
	std::vector<char *> envp;
	for (std::string &e : env)
		envp.push_back(&e[0]);
	envp.push_back(0);
	err = posix_spawn(&pid, program.host.c_str(), &actions, 0, argv.data(),
			  envp.data());
	posix_spawn_file_actions_destroy(&actions);
	close(pipefd[1]);
	if (devnull >= 0)
		close(devnull);
	if (err) {
		close(pipefd[0]);
		return dos_error_from_errno(err);
	}

	bool after_cr = false;
	for (;;) {
		char buf[4096];
		ssize_t got = read(pipefd[0], buf, sizeof(buf));

		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		show_child_output(buf, (size_t)got, &after_cr);
		if (terminal_active())
			terminal_draw();
	}
	close(pipefd[0]);
	while (waitpid(pid, &wstatus, 0) < 0)
		if (errno != EINTR)
			return ERROR_GENERAL_FAILURE;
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
	if (terminal_active())
		terminal_stop();
	if (machine.exit_hook)
		machine.exit_hook(code);
	exit(code);
}

int far_alloc(u16 paragraphs, FarBlock *block, u16 *largest)
{
	/* No more than a real PC would leave a small program in one block. */
	enum { FREE_PARAGRAPHS = 0x9000 };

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
