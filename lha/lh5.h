/* What the -lh4- to -lh7- decoder's loops share: the bit input in registers, the general steps. */
#ifndef LHA_LH5_H
#define LHA_LH5_H

#include "decoder.h"

/*
 * A block's codes go through one of two loops: the portable loop of
 * lh5.cpp, which the DOS programs run, or the host's table-driven loop of
 * lh5_fast.cpp. Both decode the codes that the buffer holds whole, and
 * hand the rest to the general steps.
 */

/* Decodes one code through the decoder's own state, wherever the data is, even past its end. */
void lh5_decode_one(void);

#if LZH_FAST_PATHS
/* The host makes its lookup of two codes at once for each block, then runs its own loop. */
void lh5_make_fast_lookup(void);
void lh5_fast_codes(u16 n);
#endif

/*
 * The inner loops keep their own copy of the bit input, in locals that
 * stay in registers: the compiler would read decoder's fields again after
 * every byte written to the window. They take it only while the buffer
 * holds the most that one code and its position can take: 48 bits, which
 * the refills take in at most 8 bytes.
 */
enum { MOST_BYTES_PER_CODE = 8 };

struct Bits {
	BitBuffer bits;
	u16 pos;
	u8 count;
};

/* Takes n bits off the top. */
static inline void take(Bits &b, u8 n)
{
	b.bits <<= n;
	b.count = (u8)(b.count - n);
}

/*
 * Takes the next code and gives its entry, or ENTRY_BAD for a code that the
 * code leaves unused. It is inlined even where GCC optimises for size, so
 * that the loop's bits stay in registers.
 */
__attribute__((always_inline)) static inline u16 next_entry(Bits &b, const Huffman *h,
							    const u16 *lookup, u8 bits)
{
	u16 e = huffman_entry(lookup, bits, b.bits);

	if (e >= ENTRY_LONG) {
		e = huffman_long(h, (u16)(b.bits >> (BIT_BUFFER_BITS - 16)));
		if (e == ENTRY_BAD)
			return e;
	}
	take(b, (u8)(e & ENTRY_LENGTH));
	return e;
}

/* Gives the bit input and the window back to decoder for the general steps. */
static inline void leave_loop(const Bits &b, u16 pos)
{
	decoder.window_pos = pos;
	decoder.bits = b.bits;
	decoder.bit_count = b.count;
	decoder.in->pos = b.pos;
}

/* Near the input's end the general steps take the next code; the loop goes on from theirs. */
static inline void general_step(Bits &b, u16 &pos, u16 &stop)
{
	leave_loop(b, pos);
	lh5_decode_one();
	b.bits = decoder.bits;
	b.count = decoder.bit_count;
	b.pos = decoder.in->pos;
	stop = decoder.data_stop;
	pos = decoder.window_pos;
}

/*
 * A match that reaches back before the file's first byte goes through the
 * general copy, which knows the method's history there.
 */
static inline void history_match(const Bits &b, u16 &pos, u16 position, u16 len)
{
	leave_loop(b, pos);
	put_match(position, len);
	pos = decoder.window_pos;
}

/*
 * After a hand-on or the general steps, which may have handed on too: 0
 * once the file is complete or an error stops it, else 1 with the loop's
 * counts of what is handed on made again.
 */
static inline int goes_on(u16 &handed_on, u16 &room, u32 &done)
{
	if (!decoder.left || decoder.error)
		return 0;
	handed_on = decoder.handed_on;
	room = decoder.hand_on_after;
	done = decoder.original - decoder.left;
	return 1;
}

/* A loop that stops with codes left before the file is complete met a code left unused. */
static inline void end_codes(u16 n)
{
	if (n && decoder.left && !decoder.error)
		decoder.error = LHA_CORRUPT;
}

#endif
