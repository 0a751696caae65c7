/* The screen log: snapshots of the emulated screen appended to DOS_SCREEN_LOG. */
#include <cstdio>

#include "../cp437.h"
#include "machine.h"

void screen_log_snapshot(const char *header)
{
	FILE *f;

	if (machine.screen_log.empty())
		return;
	f = fopen(machine.screen_log.c_str(), "a");
	if (!f)
		return;
	if (header)
		fprintf(f, "%s", header);
	else
		fprintf(f, "=== screen %u", ++machine.snapshots);
	fprintf(f, " cursor %u,%u\n", machine.cursor_row, machine.cursor_col);
	for (unsigned row = 0; row < SCREEN_ROWS; row++) {
		for (unsigned col = 0; col < SCREEN_COLS; col++) {
			char glyph[4];
			int n = cp437_utf8(
				(u8)machine.cells[row * SCREEN_COLS + col], glyph);

			fwrite(glyph, 1, (size_t)n, f);
		}
		fputc('\n', f);
	}
	for (unsigned row = 0; row < SCREEN_ROWS; row++) {
		for (unsigned col = 0; col < SCREEN_COLS; col++)
			fprintf(f, "%02X",
				machine.cells[row * SCREEN_COLS + col] >> 8);
		fputc('\n', f);
	}
	fclose(f);
}
