/* The input window: the file read into a ring as the coder needs it, its CRC, its hash chains. */
#include "encode.h"

Encoder enc;

void window_start(void)
{
	enc.at_end = 0;
	enc.crc = 0;
	/*
	 * Heads from an earlier file would only cost a look (matches are checked
	 * byte by byte), but a file packs the same whatever came before it. A
	 * short file's heads are found again from its bytes, still in the ring;
	 * otherwise (or in memory not yet used) the two planes, which lie one
	 * after the other, are cleared sixteen bytes a round.
	 */
	if (enc.work->zeroed) {
		/* A short job does not pay for clearing what is clear. */
	} else if (enc.work->heads_known) {
		u32 p;

		for (p = 0; p < enc.work->last_hashed; p++)
			far16_put(enc.head, head_of(hash_at(p)), 0);
	} else {
		u16 i = 0, end = (u16)(2u * (enc.head_mask + 1u));

		do {
			for (u8 k = 0; k < 16; k++)
				far_put(enc.head.lo, i++, 0);
		} while (i != end);
	}
	enc.work->heads_known = 0;
	enc.pos = enc.filled = enc.hashed = 0;
}

void window_end(void)
{
	/* Its bytes are all still in the ring: none has been read over. */
	enc.work->heads_known = enc.filled <= enc.ring_mask + 1u;
	enc.work->zeroed = 0;
	enc.work->last_hashed = enc.hashed;
}

void window_fill(void)
{
	while (!enc.at_end && enc.filled - enc.pos < LOOKAHEAD + MIN_MATCH) {
		u16 at = (u16)enc.filled & enc.ring_mask;
		u16 want = (u16)(READ_SIZE - (at & (READ_SIZE - 1)));
		u16 got = enc.in->read(enc.in, enc.window, at, want);

		if (got > want)
			got = want;
		enc.crc = crc16_far(enc.crc, enc.window, at, got);
		enc.filled += got;
		if (got < want)
			enc.at_end = 1;
	}
}

void hash_insert(u32 p)
{
	u16 h = head_of(hash_at(p));

	far16_put(enc.links, link_of((u16)p), far16_get(enc.head, h));
	far16_put(enc.head, h, (u16)p);
	enc.hashed = p + 1;
}

void hash_insert_upto(u32 end)
{
	u32 p = enc.hashed;

	if (end + 2 > enc.filled)
		end = enc.filled >= 2 ? enc.filled - 2 : 0;
	for (; p < end; p++)
		hash_insert(p);
	if (enc.hashed < p)
		enc.hashed = p;
}
