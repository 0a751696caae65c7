/*
 * The screen log's format, for both backends: a header line, the 25 rows of
 * characters in UTF-8, the 25 rows of attributes in hex. Linked only into a
 * program that reads keys, so a program without a screen keeps no log.
 */
#include "backend.h"
#include "cp437.h"
#include "format.h"

enum { ROWS = 25, COLS = 80 };

static int snapshots;

static void snapshot(const char *header)
{
	static const char hex[] = "0123456789ABCDEF";
	char line[COLS * 3 + 1];
	u8 cells[COLS * 2];
	u8 row, col;
	unsigned r, c, n;

	if (screen_log_open())
		return;
	bios_get_cursor(&row, &col);
	n = format(line, sizeof(line), "=== %s cursor %d,%d\n", header, row, col);
	screen_log_append(line, n);
	for (r = 0; r < ROWS; r++) {
		video_read_row(r, cells);
		for (c = 0, n = 0; c < COLS; c++)
			n += (unsigned)cp437_utf8(cells[2 * c], line + n);
		line[n++] = '\n';
		screen_log_append(line, n);
	}
	for (r = 0; r < ROWS; r++) {
		video_read_row(r, cells);
		for (c = 0, n = 0; c < COLS; c++) {
			line[n++] = hex[cells[2 * c + 1] >> 4];
			line[n++] = hex[cells[2 * c + 1] & 15];
		}
		line[n++] = '\n';
		screen_log_append(line, n);
	}
	screen_log_close();
}

void screen_log_snapshot(void)
{
	char header[16];

	format(header, sizeof(header), "screen %d", ++snapshots);
	snapshot(header);
}

void screen_log_event(const char *event, int n)
{
	char header[24];

	format(header, sizeof(header), "%s %d", event, n);
	snapshot(header);
}

void screen_log_exit(int code)
{
	screen_log_event("exit", code);
}
