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

/* Two bytes at offset (at most 0xfffe), the first in the low half, in one move. */
static inline u16 far_get_word(FarBlock block, u16 offset)
{
	u16 v;

	asm volatile("movw %w1, %%fs\n\t"
		     "movw %%fs:(%k2), %0"
		     : "=r"(v)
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

/*
 * count bytes from offset from to offset to, one at a time in order, both
 * wrapping round at 64 KB: a source that overlaps its destination repeats
 * itself, as a match of LZ77 does. One string move through ES, which the
 * compiler's code takes to equal DS: saved round it.
 */
static inline void far_copy(FarBlock block, u16 to, u16 from, u16 count)
{
	asm volatile("pushw %%es\n\t"
		     "movw %w3, %%es\n\t"
		     "movw %w3, %%fs\n\t"
		     "rep movsb %%fs:(%%si), %%es:(%%di)\n\t"
		     "popw %%es"
		     : "+S"(from), "+D"(to), "+c"(count)
		     : "r"(block)
		     : "memory");
}

/*
 * Folds the pairs words from offset into acc, each a step of a table-driven
 * CRC two bytes at a time: x = acc ^ word, then acc = tables[0][x >> 8] ^
 * tables[1][x & 0xff]. One string load a word, the block in FS throughout.
 */
static inline u16 far_fold_pairs(u16 acc, FarBlock block, u16 offset, u16 pairs,
				 const u16 (*tables)[256])
{
	u32 index = 0;
	u16 word;

	asm("movw %w[block], %%fs\n\t"
	    "jcxz 2f\n"
	    "1:\tlodsw %%fs:(%%si), %%ax\n\t"
	    "xorw %w[acc], %%ax\n\t"
	    "movb %%ah, %b[index]\n\t"
	    "movw (%[tables],%[index],2), %w[acc]\n\t"
	    "movb %%al, %b[index]\n\t"
	    "xorw 512(%[tables],%[index],2), %w[acc]\n\t"
	    "loopw 1b\n"
	    "2:"
	    : [acc] "+r"(acc), "+S"(offset), "+c"(pairs), [index] "+q"(index), "=&a"(word)
	    : [block] "r"(block), [tables] "r"(tables), "m"(*(const u16(*)[512])tables));
	return acc;
}

#endif
