/* A far block on the emulated PC: host memory of the same size. */
#ifndef HOST_FAR_H
#define HOST_FAR_H

#include "../types.h"

typedef u8 *FarBlock;

static inline FarBlock far_advance(FarBlock block, u16 paragraphs)
{
	return block + (unsigned)paragraphs * 16;
}

static inline u8 far_get(FarBlock block, u16 offset)
{
	return block[offset];
}

/* Two bytes at offset (at most 0xfffe), the first in the low half, in one move. */
static inline u16 far_get_word(FarBlock block, u16 offset)
{
	return (u16)(block[offset] | block[offset + 1] << 8);
}

static inline void far_put(FarBlock block, u16 offset, u8 v)
{
	block[offset] = v;
}

/*
 * count bytes from offset from to offset to, as if one at a time in order,
 * both wrapping round at 64 KB: a source that overlaps its destination
 * repeats itself, as a match of LZ77 does. Where neither range wraps and
 * the source lies 8 bytes behind or wholly ahead, in steps of 8 or 4 bytes
 * that each find their source final; a run of one byte is a fill.
 */
static inline void far_copy(FarBlock block, u16 to, u16 from, u16 count)
{
	u8 *d = block + to;
	const u8 *s = block + from;
	unsigned n = count;

	if ((unsigned)to + n <= 0x10000 && (unsigned)from + n <= 0x10000) {
		if (from + 8u <= to || from >= (unsigned)to + n) {
			/* The last step ends where the copy does, over bytes already right. */
			if (n >= 8) {
				for (; n > 8; n -= 8, d += 8, s += 8)
					__builtin_memcpy(d, s, 8);
				__builtin_memcpy(d + n - 8, s + n - 8, 8);
				return;
			}
			if (n >= 4) {
				__builtin_memcpy(d, s, 4);
				__builtin_memcpy(d + n - 4, s + n - 4, 4);
				return;
			}
		} else if (from + 1u == to) {
			__builtin_memset(d, *s, n);
			return;
		}
	}
	while (count--)
		block[to++] = block[from++];
}

/*
 * Folds the pairs words from offset into acc, each a step of a table-driven
 * CRC two bytes at a time: x = acc ^ word, then acc = tables[0][x >> 8] ^
 * tables[1][x & 0xff].
 */
static inline u16 far_fold_pairs(u16 acc, FarBlock block, u16 offset, u16 pairs,
				 const u16 (*tables)[256])
{
	for (; pairs; pairs--) {
		u16 x = (u16)(acc ^ far_get_word(block, offset));

		acc = (u16)(tables[0][x >> 8] ^ tables[1][x & 0xff]);
		offset = (u16)(offset + 2);
	}
	return acc;
}

#endif
