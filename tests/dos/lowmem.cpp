/*
 * LOWMEM.COM KB PROGRAM [TAIL], for the DOSBox tests: a PC with little
 * memory left. It holds all free memory but KB kilobytes in one block, runs
 * PROGRAM there with TAIL and ends with its exit code (255 when it could
 * not be started).
 */
#include "../../platform/dos/dos.h"
#include "../../platform/platform.h"

int program_main(void)
{
	const char *args[2] = {0, 0};
	char tail[COMMAND_TAIL_SIZE];
	unsigned i = 0, n, kb = 0;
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
	/* The program's own tail is what follows its path. */
	for (n = i; tail[n] && tail[n] != ' '; n++)
		;
	if (tail[n]) {
		tail[n++] = 0;
		args[0] = tail + n;
	}
	/* Asked for more than there is, DOS answers with the largest block. */
	far_alloc(0xffff, &held, &largest);
	/* One paragraph more for the memory control block of what is left. */
	if (kb < 1024 && largest > kb * 64u + 1)
		far_alloc((u16)(largest - kb * 64u - 1), &held, &largest);
	status = run_and_wait(tail + i, args);
	if (status < 0) {
		write_stdout("\nLOWMEM: the program could not be started\n");
		terminate(255);
	}
	terminate(status & 0xff);
}
