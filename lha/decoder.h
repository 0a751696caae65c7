/* What the methods' decoders share while an entry is decoded: data input, bits, the window. */
#ifndef LHA_DECODER_H
#define LHA_DECODER_H

#include "lha.h"

/*
 * Output is handed on once this much has gathered: well short of the
 * window's 64 KB, so that a match (at most 258 bytes) never laps bytes the
 * writer has not had. Near the end of the file it is handed on as soon as
 * the file is complete; what a last match decodes past the end stays in the
 * window, so that no decoding step needs to check for the file's size.
 */
enum { HAND_ON_AT = 0x8000 };

/* Decoding gives up as cut short once it has fed in this many zero bytes past the data. */
enum { PADDING_LIMIT = 4 };

/*
 * The bits of input not yet taken, the first at the top. The host's fast
 * paths keep 64, so that one refill of whole bytes serves a code, its
 * position and the position's further bits. The portable code keeps 32,
 * which a 16-bit machine already shifts in two registers.
 */
#if LZH_FAST_PATHS
typedef unsigned long long BitBuffer;
#else
typedef u32 BitBuffer;
#endif
enum { BIT_BUFFER_BITS = sizeof(BitBuffer) * 8 };

/*
 * The state of the entry being decoded, from lha_decode's start to its
 * return. The core keeps it, and the methods' tables, in one static place
 * (see lha.h: one entry of one archive is decoded at a time), where the DOS
 * build reaches each field without a pointer.
 */
struct EntryDecoder {
	LhaInput *in;
	LhaWriter *out;
	FarBlock window;
	u16 window_pos;		   /* where the next byte goes in the window */
	u16 handed_on;		   /* the first byte of the window the writer has not had */
	u16 hand_on_after;	   /* hand on once window_pos is this far past handed_on */
	u32 left;		   /* original bytes the writer has still to have */
	u32 original;		   /* the entry's size */
	u8 (*history)(u16 offset); /* what the window holds before the first byte */
	u16 data_stop;		   /* the entry's data in the input buffer ends here */
	u16 taken_from;		   /* the input buffer's pos when data_stop was set */
	BitBuffer bits;		   /* the next bits of input, the first at the top */
	u8 bit_count;		   /* how many of them are there */
	u8 padding;		   /* zero bytes fed in beyond the entry's data */
	int error;		   /* LHA_CORRUPT or the writer's code: decoding stops */
};

extern EntryDecoder decoder;

/*
 * The small steps below are inline rather than static inline: the host
 * build inlines them into the loops, and the DOS build (optimised for
 * size) keeps one copy of each, which the linker folds together.
 */

u8 data_refill(void);

/* Gives the entry's next byte of data; past its end it gives zeros and counts them in padding. */
inline u8 data_byte(void)
{
	LhaInput *in = decoder.in;

	if (in->pos == decoder.data_stop)
		return data_refill();
	return far_get(in->buffer, in->pos++);
}

/* Makes sure that the bit buffer holds at least n bits (n <= 25). */
inline void bits_need(u8 n)
{
	while (decoder.bit_count < n) {
		decoder.bits |= (BitBuffer)data_byte() << (BIT_BUFFER_BITS - 8 - decoder.bit_count);
		decoder.bit_count = (u8)(decoder.bit_count + 8);
	}
}

/* Gives the next n bits (1 <= n <= 25) without taking them. */
inline u16 bits_peek(u8 n)
{
	bits_need(n);
	return (u16)(decoder.bits >> (BIT_BUFFER_BITS - n));
}

inline void bits_drop(u8 n)
{
	decoder.bits <<= n;
	decoder.bit_count = (u8)(decoder.bit_count - n);
}

/* Takes the next n bits (1 <= n <= 16). */
inline u16 bits_get(u8 n)
{
	u16 v = bits_peek(n);

	bits_drop(n);
	return v;
}

/* Hands the window's decoded bytes on to the writer, up to the file's end. */
void hand_on(void);

/* Puts one decoded byte into the window. */
inline void put_literal(u8 c)
{
	far_put(decoder.window, decoder.window_pos++, c);
	if ((u16)(decoder.window_pos - decoder.handed_on) >= decoder.hand_on_after)
		hand_on();
}

/* Copies len bytes from a distance back (1 to 65536, given as 0 to 65535 in dist_minus_1). */
void put_match(u16 dist_minus_1, u16 len);

