/* A far block on DOS: a segment, loaded into FS for each access. */
#ifndef DOS_FAR_H
#define DOS_FAR_H

#include "../types.h"

typedef u16 FarBlock;

/* The block that begins paragraphs after block: on DOS, the segment further on. */
static inline FarBlock far_advance(FarBlock block, u16 paragraphs)
{
	return (FarBlock)(block + paragraphs);
}

static inline u8 far_get(FarBlock block, u16 offset)
{
	u8 v;

	/* A zero-extended 32-bit address: gcc's 16-bit code addresses so. */
	asm volatile("movw %w1, %%fs\n\t"
		     "movb %%fs:(%k2), %0"
		     : "=q"(v)
		     : "r"(block), "r"((u32)offset));
	return v;
}

static inline void far_put(FarBlock block, u16 offset, u8 v)
{
	asm volatile("movw %w0, %%fs\n\t"
		     "movb %b1, %%fs:(%k2)"
		     :
		     : "r"(block), "q"(v), "r"((u32)offset)
		     : "memory");
}

#endif
