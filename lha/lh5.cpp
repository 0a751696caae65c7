/* -lh4- to -lh7-: blocks of static Huffman codes for literals, lengths and positions. */
#include "decoder.h"

Tables tables;

enum { THRESHOLD = 3 };	/* symbol 256 is the shortest match */
enum { TBIT = 5, CBIT = 9 };
enum { LENGTHS_SKIP_AFTER = 3 };	/* after the third code length, 2 bits of zeros to skip */

static Lh5Tables &t = tables.lh5;

static void clear_lengths(u8 *len, u16 n)
{
	while (n--)
		*len++ = 0;
}

/*
 * The lengths of the code-length code, or of the position code: each in 3
 * bits, 7 and up as 7 and a run of ones ended by a zero. skip_after counts
 * the lengths after which 2 bits give a run of zeros (the code-length code
 * has one after its third), 0 for none.
 */
static void read_small_lengths(u16 nsym, u8 nbit, u8 skip_after)
{
	u16 n = bits_get(nbit), i = 0;

	clear_lengths(t.p_len, NT);
	if (!n) {
		u16 symbol = bits_get(nbit);

		if (symbol >= nsym)
			dec.error = LHA_CORRUPT;
		huffman_single(&t.p, symbol);
		return;
	}
	if (n > nsym) {
		dec.error = LHA_CORRUPT;
		return;
	}
	while (i < n) {
		u16 v = bits_peek(16);
		u8 len = (u8)(v >> 13);

		if (len == 7) {
			u16 mask = 1u << 12;

			while (v & mask) {
				len++;
				mask >>= 1;
			}
			if (len > MAX_CODE_BITS) {
				dec.error = LHA_CORRUPT;
				return;
			}
			bits_drop((u8)(len - 3));
		} else {
			bits_drop(3);
		}
		t.p_len[i++] = len;
		if (i == skip_after)
			i = (u16)(i + bits_get(2));
	}
	if (huffman_build(&t.p, t.p_len, nsym, P_BITS))
		dec.error = LHA_CORRUPT;
}

/* The literal and length code's lengths, through the code-length code. */
static void read_c_lengths(void)
{
	u16 n = bits_get(CBIT), i = 0;

	clear_lengths(t.c_len, NC);
	if (!n) {
		/* Symbols past NC would be matches of 257 and 258 bytes: lhasa takes them so. */
		huffman_single(&t.c, bits_get(CBIT));
		return;
	}
	if (n > NC) {
		dec.error = LHA_CORRUPT;
		return;
	}
	while (i < n && !dec.error) {
		u16 c = huffman_decode(&t.p), zeros;

		if (c > 2) {
			t.c_len[i++] = (u8)(c - 2);
			continue;
		}
		if (c == 0)
			zeros = 1;
		else if (c == 1)
			zeros = (u16)(bits_get(4) + 3);
		else
			zeros = (u16)(bits_get(CBIT) + 20);
		if (zeros > n - i) {
			dec.error = LHA_CORRUPT;
			return;
		}
		i = (u16)(i + zeros);
	}
	if (!dec.error && huffman_build(&t.c, t.c_len, NC, C_BITS))
		dec.error = LHA_CORRUPT;
}

void decode_lh5(u8 np, u8 pbit)
{
	u16 block_left = 0;

	t.c.lookup = t.c_lookup;
	t.c.sorted = t.c_sorted;
	t.p.lookup = t.p_lookup;
	t.p.sorted = t.p_sorted;
	while (dec.left && !dec.error) {
		u16 c;

		if (!block_left) {
			/* A block of no codes holds only its tables: the next block follows. */
			block_left = bits_get(16);
			read_small_lengths(NT, TBIT, LENGTHS_SKIP_AFTER);
			if (!dec.error)
				read_c_lengths();
			if (!dec.error)
				read_small_lengths(np, pbit, 0);
			continue;
		}
		block_left--;
		c = huffman_decode(&t.c);
		if (c < 256) {
			put_literal((u8)c);
		} else {
			u16 p = huffman_decode(&t.p);

			/* Position code p > 1 stands for p - 1 further bits under a leading one. */
			if (p > 1)
				p = (u16)((1u << (p - 1)) | bits_get((u8)(p - 1)));
			put_match(p, (u16)(c - 256 + THRESHOLD));
		}
	}
}