/* Before the first byte the methods find spaces, except -lz5-, which has a history of its own. */
u8 history_spaces(u16 offset);

/*
 * A canonical Huffman code decodes codes up to bits long straight from a
 * lookup table of 1 << bits entries, and the rare longer ones by comparing
 * the next 16 bits with where each length's codes begin. An entry holds the
 * symbol over the code's length, so that the length is used without a shift.
 */
enum { ENTRY_SYMBOL_SHIFT = 5, ENTRY_LENGTH = 0x1f };
enum { ENTRY_LONG = 0xfffe, ENTRY_BAD = 0xffff };

struct Huffman {
	u16 *lookup; /* symbol << ENTRY_SYMBOL_SHIFT | length, ENTRY_LONG, ENTRY_BAD */
	u16 *sorted; /* the symbols of the longer codes, in the order of their codes */
	u32 first[MAX_CODE_BITS + 2]; /* each length's first code, left-aligned in 16 bits */
	u16 base[MAX_CODE_BITS + 1];  /* where each length's symbols begin in sorted */
	u8 bits;
};

/* Gives 0, or LHA_CORRUPT for lengths that claim more codes than there are. */
int huffman_build(Huffman *t, const u8 *lengths, u16 count, u8 bits);
/* Makes every code decode to symbol, taking no bits. */
void huffman_single(Huffman *t, u16 symbol, u8 bits);
/* Finds the entry of a code longer than the lookup's from the next 16 bits, or ENTRY_BAD. */
u16 huffman_long(const Huffman *t, u16 next);

/* Gives the lookup's entry for the code at the top of next. */
inline u16 huffman_entry(const u16 *lookup, u8 bits, BitBuffer next)
{
	return lookup[next >> (BIT_BUFFER_BITS - bits)];
}

/* Decodes the next symbol. An unused code of an incomplete code sets decoder.error. */
inline u16 huffman_decode(const Huffman *t)
{
	u16 e;

	bits_need(MAX_CODE_BITS);
	e = huffman_entry(t->lookup, t->bits, decoder.bits);
	if (e >= ENTRY_LONG)
		e = huffman_long(t, (u16)(decoder.bits >> (BIT_BUFFER_BITS - 16)));
	if (e == ENTRY_BAD) {
		decoder.error = LHA_CORRUPT;
		return 0;
	}
	bits_drop((u8)(e & ENTRY_LENGTH));
	return e >> ENTRY_SYMBOL_SHIFT;
}

/* These are the lookups' widths: -lh5-'s literal and length code's, and the small codes'. */
enum { C_BITS = 12, P_BITS = 8 };
#if LZH_FAST_PATHS
/* The host's lookup of two codes at once is short, so that each block makes it soon. */
enum { FAST_BITS = 10 };
#endif

struct Lh5Tables {
	u16 symbol_lookup[1 << C_BITS];
#if LZH_FAST_PATHS
	u32 fast_lookup[1 << FAST_BITS]; /* one lookup, two codes at once: see lh5_fast.cpp */
#endif
	u16 small_lookup[1 << P_BITS]; /* first the code lengths' code, then the positions' */
	u16 symbol_sorted[NC];
	u16 small_sorted[NT];
	u8 symbol_len[NC];
	u8 small_len[NT];
	Huffman symbol, small;
};

/* -lh1- keeps the adaptive code's tree of 314 leaves, and the positions' fixed code. */
enum { LH1_SYMBOLS = 256 + 60 - 2, LH1_NODES = 2 * LH1_SYMBOLS - 1, LH1_ROOT = LH1_NODES - 1 };

struct Lh1Tables {
	u16 freq[LH1_NODES + 1];
	u16 son[LH1_NODES]; /* a node's first child; LH1_NODES + symbol at a leaf */
	u16 parent[LH1_NODES + LH1_SYMBOLS]; /* leaves' parents from LH1_NODES on */
	u16 pos_lookup[1 << P_BITS];
	u16 pos_sorted[1];
	u8 pos_len[64];
	Huffman pos;
};

/* Only one method runs at a time: they share one near area. */
union Tables {
	Lh5Tables lh5;
	Lh1Tables lh1;
};

extern Tables tables;

/* Each method decodes until the writer has had the file (left is 0) or error is set. */
void decode_lh1(void);
void decode_lh5(u8 np, u8 pbit);
void decode_lzs(void);
void decode_lz5(void);

#endif
