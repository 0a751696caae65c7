/*
 * PRESS.COM FILE: puts the keys of FILE into the BIOS keyboard buffer, as if
 * they had been typed, for the next program to read from the console. Each
 * byte is a key code, an extended key a 0 byte and its scan code, as on the
 * emulated PC. The buffer holds 15 keys; more end PRESS.COM with code 1.
 */
#include "../../platform/dos/dos.h"
#include "../../platform/platform.h"

int program_main(void)
{
	/* Raw bytes, not a text stream: CR and Ctrl-Z are keys too. */
	u8 keys[64];
	char name[COMMAND_TAIL_SIZE];
	unsigned n = 0, i;
	int handle;

	dos_command_tail(name);
	if (dos_open(name[0] == ' ' ? name + 1 : name, &handle) ||
	    dos_read(handle, keys, sizeof(keys), &n)) {
		write_stdout("PRESS: cannot read the key file\n");
		return 2;
	}
	dos_close(handle);
	for (i = 0; i < n; i++) {
		u8 scan = 0, code = keys[i];

		if (code == 0 && i + 1 < n)
			scan = keys[++i];
		if (bios_store_key(scan, code)) {
			write_stdout("PRESS: the keyboard buffer is full\n");
			return 1;
		}
	}
	return 0;
}
