/* Memory: the two routines gcc may call on its own, and reads from other segments. */
#include "dos.h"

extern "C" void *memcpy(void *dst, const void *src, __SIZE_TYPE__ n)
{
	void *d = dst;

	asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
	return dst;
}

extern "C" void *memset(void *dst, int c, __SIZE_TYPE__ n)
{
	void *d = dst;

	asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
	return dst;
}

void far_read(u16 segment, u16 offset, void *dst, unsigned n)
{
	u32 src = offset;

	asm volatile("pushw %%ds\n\t"
		     "movw %w3, %%ds\n\t"
		     "rep movsb\n\t"
		     "popw %%ds"
		     : "+S"(src), "+D"(dst), "+c"(n)
		     : "r"(segment)
		     : "memory");
}

u8 far_peek(u16 segment, u16 offset)
{
	u8 b;

	asm volatile("pushw %%es\n\t"
		     "movw %w1, %%es\n\t"
		     "movb %%es:(%w2), %0\n\t"
		     "popw %%es"
		     : "=q"(b)
		     : "r"(segment), "b"(offset));
	return b;
}

u16 program_segment(void)
{
	u16 seg;

	asm("movw %%cs, %0" : "=r"(seg));
	return seg;
}
