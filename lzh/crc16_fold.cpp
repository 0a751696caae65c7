/* The host's CRC-16 over far ranges: sixteen bytes a step, and a carry-less fold where it can. */
#include "lzh.h"

#if LZH_FAST_PATHS
/*
 * Slice k takes a byte followed by k zero bytes, so that sixteen bytes
 * cost sixteen lookups that do not wait on each other (slicing by
 * sixteen). Slice 0 is the CRC of one byte. The compiler makes them: a
 * program that starts for a small job does not make 8 KB of tables first.
 */
enum { SLICES = 16 };
struct Slices {
	u16 t[SLICES][256];
};

static constexpr Slices make_slices(void)
{
	Slices s = {};

	for (unsigned i = 0; i < 256; i++) {
		u16 c = (u16)i;

		for (unsigned bit = 0; bit < 8; bit++)
			c = (c & 1) ? (u16)((c >> 1) ^ CRC16_POLY) : (u16)(c >> 1);
		s.t[0][i] = c;
	}
	for (unsigned k = 1; k < SLICES; k++)
		for (unsigned i = 0; i < 256; i++)
			s.t[k][i] = (u16)((s.t[k - 1][i] >> 8) ^ s.t[0][s.t[k - 1][i] & 0xff]);
	return s;
}

static constexpr Slices sliced = make_slices();
static const auto &slices = sliced.t;

#if defined(__x86_64__)
#include <cpuid.h>

/*
 * Where the processor multiplies without carries (PCLMULQDQ), the CRC
 * takes 64 bytes a step in four 128-bit lanes. Each step folds a lane's
 * bits onto the next step's by multiples of x^n mod P, so that the lanes
 * hold, from first byte to last, the coefficients of a polynomial
 * congruent to the data read so far. At the end they fold into one lane,
 * and its sixteen bytes go through the tables.
 */
typedef long long Lane __attribute__((vector_size(16)));

enum { FOLD_STEP = 64 };

/* Each of these folds a lane by n bits: x^(n+63) and x^(n-1) mod P, bit-reversed in 64 bits. */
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

/* Folds the lane onto the next sixteen bytes. */
__attribute__((target("pclmul"))) static inline Lane fold(Lane v, Lane by, const u8 *next)
{
	Lane d;

	__builtin_memcpy(&d, next, sizeof(d));
	return folded(v, by) ^ d;
}

/* Gives the CRC after count bytes at p: a multiple of FOLD_STEP, at least two of them. */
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

/*
 * Asked with one CPUID instruction at the first CRC that would fold. The
 * compiler's own asking (__builtin_cpu_supports) would link in a
 * constructor that runs a dozen of them in every program at its start,
 * each a trap to the hypervisor on a virtual machine: tens of microseconds
 * that a short job pays whether it takes a CRC or not.
 */
static bool clmul_active(void)
{
	unsigned a, b, c, d;

	return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL);
}

static int clmul_there(void)
{
	if (!clmul_ready) {
		fold_512 = make_fold(512);
		fold_384 = make_fold(384);
		fold_256 = make_fold(256);
		fold_128 = make_fold(128);
		clmul_ready = clmul_active() ? 1 : -1;
	}
	return clmul_ready > 0;
}
#endif

u16 crc16_far(u16 crc, FarBlock block, u16 offset, u16 count)
{
	const u8 *p = block + offset;

#if defined(__x86_64__)
	if (count >= 2 * FOLD_STEP && clmul_there()) {
		u16 n = (u16)(count & ~(FOLD_STEP - 1));

		crc = crc16_clmul(crc, p, n);
		p += n;
		count = (u16)(count - n);
	}
#endif
	for (; count >= 16; count = (u16)(count - 16), p += 16)
		crc = (u16)(slices[15][(u8)(p[0] ^ crc)] ^ slices[14][(u8)(p[1] ^ crc >> 8)] ^
			    slices[13][p[2]] ^ slices[12][p[3]] ^ slices[11][p[4]] ^
			    slices[10][p[5]] ^ slices[9][p[6]] ^ slices[8][p[7]] ^ slices[7][p[8]] ^
			    slices[6][p[9]] ^ slices[5][p[10]] ^ slices[4][p[11]] ^
			    slices[3][p[12]] ^ slices[2][p[13]] ^ slices[1][p[14]] ^
			    slices[0][p[15]]);
	return crc16(crc, p, count);
}
#endif
