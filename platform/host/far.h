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

static inline void far_put(FarBlock block, u16 offset, u8 v)
{
	block[offset] = v;
}

#endif
