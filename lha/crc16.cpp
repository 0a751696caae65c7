/* CRC-16 of LHA and ARC through tables made on first use, several bytes a step over far ranges. */
#include "lha.h"

enum { CRC16_POLY = 0xa001 };

/*
 * one[] takes a byte; two[] is what a byte's step leaves for the byte
 * after it (the CRC is linear), so that a pair of bytes costs two lookups
 * that do not wait on each other. Made rather than stored: 1 KB of zeros
 * takes no room in the program file. The host goes on so to sixteen
 * tables (slicing by sixteen): table k is a byte followed by k zero bytes.
 */
#if PLATFORM_DOS
enum { CRC16_TABLES = 2 };
#else
enum { CRC16_TABLES = 16 };
#endif
static u16 crc_tables[CRC16_TABLES][256];
static u16 (&one)[256] = crc_tables[0];
static u16 (&two)[256] = crc_tables[1];

static void make_tables(void)
{
	unsigned i, bit, k;

	for (i = 0; i < 256; i++) {
		u16 c = (u16)i;

		for (bit = 0; bit < 8; bit++)
			c = (c & 1) ? (u16)((c >> 1) ^ CRC16_POLY) : (u16)(c >> 1);
		one[i] = c;
	}
	for (k = 1; k < CRC16_TABLES; k++)
		for (i = 0; i < 256; i++)
			crc_tables[k][i] = (u16)((crc_tables[k - 1][i] >> 8) ^
						 one[crc_tables[k - 1][i] & 0xff]);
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

u16 crc16_far(u16 crc, FarBlock block, u16 offset, u16 count)
{
	ready();
#if !PLATFORM_DOS
	/* Sixteen bytes a step, as many lookups that do not wait on each other. */
	for (; count >= 16; count = (u16)(count - 16)) {
		const u8 *b = block + offset;

		crc = (u16)(crc_tables[15][(u8)(b[0] ^ crc)] ^ crc_tables[14][(u8)(b[1] ^ crc >> 8)] ^
			    crc_tables[13][b[2]] ^ crc_tables[12][b[3]] ^ crc_tables[11][b[4]] ^
			    crc_tables[10][b[5]] ^ crc_tables[9][b[6]] ^ crc_tables[8][b[7]] ^
			    crc_tables[7][b[8]] ^ crc_tables[6][b[9]] ^ crc_tables[5][b[10]] ^
			    crc_tables[4][b[11]] ^ crc_tables[3][b[12]] ^ crc_tables[2][b[13]] ^
			    crc_tables[1][b[14]] ^ crc_tables[0][b[15]]);
		offset = (u16)(offset + 16);
	}
#endif
	for (; count >= 2; count = (u16)(count - 2)) {
		u16 x = (u16)(crc ^ far_get_word(block, offset));

		crc = (u16)(one[x >> 8] ^ two[x & 0xff]);
		offset = (u16)(offset + 2);
	}
	if (count)
		crc = (u16)((crc >> 8) ^ one[(u8)(crc ^ far_get(block, offset))]);
	return crc;
}
