/* BIOS services: video (INT 10h) on display page 0, the text screen's memory, the keyboard buffer, what the PC has. */
#include "intr.h"
#include "dos.h"

enum {
	COLOUR_TEXT_SEGMENT = 0xb800,
	MONO_TEXT_SEGMENT = 0xb000,
	BIOS_DATA_SEGMENT = 0x40,
	BIOS_VIDEO_MODE = 0x49,
	MONO_TEXT_MODE = 7,
};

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

	video(0x0200, 0, 0, (u16)(row << 8 | col), &r); /* 10h/02h: set cursor position */
}

void bios_write_char_attr(u8 ch, u8 attr)
{
	Regs r;

	video((u16)(0x0900 | ch), attr, 1, 0, &r); /* 10h/09h: write character and attribute */
}

void bios_scroll_up(u8 lines, u8 attr, u8 top, u8 left, u8 bottom, u8 right)
{
	Regs r;

	/* The wrapper keeps BP, which some BIOSes destroy here. */
	video((u16)(0x0600 | lines), (u16)(attr << 8), (u16)(top << 8 | left),
	      (u16)(bottom << 8 | right), &r); /* 10h/06h: scroll window up */
}

void bios_get_cursor(u8 *row, u8 *col)
{
	Regs r;

	video(0x0300, 0, 0, 0, &r); /* 10h/03h: read cursor position */
	*row = r.dh;
	*col = r.dl;
}

void video_read_row(unsigned row, u8 cells[160])
{
	/* MDA and Hercules keep their text at B000h, in mode 7; the colour adapters at B800h. */
	u16 segment = far_peek(BIOS_DATA_SEGMENT, BIOS_VIDEO_MODE) == MONO_TEXT_MODE
			      ? MONO_TEXT_SEGMENT
			      : COLOUR_TEXT_SEGMENT;

	far_read(segment, (u16)(row * 160), cells, 160);
}

int bios_store_key(u8 scan, u8 ascii)
{
	Regs r;

	initregs(&r);
	r.ah = 0x05;
	r.ch = scan;
	r.cl = ascii;
	intr(KEYBOARD_SERVICE, &r, &r); /* 16h/05h: store keystroke in buffer */
	return r.al;
}

u16 bios_memory_size(void)
{
	Regs r;

	initregs(&r);
	intr(0x12, &r, &r); /* 12h: get memory size */
	return r.ax;
}

u16 bios_extended_memory_size(void)
{
	Regs r;

	initregs(&r);
	r.ah = 0x88;
	intr(0x15, &r, &r); /* 15h/88h: get extended memory size */
	/* A PC/XT BIOS sets carry: no extended memory. */
	return (r.eflags & FLAG_CARRY) ? 0 : r.ax;
}

u16 xms_free_memory(void)
{
	static u16 entry[2]; /* the driver's far address: offset, segment */
	u16 largest, total;
	Regs r;

	initregs(&r);
	r.ax = 0x4300;
	intr(0x2f, &r, &r); /* 2Fh/4300h: XMS installation check */
	if (r.al != 0x80)
		return 0;
	initregs(&r);
	r.ax = 0x4310;
	intr(0x2f, &r, &r); /* 2Fh/4310h: get XMS driver address, ES:BX */
	entry[0] = r.bx;
	entry[1] = r.es;
	/* The driver is called, not interrupted: a far call with AH the function. */
	asm volatile("lcallw *%2"
		     : "=a"(largest), "=d"(total)
		     : "m"(entry), "a"((u16)0x0800)
		     : "ebx", "ecx", "esi", "edi",
		       "memory"); /* XMS 08h: query free extended memory */
	(void)largest;
	return total;
}

u8 mouse_reset(void)
{
	Regs r;

	/* A vector of 0 would run whatever lies at 0000:0000. */
	if (!far_peek(0, 0x33 * 4) && !far_peek(0, 0x33 * 4 + 1) && !far_peek(0, 0x33 * 4 + 2) &&
	    !far_peek(0, 0x33 * 4 + 3))
		return 0;
	initregs(&r);
	intr(0x33, &r, &r); /* 33h/0000h: reset driver and read status */
	return r.ax == 0xffff ? (u8)(r.bx == 0xffff ? 2 : r.bx) : 0;
}

u16 vesa_version(void)
{
	/* The controller information block: "VESA", then the version. */
	static u8 block[512];
	Regs r;

	initregs(&r);
	r.ax = 0x4f00;
	r.di = offset_of(block);
	intr(VIDEO_SERVICE, &r, &r); /* 10h/4F00h: return VBE controller information */
	if (r.ax != 0x004f || block[0] != 'V' || block[1] != 'E' || block[2] != 'S' ||
	    block[3] != 'A')
		return 0;
	return (u16)(block[5] << 8 | block[4]);
}

int cpu_virtual_8086(void)
{
	u16 msw;

	/* In virtual 8086 mode the protection bit reads as set; SMSW runs there too. */
	asm volatile("smsw %0" : "=r"(msw));
	return msw & 1;
}
