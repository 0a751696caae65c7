/*
 * key_probe: the codes of every key the program reads on the emulated PC,
 * each as two hex digits on a line of the host file KEY_PROBE_LOG, for the
 * terminal tests to hold against what a PC's keyboard gives.
 */
#include <cstdio>
#include <cstdlib>

#include "../../platform/platform.h"

int program_main(void)
{
	const char *log = getenv("KEY_PROBE_LOG");

	write_stdout("key_probe: each key's codes go to KEY_PROBE_LOG\n");
	for (;;) {
		int code = read_key();
		FILE *f = log ? fopen(log, "a") : 0;
		char shown[8];

		if (f) {
			fprintf(f, "%02X\n", code);
			fclose(f);
		}
		format(shown, sizeof(shown), "%d ", code);
		write_stdout(shown);
	}
}
