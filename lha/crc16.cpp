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

#if !PLATFORM_DOS && defined(__x86_64__)
/*
 * Where the processor multiplies without carries (PCLMULQDQ), 64 bytes a
 * step in four 128-bit lanes, each lane's bits folded onto the next step's
 * by multiples of x^n mod P: the lanes hold, from first byte to last, the
 * coefficients of a polynomial congruent to the data read so far. At the
 * end they fold into one, and its sixteen bytes through the tables give
 * the CRC.
 */
typedef long long Lane __attribute__((vector_size(16)));

enum { FOLD_STEP = 64 };

/* What folds a lane by n bits: x^(n+63) and x^(n-1) mod P, each bit-reversed in 64 bits. */
static Lane fold_512, fold_384, fold_256, fold_128;
static int clmul_ready; /* 0 not yet asked, 1 there, -1 not there */

static long long reversed_power(unsigned n)
{
	u32 r = 1, p = 0x10000; /* P with its terms the other way round: the highest first */
	long long out = 0;
	unsigned d;

	for (d = 0; d < 16; d++)
		if (CRC16_POLY >> d & 1)
			p |= 0x8000u >> d;
	while (n--) {
		r <<= 1;
		if (r & 0x10000)
			r ^= p;
	}
	for (d = 0; d < 16; d++)
		if (r >> d & 1)
			out |= (long long)1 << (63 - d);
	return out;
}

static Lane make_fold(unsigned n)
{
	Lane by = {reversed_power(n + 63), reversed_power(n - 1)};

	return by;
}

__attribute__((target("pclmul"))) static inline Lane folded(Lane v, Lane by)
{
	return __builtin_ia32_pclmulqdq128(v, by, 0x00) ^ __builtin_ia32_pclmulqdq128(v, by, 0x11);
}

/* The lane folded onto the next sixteen bytes. */
__attribute__((target("pclmul"))) static inline Lane fold(Lane v, Lane by, const u8 *next)
{
	Lane d;

	__builtin_memcpy(&d, next, sizeof(d));
	return folded(v, by) ^ d;
}

/* The CRC after the first count bytes at p, count a multiple of FOLD_STEP, at least two of them. */
__attribute__((target("pclmul"))) static u16 crc16_clmul(u16 crc, const u8 *p, u16 count)
{
	Lane a, b, c, d;
	u8 last[16];
	const u8 *end = p + count;

	__builtin_memcpy(&a, p, sizeof(a));
	__builtin_memcpy(&b, p + 16, sizeof(b));
	__builtin_memcpy(&c, p + 32, sizeof(c));
	__builtin_memcpy(&d, p + 48, sizeof(d));
	a[0] ^= crc;
	for (p += FOLD_STEP; p < end; p += FOLD_STEP) {
		a = fold(a, fold_512, p);
		b = fold(b, fold_512, p + 16);
		c = fold(c, fold_512, p + 32);
		d = fold(d, fold_512, p + 48);
	}
	a = folded(a, fold_384) ^ folded(b, fold_256) ^ folded(c, fold_128) ^ d;
	__builtin_memcpy(last, &a, sizeof(last));
	return crc16(0, last, sizeof(last));
}

static int clmul_there(void)
{
	if (!clmul_ready) {
		fold_512 = make_fold(512);
		fold_384 = make_fold(384);
		fold_256 = make_fold(256);
		fold_128 = make_fold(128);
		clmul_ready = __builtin_cpu_supports("pclmul") ? 1 : -1;
	}
	return clmul_ready > 0;
}
#endif

u16 crc16_far(u16 crc, FarBlock block, u16 offset, u16 count)
{
	ready();
#if !PLATFORM_DOS && defined(__x86_64__)
	if (count >= 2 * FOLD_STEP && clmul_there()) {
		u16 n = (u16)(count & ~(FOLD_STEP - 1));

		crc = crc16_clmul(crc, block + offset, n);
		offset = (u16)(offset + n);
		count = (u16)(count - n);
	}
#endif
#if !PLATFORM_DOS
	/* Sixteen bytes a step, as many lookups that do not wait on each other. */
	for (; count >= 16; count = (u16)(count - 16)) {
		const u8 *b = block + offset;

		crc = (u16)(crc_tables[15][(u8)(b[0] ^ crc)] ^
			    crc_tables[14][(u8)(b[1] ^ crc >> 8)] ^ crc_tables[13][b[2]] ^
			    crc_tables[12][b[3]] ^ crc_tables[11][b[4]] ^ crc_tables[10][b[5]] ^
			    crc_tables[9][b[6]] ^ crc_tables[8][b[7]] ^ crc_tables[7][b[8]] ^
			    crc_tables[6][b[9]] ^ crc_tables[5][b[10]] ^ crc_tables[4][b[11]] ^
			    crc_tables[3][b[12]] ^ crc_tables[2][b[13]] ^ crc_tables[1][b[14]] ^
			    crc_tables[0][b[15]]);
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
