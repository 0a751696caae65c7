/* Key input, with a snapshot for the screen log at every key read. */
#include "backend.h"
#include "platform.h"

int read_key(void)
{
	static const char ended[] = "key input ended\r\n";
	unsigned done;
	int key;

	/* Standard output is written at once, so nothing is pending here. */
	screen_log_snapshot();
	key = dos_read_key();
	if (key >= 0)
		return key;
	/* Logged first: on DOS the message lands on the screen. */
	screen_log_exit(EXIT_KEY_INPUT_ENDED);
	dos_write(DOS_STDERR, ended, sizeof(ended) - 1, &done);
	dos_exit(EXIT_KEY_INPUT_ENDED);
}

int key_waiting(void)
{
	return dos_key_waiting();
}
