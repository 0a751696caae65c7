/* BIOS video services (INT 10h) of the emulated PC: 80 x 25 cells on display page 0. */
#include "machine.h"
#include "../backend.h"

static u16 *cell_at(unsigned row, unsigned col)
{
	/* The BIOS addresses video memory linearly: column 80 is the next row. */
	unsigned offset = row * SCREEN_COLS + col;

	return offset < SCREEN_ROWS * SCREEN_COLS ? &machine.cells[offset] : 0;
}

void bios_set_cursor(u8 row, u8 col)
{
	machine.cursor_row = row;
	machine.cursor_col = col;
}

void bios_get_cursor(u8 *row, u8 *col)
{
	*row = machine.cursor_row;
	*col = machine.cursor_col;
}

void video_read_row(unsigned row, u8 cells[160])
{
	for (unsigned col = 0; col < SCREEN_COLS; col++) {
		u16 cell = machine.cells[row * SCREEN_COLS + col];

		cells[2 * col] = (u8)cell;
		cells[2 * col + 1] = (u8)(cell >> 8);
	}
}

void bios_write_char_attr(u8 ch, u8 attr)
{
	u16 *cell = cell_at(machine.cursor_row, machine.cursor_col);

	if (cell)
		*cell = (u16)(attr << 8 | ch);
}

void bios_scroll_up(u8 lines, u8 attr, u8 top, u8 left, u8 bottom, u8 right)
{
	unsigned height;

	if (bottom >= SCREEN_ROWS)
		bottom = SCREEN_ROWS - 1;
	if (right >= SCREEN_COLS)
		right = SCREEN_COLS - 1;
	if (top > bottom || left > right)
		return;
	height = bottom - top + 1u;
	if (lines == 0 || lines > height)
		lines = (u8)height;
	for (unsigned row = top; row <= bottom; row++)
		for (unsigned col = left; col <= right; col++) {
			unsigned from = row + lines;

			machine.cells[row * SCREEN_COLS + col] =
				from <= bottom ? machine.cells[from * SCREEN_COLS + col]
					       : (u16)(attr << 8 | ' ');
		}
}

/* Standard output at the hardware cursor, as the BIOS teletype shows it. */
void screen_teletype(u8 ch)
{
	unsigned row = machine.cursor_row, col = machine.cursor_col;
	u16 *cell;

	switch (ch) {
	case 7:
		break;
	case 8:
		if (col > 0)
			col--;
		break;
	case '\r':
		col = 0;
		break;
	case '\n':
		row++;
		break;
	case '\t':
		do
			screen_teletype(' ');
		while (machine.cursor_col % 8);
		return;
	default:
		/* The character only: the cell keeps its attribute. */
		cell = cell_at(row, col);
		if (cell)
			*cell = (u16)((*cell & 0xff00) | ch);
		col++;
	}
	if (col == SCREEN_COLS) {
		col = 0;
		row++;
	}
	if (row == SCREEN_ROWS) {
		/*
		 * The new bottom row is light grey on black, as DOS's console
		 * with ANSI.SYS (and DOSBox's) leaves it; a bare IBM BIOS would
		 * take the attribute under the cursor.
		 */
		bios_scroll_up(1, 0x07, 0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
		row--;
	}
	machine.cursor_row = (u8)row;
	machine.cursor_col = (u8)col;
}

/* The emulated PC as a plain 386 with 4 MB would answer: no mouse, no VESA BIOS. */
u16 bios_memory_size(void)
{
	return 640;
}

u16 bios_extended_memory_size(void)
{
	return 3072;
}

u16 xms_free_memory(void)
{
	return 0;
}

u8 mouse_reset(void)
{
	return 0;
}

u16 vesa_version(void)
{
	return 0;
}

int cpu_virtual_8086(void)
{
	return 0;
}
