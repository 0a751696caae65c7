/* CRC-16 of LHA and ARC through two tables made on first use, two bytes a step over far ranges. */
#include "lzh.h"

/*
 * one[] takes a byte; two[] is what a byte's step leaves for the byte
 * after it (the CRC is linear), so that a pair of bytes costs two lookups
 * that do not wait on each other. The tables are made rather than stored,
 * because 1 KB of zeros takes no room in the program file.
 */
static u16 pair[2][256];
static u16 (&one)[256] = pair[0], (&two)[256] = pair[1];

static void make_tables(void)
{
	unsigned i, bit;

	for (i = 0; i < 256; i++) {
		u16 c = (u16)i;

		for (bit = 0; bit < 8; bit++)
			c = (c & 1) ? (u16)((c >> 1) ^ CRC16_POLY) : (u16)(c >> 1);
		one[i] = c;
	}
	for (i = 0; i < 256; i++)
		two[i] = (u16)((one[i] >> 8) ^ one[one[i] & 0xff]);
}

/* Entry 1 is never 0 once the tables are made. */
static inline void ready(void)
{
	if (!one[1])
		make_tables();
}

u16 crc16(u16 crc, const void *data, u16 count)
{
	const u8 *p = (const u8 *)data;

	ready();
	while (count--)
		crc = (u16)((crc >> 8) ^ one[(u8)(crc ^ *p++)]);
	return crc;
}

/* The host's crc16_far takes wider steps: crc16_fold.cpp. */
#if !LZH_FAST_PATHS
u16 crc16_far(u16 crc, FarBlock block, u16 offset, u16 count)
{
	ready();
	crc = far_fold_pairs(crc, block, offset, (u16)(count >> 1), pair);
	if (count & 1)
		crc = (u16)((crc >> 8) ^
			    one[(u8)(crc ^ far_get(block, (u16)(offset + (count & ~1u))))]);
	return crc;
}
#endif
