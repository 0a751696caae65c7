/*
 * The screen log: snapshots of the text screen appended to the file that
 * DOS_SCREEN_LOG names, in the format of the emulated PC's log.
 */
#include "machine.h"
#include "../backend.h"
#include "../cp437.h"
#include "../format.h"

enum { ROWS = 25, COLS = 80 };

static char log_path[80];
static u8 looked_up;
static int snapshots;

static void put(int handle, const char *text, unsigned n)
{
	unsigned done;

	dos_write(handle, text, n, &done);
}

void screen_log_snapshot(const char *header)
{
	static const char hex[] = "0123456789ABCDEF";
	char line[COLS * 3 + 1];
	u8 cells[COLS * 2];
	u8 row, col;
	unsigned r, c, n;
	int handle;

	if (!looked_up) {
		looked_up = 1;
		if (!dos_getenv("DOS_SCREEN_LOG", log_path, sizeof(log_path)))
			log_path[0] = 0;
	}
	if (!log_path[0])
		return;
	if (dos_append(log_path, &handle))
		return;
	bios_get_cursor(&row, &col);
	if (header)
		n = format(line, sizeof(line), "%s cursor %d,%d\n", header, row, col);
	else
		n = format(line, sizeof(line), "=== screen %d cursor %d,%d\n",
			   ++snapshots, row, col);
	put(handle, line, n);
	for (r = 0; r < ROWS; r++) {
		video_read_row(r, cells);
		for (c = 0, n = 0; c < COLS; c++)
			n += (unsigned)cp437_utf8(cells[2 * c], line + n);
		line[n++] = '\n';
		put(handle, line, n);
	}
	for (r = 0; r < ROWS; r++) {
		video_read_row(r, cells);
		for (c = 0, n = 0; c < COLS; c++) {
			line[n++] = hex[cells[2 * c + 1] >> 4];
			line[n++] = hex[cells[2 * c + 1] & 15];
		}
		line[n++] = '\n';
		put(handle, line, n);
	}
	dos_close(handle);
}

void screen_log_exit(int code)
{
	char header[24];

	format(header, sizeof(header), "=== exit %d", code);
	screen_log_snapshot(header);
}
