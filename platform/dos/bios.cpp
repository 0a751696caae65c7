/* BIOS video services (INT 10h) on display page 0, the text screen's memory, the keyboard buffer. */
#include "intr.h"
#include "dos.h"

enum { TEXT_SCREEN_SEGMENT = 0xb800 };

/* INT 10h with AX, BX, CX and DX; the registers handed back in *r. One call site for all. */
static void __attribute__((noinline)) video(u16 ax, u16 bx, u16 cx, u16 dx, Regs *r)
{
	initregs(r);
	r->ax = ax;
	r->bx = bx;
	r->cx = cx;
	r->dx = dx;
	intr(VIDEO_SERVICE, r, r);
}

void bios_set_cursor(u8 row, u8 col)
{
	Regs r;

	video(0x0200, 0, 0, (u16)(row << 8 | col), &r);	/* 10h/02h: set cursor position */
}

void bios_write_char_attr(u8 ch, u8 attr)
{
	Regs r;

	video((u16)(0x0900 | ch), attr, 1, 0, &r);	/* 10h/09h: write character and attribute */
}

void bios_scroll_up(u8 lines, u8 attr, u8 top, u8 left, u8 bottom, u8 right)
{
	Regs r;

	/* The wrapper keeps BP, which some BIOSes destroy here. */
	video((u16)(0x0600 | lines), (u16)(attr << 8), (u16)(top << 8 | left),
	      (u16)(bottom << 8 | right), &r);	/* 10h/06h: scroll window up */
}

void bios_get_cursor(u8 *row, u8 *col)
{
	Regs r;

	video(0x0300, 0, 0, 0, &r);	/* 10h/03h: read cursor position */
	*row = r.dh;
	*col = r.dl;
}

void video_read_row(unsigned row, u8 cells[160])
{
	far_read(TEXT_SCREEN_SEGMENT, (u16)(row * 160), cells, 160);
}

int bios_store_key(u8 scan, u8 ascii)
{
	Regs r;

	initregs(&r);
	r.ah = 0x05;
	r.ch = scan;
	r.cl = ascii;
	intr(KEYBOARD_SERVICE, &r, &r);	/* 16h/05h: store keystroke in buffer */
	return r.al;
}
