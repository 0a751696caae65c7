/* The one way to the BIOS and DOS: an interrupt call with every register in a record. */
#ifndef DOS_INTR_H
#define DOS_INTR_H

#include "../types.h"

/*
 * The registers in and out of a call, laid out as PUSHAL and the segment
 * pushes leave them on the stack, so that the wrapper moves them in one
 * block: each general register with its 32-, 16- and 8-bit views.
 */
struct Regs {
	union {
		struct {
			u32 edi, esi, ebp, _esp, ebx, edx, ecx, eax;
		};
		struct {
			u16 di, hdi, si, hsi, bp, hbp, _sp, _hsp;
			u16 bx, hbx, dx, hdx, cx, hcx, ax, hax;
		};
		struct {
			u8 _di[4], _si[4], _bp[4], _spb[4];
			u8 bl, bh, _bx[2], dl, dh, _dx[2], cl, ch, _cx[2], al, ah, _ax[2];
		};
	};
	u16 gs, fs, es, ds;
	u32 eflags;
};

/* intr.S moves the record as REGS_SIZE bytes. */
static_assert(sizeof(Regs) == 44, "Regs must match REGS_SIZE in intr.S");

enum { FLAG_CARRY = 0x0001, FLAG_INTERRUPT = 0x0200 };
enum { VIDEO_SERVICE = 0x10, KEYBOARD_SERVICE = 0x16, DOS_SERVICE = 0x21 };

/*
 * Zeroes the registers, points the segment registers at the program's own
 * segment and presets carry: a service that does nothing, or one this
 * PC lacks, reads as a failure.
 */
void initregs(Regs *r);

/* INT vector with *in loaded; what the service hands back lands in *out (may be in). */
extern "C" void intr(u8 vector, const Regs *in, Regs *out);

/* A pointer into the program's segment as the 16-bit offset DOS takes. */
static inline u16 offset_of(const void *p)
{
	return (u16)(__UINTPTR_TYPE__)p;
}

#endif
