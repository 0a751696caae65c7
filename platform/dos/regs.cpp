/* The register record's starting state for a BIOS or DOS call. */
#include "intr.h"

void initregs(Regs *r)
{
	u16 seg;

	asm("movw %%cs, %0" : "=r"(seg));
	__builtin_memset(r, 0, sizeof(*r));
	r->ds = r->es = r->fs = r->gs = seg;
	/* Interrupts stay enabled in the service, as they are in the program. */
	r->eflags = FLAG_CARRY | FLAG_INTERRUPT;
}
