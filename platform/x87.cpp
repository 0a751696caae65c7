/* The x87 instructions of the coprocessor detection: on DOS, and on the host CPU for the emulated PC. */
#include "x87.h"

static void real_fninit(void)
{
	asm volatile("fninit");
}

static void real_fnstcw(u16 *cw)
{
	asm volatile("fnstcw %0" : "=m"(*cw));
}

static void real_fldcw(const u16 *cw)
{
	asm volatile("fldcw %0" : : "m"(*cw));
}

static void real_fdisi(void)
{
	/* FNDISI: obeyed by the 8087 alone, a no-op on every later x87. */
	asm volatile(".byte 0xdb, 0xe1");
}

static u16 real_compare_infinities(void)
{
	static const float zero = 0.0f;
	u16 sw;

	asm volatile("fld1\n\t"
		     "fdivs %1\n\t"
		     "fld %%st(0)\n\t"
		     "fchs\n\t"
		     "fcompp\n\t"
		     "fnstsw %0"
		     : "=a"(sw)
		     : "m"(zero));
	return sw;
}

static void real_fnclex(void)
{
	asm volatile("fnclex");
}

const X87 pc_x87 = {
	real_fninit, real_fnstcw, real_fldcw, real_fdisi, real_compare_infinities, real_fnclex,
};
