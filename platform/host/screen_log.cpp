/* Where the screen log goes on the emulated PC: appended to the host file DOS_SCREEN_LOG names. */
#include <cstdio>

#include "machine.h"
#include "../backend.h"

static FILE *log_file;

int screen_log_open(void)
{
	if (machine.screen_log.empty())
		return 1;
	log_file = fopen(machine.screen_log.c_str(), "a");
	return log_file ? 0 : 1;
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
