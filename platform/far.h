/*
 * Memory outside the program's own 64 KB segment: a block of paragraphs from
 * DOS, reached a byte at a time through 16-bit offsets, so that an index that
 * runs past 64 KB wraps round inside the block rather than leaving it.
 */
#ifndef PLATFORM_FAR_H
#define PLATFORM_FAR_H

#include "types.h"

#if PLATFORM_DOS
#include "dos/far.h"
#else
#include "host/far.h"
#endif

/*
 * Takes a block of paragraphs (16 bytes each; 4096 make 64 KB) from DOS:
 * 0, or the DOS error code (8: not enough memory, *largest then holds the
 * largest block there is, in paragraphs). DOS leaves the block's bytes as
 * they were; the emulated PC gives it zeroed.
 */
int far_alloc(u16 paragraphs, FarBlock *block, u16 *largest); /* 48h */
void far_free(FarBlock block);				      /* 49h */

#endif
