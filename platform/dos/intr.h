/* The one way to the BIOS and DOS: an interrupt call with the registers in memory. */
#ifndef DOS_INTR_H
#define DOS_INTR_H

#include "../types.h"

/* The registers passed in and handed back; the segment registers are the program's. */
struct Regs {
	u16 ax, bx, cx, dx, si, di;
	u16 flags;		/* out only */
};

enum { FLAG_CARRY = 0x0001, FLAG_ZERO = 0x0040 };
enum { VIDEO_SERVICE = 0x10, KEYBOARD_SERVICE = 0x16, DOS_SERVICE = 0x21 };

extern "C" void intr(u8 vector, Regs *r);
/* The same, with garbage in the upper register halves and in FS and GS. */
extern "C" void intr_untidy(u8 vector, Regs *r);

/* A pointer into the program's segment as the 16-bit offset DOS takes. */
static inline u16 offset_of(const void *p)
{
	return (u16)(__UINTPTR_TYPE__)p;
}

#endif
