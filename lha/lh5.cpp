/* -lh4- to -lh7-: blocks of static Huffman codes for literals, lengths and positions. */
#include "decoder.h"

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
		huffman_single(&t.p, symbol, P_BITS);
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
		huffman_single(&t.c, bits_get(CBIT), C_BITS);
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

/* One code through dec's own state, wherever the data is: at the buffer's end, past the data's. */
static void decode_one(void)
{
	u16 c = huffman_decode(&t.c);

	if (c < 256) {
		put_literal((u8)c);
	} else {
		u16 p = huffman_decode(&t.p);

		/* Position code p > 1 stands for p - 1 further bits under a leading one. */
		if (p > 1)
			p = (u16)((1u << (p - 1)) | bits_get((u8)(p - 1)));
		if (!dec.error)
			put_match(p, (u16)(c - 256 + THRESHOLD));
	}
}

/*
 * The inner loop's own copy of the bit input, in locals that stay in
 * registers (dec's fields would be read again after every byte written to
 * the window), taken only while the buffer holds the most that one code
 * and its position can take: 47 bits, 8 bytes as the refills go.
 */
enum { MOST_BYTES_PER_CODE = 8 };

struct Bits {
	u32 bits;
	u16 pos;
	u8 count;
};

static inline void fill(Bits &b, FarBlock buffer)
{
	/* Two bytes at a time where they fit: half the steps of one at a time. */
	if (b.count <= 16) {
		u16 two = (u16)(far_get(buffer, b.pos) << 8 | far_get(buffer, (u16)(b.pos + 1)));

		b.bits |= (u32)two << (16 - b.count);
		b.pos = (u16)(b.pos + 2);
		b.count = (u8)(b.count + 16);
	}
	if (b.count <= 24) {
		b.bits |= (u32)far_get(buffer, b.pos++) << (24 - b.count);
		b.count = (u8)(b.count + 8);
	}
}

/* The entry of the next code, its bits taken; ENTRY_BAD for a code that the code leaves unused. */
static inline u16 next_entry(Bits &b, const Huffman *h, const u16 *lookup, u8 bits)
{
	u16 e = huffman_entry(lookup, bits, b.bits);

	if (e >= ENTRY_LONG) {
		e = huffman_long(h, (u16)(b.bits >> 16));
		if (e == ENTRY_BAD)
			return e;
	}
	b.bits <<= e & ENTRY_LENGTH;
	b.count = (u8)(b.count - (e & ENTRY_LENGTH));
	return e;
}

/*
 * The n codes of a block, or as many as the file has bytes for. Between
 * flushes the loop checks one count: how far pos has gone past flushed.
 */
static void decode_codes(u16 n)
{
	FarBlock w = dec.window, buffer = dec.in->buffer;
	u16 pos = dec.pos, flushed = dec.flushed, room = dec.room;
	u16 stop = dec.stop;
	u32 done = dec.original - dec.left;	/* at flushed */
	Bits b = { dec.bits, dec.in->pos, dec.count };

	for (; n; n--) {
		u16 e, p, len;

		if ((u16)(stop - b.pos) < MOST_BYTES_PER_CODE) {
			dec.pos = pos;
			dec.bits = b.bits;
			dec.count = b.count;
			dec.in->pos = b.pos;
			decode_one();
			b.bits = dec.bits;
			b.count = dec.count;
			b.pos = dec.in->pos;
			stop = dec.stop;
			pos = dec.pos;
			goto flushed;
		}
		fill(b, buffer);
		e = next_entry(b, &t.c, t.c_lookup, C_BITS);
		if (e == ENTRY_BAD)
			break;
		e >>= ENTRY_SYMBOL_SHIFT;
		if (e < 256) {
			far_put(w, pos++, (u8)e);
		} else {
			fill(b, buffer);
			p = next_entry(b, &t.p, t.p_lookup, P_BITS);
			if (p == ENTRY_BAD)
				break;
			p >>= ENTRY_SYMBOL_SHIFT;
			if (p > 1) {
				u8 extra = (u8)(p - 1);

				fill(b, buffer);
				p = (u16)(1u << extra | b.bits >> (32 - extra));
				b.bits <<= extra;
				b.count = (u8)(b.count - extra);
			}
			len = (u16)(e - 256 + THRESHOLD);
			if (p >= done + (u16)(pos - flushed)) {
				/* Before the first byte: the general copy knows the history. */
				dec.pos = pos;
				dec.bits = b.bits;
				dec.count = b.count;
				put_match(p, len);
				pos = dec.pos;
				goto flushed;
			}
			p = (u16)(pos - p - 1);
			do
				far_put(w, pos++, far_get(w, p++));
			while (--len);
		}
		if ((u16)(pos - flushed) < room)
			continue;
		dec.pos = pos;
		dec.bits = b.bits;
		dec.count = b.count;
		flush();
flushed:
		/* The general steps may have flushed; after the file's last byte, or an error, no more. */
		if (!dec.left || dec.error)
			break;
		flushed = dec.flushed;
		room = dec.room;
		done = dec.original - dec.left;
	}
	if (n && dec.left && !dec.error)
		dec.error = LHA_CORRUPT;	/* a code that the block's code leaves unused */
	dec.pos = pos;
	dec.bits = b.bits;
	dec.count = b.count;
	dec.in->pos = b.pos;
}

void decode_lh5(u8 np, u8 pbit)
{
	t.c.lookup = t.c_lookup;
	t.c.sorted = t.c_sorted;
	t.p.lookup = t.p_lookup;
	t.p.sorted = t.p_sorted;
	while (dec.left && !dec.error) {
		/* A block of no codes holds only its tables: the next block follows. */
		u16 codes = bits_get(16);

		read_small_lengths(NT, TBIT, LENGTHS_SKIP_AFTER);
		if (!dec.error)
			read_c_lengths();
		if (!dec.error)
			read_small_lengths(np, pbit, 0);
		if (!dec.error && codes)
			decode_codes(codes);
	}
}
