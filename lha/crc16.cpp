/* CRC-16 of LHA and ARC, a byte at a time through a table made on first use. */
#include "lha.h"

enum { CRC16_POLY = 0xa001 };

/* Made rather than stored: 512 bytes of zeros take no room in the program file. */
static u16 table[256];

static void make_table(void)
{
	unsigned i, bit;

	for (i = 0; i < 256; i++) {
		u16 c = (u16)i;

		for (bit = 0; bit < 8; bit++)
			c = (c & 1) ? (u16)((c >> 1) ^ CRC16_POLY) : (u16)(c >> 1);
		table[i] = c;
	}
}

/* Entry 1 is never 0 once the table is made. */
static inline void ready(void)
{
	if (!table[1])
		make_table();
}

u16 crc16(u16 crc, const void *data, u16 count)
{
	const u8 *p = (const u8 *)data;

	ready();
	while (count--)
		crc = (u16)((crc >> 8) ^ table[(u8)(crc ^ *p++)]);
	return crc;
}

u16 crc16_far(u16 crc, FarBlock block, u16 offset, u16 count)
{
	ready();
	while (count--)
		crc = (u16)((crc >> 8) ^ table[(u8)(crc ^ far_get(block, offset++))]);
	return crc;
}
