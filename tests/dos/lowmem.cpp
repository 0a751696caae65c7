/*
 * LOWMEM.COM KB PROGRAM, for the DOSBox tests: a PC with little memory left.
 * It holds all free memory but KB kilobytes in one block, runs PROGRAM there
 * and ends with its exit code (255 when it could not be started).
 */
#include "../../platform/dos/dos.h"
#include "../../platform/platform.h"

int program_main(void)
{
	static const char *const no_args[] = {0};
	char tail[COMMAND_TAIL_SIZE];
	unsigned i = 0, kb = 0;
	FarBlock held;
	u16 largest = 0;
	int status;

	dos_command_tail(tail);
	while (tail[i] == ' ')
		i++;
	for (; is_digit(tail[i]); i++)
		kb = kb * 10 + (unsigned)(tail[i] - '0');
	while (tail[i] == ' ')
		i++;
	/* Asked for more than there is, DOS answers with the largest block. */
	far_alloc(0xffff, &held, &largest);
	/* One paragraph more for the memory control block of what is left. */
	if (kb < 1024 && largest > kb * 64u + 1)
		far_alloc((u16)(largest - kb * 64u - 1), &held, &largest);
	status = run_and_wait(tail + i, no_args);
	if (status < 0) {
		write_stdout("\nLOWMEM: the program could not be started\n");
		terminate(255);
	}
	terminate(status & 0xff);
}
