/* BIOS video services (INT 10h) on display page 0, the text screen's memory, the keyboard buffer. */
#include "intr.h"
#include "machine.h"
#include "../backend.h"

enum { TEXT_SCREEN_SEGMENT = 0xb800 };

static void video(Regs *r)
{
	intr(VIDEO_SERVICE, r);
}

void bios_set_cursor(u8 row, u8 col)
{
	Regs r = {};

	r.ax = 0x0200;			/* 10h/02h: set cursor position */
	r.dx = (u16)(row << 8 | col);
	video(&r);
}

void bios_write_char_attr(u8 ch, u8 attr)
{
	Regs r = {};

	r.ax = (u16)(0x0900 | ch);	/* 10h/09h: write character and attribute */
	r.bx = attr;
	r.cx = 1;
	video(&r);
}

void bios_scroll_up(u8 lines, u8 attr, u8 top, u8 left, u8 bottom, u8 right)
{
	Regs r = {};

	/* The wrapper keeps BP, which some BIOSes destroy here. */
	r.ax = (u16)(0x0600 | lines);	/* 10h/06h: scroll window up */
	r.bx = (u16)(attr << 8);
	r.cx = (u16)(top << 8 | left);
	r.dx = (u16)(bottom << 8 | right);
	video(&r);
}

void bios_get_cursor(u8 *row, u8 *col)
{
	Regs r = {};

	r.ax = 0x0300;			/* 10h/03h: read cursor position */
	video(&r);
	*row = (u8)(r.dx >> 8);
	*col = (u8)r.dx;
}

void video_read_row(unsigned row, u8 cells[160])
{
	far_read(TEXT_SCREEN_SEGMENT, (u16)(row * 160), cells, 160);
}

int bios_store_key(u8 scan, u8 ascii)
{
	Regs r = {};

	r.ax = 0x0500;			/* 16h/05h: store keystroke in buffer */
	r.cx = (u16)(scan << 8 | ascii);
	intr(KEYBOARD_SERVICE, &r);
	return r.ax & 0xff;
}
