/* -lzs- and -lz5-: LArc's LZSS, matches at absolute positions of a small ring. */
#include "decoder.h"

/*
 * LArc's ring of 2 KB (-lzs-) or 4 KB (-lz5-) starts writing at its size
 * less the longest match. The window stands for it: since its 64 KB are a
 * multiple of the ring, window offset q is ring position (start + q) mod
 * size throughout, and the ring's first contents stand before offset 0.
 */
enum { LZS_RING = 1 << LZS_WINDOW_BITS, LZS_START = LZS_RING - 17, LZS_THRESHOLD = 2 };
enum { LZ5_RING = 1 << LZ5_WINDOW_BITS, LZ5_START = LZ5_RING - 18, LZ5_THRESHOLD = 3 };

/* Gives ring position at as a distance back from the next byte. */
static u16 back_to(u16 at, u16 start, u16 ring)
{
	u16 r = (u16)((start + decoder.window_pos) & (ring - 1));

	return (u16)((r - at - 1) & (ring - 1));
}

void decode_lzs(void)
{
	while (decoder.left && !decoder.error) {
		if (bits_get(1)) {
			put_literal((u8)bits_get(8));
		} else {
			u16 at = bits_get(11);

			put_match(back_to(at, LZS_START, LZS_RING),
				  (u16)(bits_get(4) + LZS_THRESHOLD));
		}
	}
}

/*
 * -lz5-'s ring begins as 13 copies of every byte value in turn, the values
 * rising, then falling, 128 zeros and spaces up to the start, where the
 * longest match's worth of zeros follow: runs of any byte match from the start.
 */
static u8 lz5_history(u16 offset)
{
	u16 at = (u16)((LZ5_START + offset) & (LZ5_RING - 1));

	if (at < 13 * 256)
		return (u8)(at / 13);
	at = (u16)(at - 13 * 256);
	if (at < 256)
		return (u8)at;
	if (at < 512)
		return (u8)(511 - at);
	if (at < 640 || at >= LZ5_START - 13 * 256)
		return 0;
	return ' ';
}

void decode_lz5(void)
{
	u8 flags = 0, flag_bits = 0;

	decoder.history = lz5_history;
	while (decoder.left && !decoder.error) {
		if (!flag_bits) {
			flags = data_byte();
			flag_bits = 8;
		}
		flag_bits--;
		if (flags & 1) {
			put_literal(data_byte());
		} else {
			u8 lo = data_byte(), hi = data_byte();
			u16 at = (u16)(lo | (hi & 0xf0) << 4);

			put_match(back_to(at, LZ5_START, LZ5_RING),
				  (u16)((hi & 0x0f) + LZ5_THRESHOLD));
		}
		flags >>= 1;
	}
}
