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

void bits_flush(void)
{
	if (enc.count)
		put_bits((u8)(8 - enc.count), 0);
	out_flush();
}
