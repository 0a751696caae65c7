/* Where the screen log goes on the emulated PC: appended to the host file DOS_SCREEN_LOG names. */
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine.h"
#include "../backend.h"

static FILE *log_file;

int screen_log_open(void)
{
	if (machine.screen_log.empty())
		return 1;
	/* Never waiting on a FIFO put there since the machine started: a file, or no log. */
	int fd = open(machine.screen_log.c_str(),
		      O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
	struct stat st;

	if (fd < 0)
		return 1;
	if (fstat(fd, &st) || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, O_WRONLY | O_APPEND) ||
	    !(log_file = fdopen(fd, "a"))) {
		close(fd);
		return 1;
	}
	return 0;
}

void screen_log_append(const char *bytes, unsigned n)
{
	fwrite(bytes, 1, n, log_file);
}

void screen_log_close(void)
{
	fclose(log_file);
	log_file = 0;
}
