/*
 * RECORD.COM, a stand-in for the programs the installer runs (LHA.EXE,
 * MORVTEST.EXE): appends the command tail it got and the size of the memory
 * block DOS gave it to the file that RECORD_LOG names, shows the tail and
 * then RECORD_SAY on standard output (RECORD_TIMES times, default once: a
 * child that floods the screen), and ends with the code that RECORD_EXIT
 * gives (default 0), its upper register halves, FS and GS full of garbage:
 * its parent must not rely on them.
 */
#include "../../platform/dos/dos.h"
#include "../../platform/platform.h"

int program_main(void)
{
	char tail[COMMAND_TAIL_SIZE], line[180], value[80];
	int code = 0;
	unsigned i, times = 1;

	dos_command_tail(tail);
	if (dos_getenv("RECORD_LOG", value, sizeof(value))) {
		unsigned done;
		int handle;

		/* Appended, so that every run of a whole installation stays on record. */
		if (!dos_append(value, &handle)) {
			unsigned n = format(line, sizeof(line), "block %d tail %s\r\n",
					    (int)dos_block_bytes(), tail);

			dos_write(handle, line, n, &done);
			dos_close(handle);
		}
	}
	format(line, sizeof(line), "\nrecorded: %s\n", tail);
	write_stdout(line);
	if (dos_getenv("RECORD_TIMES", value, sizeof(value)))
		for (times = 0, i = 0; is_digit(value[i]); i++)
			times = times * 10 + (value[i] - '0');
	if (dos_getenv("RECORD_SAY", line, sizeof(line)))
		for (i = 0; i < times; i++)
			write_stdout(line);
	if (dos_getenv("RECORD_EXIT", value, sizeof(value)))
		for (i = 0; is_digit(value[i]); i++)
			code = code * 10 + (value[i] - '0');
	dos_exit_untidy(code);
}
