/* Packed bits out: the first in the highest bit, gathered in a near buffer for the writer. */
#include "encode.h"

static void out_flush(void)
{
	int r;

	if (!enc.out_used || enc.error)
		return;
	r = enc.out->write(enc.out, enc.out_buf, enc.out_used);
	if (r && !enc.error)
		enc.error = r;
	enc.out_used = 0;
}

static inline void out_byte(u8 b)
{
	enc.packed++;
	if (enc.limit && enc.packed >= enc.limit && !enc.error)
		enc.error = PACK_GREW;
	if (enc.error)
		return;
	enc.out_buf[enc.out_used++] = b;
	if (enc.out_used == sizeof(enc.out_buf))
		out_flush();
}

void put_bits(u8 n, u16 v)
{
	if (!n)
		return;
	enc.bits |= (u32)(v & ((1u << n) - 1)) << (32 - n - enc.count);
	enc.count = (u8)(enc.count + n);
	while (enc.count >= 8) {
		out_byte((u8)(enc.bits >> 24));
		enc.bits <<= 8;
		enc.count = (u8)(enc.count - 8);
	}
}

/*
 * When the data ends on a byte's last bit right after a match whose
 * position took no bits (a block of one position code, distance 1 or 2),
 * jlha writes the file short by that match and reports success. A byte
 * more, which every decoder leaves unread, makes it write the match.
 */
void bits_flush(void)
{
	if (enc.count)
		put_bits((u8)(8 - enc.count), 0);
	else if (enc.bare_match)
		put_bits(8, 0);
	out_flush();
}
