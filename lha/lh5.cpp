/* -lh4- to -lh7-: blocks of static Huffman codes for literals, lengths and positions. */
#include "lh5.h"

enum { LENGTHS_SKIP_AFTER = 3 }; /* after the third code length, 2 bits of zeros to skip */

static Lh5Tables &t = tables.lh5;

static void clear_lengths(u8 *len, u16 n)
{
	while (n--)
		*len++ = 0;
}

/*
 * Reads the lengths of the code-length code, or of the position code. Each
 * takes 3 bits; 7 and up is 7 and a run of ones ended by a zero. After
 * skip_after lengths (the code-length code's third), 2 bits give a run of
 * zero lengths; 0 means no such run.
 */
static void read_small_lengths(u16 nsym, u8 nbit, u8 skip_after)
{
	u16 n = bits_get(nbit), i = 0;

	clear_lengths(t.small_len, NT);
	if (!n) {
		u16 symbol = bits_get(nbit);

		if (symbol >= nsym)
			decoder.error = LHA_CORRUPT;
		huffman_single(&t.small, symbol, P_BITS);
		return;
	}
	if (n > nsym) {
		decoder.error = LHA_CORRUPT;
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
				decoder.error = LHA_CORRUPT;
				return;
			}
			bits_drop((u8)(len - 3));
		} else {
			bits_drop(3);
		}
		t.small_len[i++] = len;
		if (i == skip_after)
			i = (u16)(i + bits_get(2));
	}
	if (huffman_build(&t.small, t.small_len, nsym, P_BITS))
		decoder.error = LHA_CORRUPT;
}

/* Reads the literal and length code's lengths, which come through the code-length code. */
static void read_c_lengths(void)
{
	u16 n = bits_get(CBIT), i = 0;

	clear_lengths(t.symbol_len, NC);
	if (!n) {
		/* Symbols past NC would be matches of 257 and 258 bytes, and lhasa takes them so. */
		huffman_single(&t.symbol, bits_get(CBIT), C_BITS);
		return;
	}
	if (n > NC) {
		decoder.error = LHA_CORRUPT;
		return;
	}
	while (i < n && !decoder.error) {
		u16 c = huffman_decode(&t.small), zeros;

		if (c > 2) {
			t.symbol_len[i++] = (u8)(c - 2);
			continue;
		}
		if (c == 0)
			zeros = 1;
		else if (c == 1)
			zeros = (u16)(bits_get(4) + 3);
		else
			zeros = (u16)(bits_get(CBIT) + 20);
		if (zeros > n - i) {
			decoder.error = LHA_CORRUPT;
			return;
		}
		i = (u16)(i + zeros);
	}
	if (!decoder.error && huffman_build(&t.symbol, t.symbol_len, NC, C_BITS))
		decoder.error = LHA_CORRUPT;
}

void lh5_decode_one(void)
{
	u16 c = huffman_decode(&t.symbol);

	if (c < 256) {
		put_literal((u8)c);
	} else {
		u16 position = huffman_decode(&t.small);

		/* Position code p > 1 stands for p - 1 further bits under a leading one. */
		if (position > 1)
			position = (u16)((1u << (position - 1)) | bits_get((u8)(position - 1)));
		if (!decoder.error)
			put_match(position, (u16)(c - 256 + MIN_MATCH));
	}
}

/*
 * Refills to at least 17 bits before each code, each position and its
 * further bits, none of which takes more than 16. One move takes two bytes
 * when 16 bits or fewer are left.
 */
static inline void fill(Bits &b, FarBlock buffer)
{
	if (b.count <= 16) {
		u16 two = far_get_word(buffer, b.pos);

		b.bits |= (BitBuffer)(u16)(two << 8 | two >> 8) << (BIT_BUFFER_BITS - 16 - b.count);
		b.pos = (u16)(b.pos + 2);
		b.count = (u8)(b.count + 16);
	}
}

/*
 * Decodes the n codes of a block, or as many as the file has bytes for:
 * this is the loop that the DOS programs run. Between hand-ons it checks
 * one count, how far pos has gone past handed_on. The host's fast build
 * compiles it too, so that it keeps building there, but calls its own.
 */
[[maybe_unused]] static void decode_codes(u16 n)
{
	FarBlock w = decoder.window, buffer = decoder.in->buffer;
	u16 pos = decoder.window_pos, handed_on = decoder.handed_on, room = decoder.hand_on_after;
	u16 stop = decoder.data_stop;
	u32 done = decoder.original - decoder.left; /* at handed_on */
	Bits b = {decoder.bits, decoder.in->pos, decoder.bit_count};

	for (; n; n--) {
		u16 e, position, len;

		if ((u16)(stop - b.pos) < MOST_BYTES_PER_CODE) {
			general_step(b, pos, stop);
			goto handed;
		}
		fill(b, buffer);
		e = next_entry(b, &t.symbol, t.symbol_lookup, C_BITS);
		if (e == ENTRY_BAD)
			break;
		e >>= ENTRY_SYMBOL_SHIFT;
		if (e < 256) {
			far_put(w, pos++, (u8)e);
		} else {
			fill(b, buffer);
			position = next_entry(b, &t.small, t.small_lookup, P_BITS);
			if (position == ENTRY_BAD)
				break;
			position >>= ENTRY_SYMBOL_SHIFT;
			if (position > 1) {
				u8 extra = (u8)(position - 1);

				fill(b, buffer);
				position = (u16)(1u << extra | b.bits >> (BIT_BUFFER_BITS - extra));
				take(b, extra);
			}
			len = (u16)(e - 256 + MIN_MATCH);
			if (position >= done + (u16)(pos - handed_on)) {
				history_match(b, pos, position, len);
				goto handed;
			}
			far_copy(w, pos, (u16)(pos - position - 1), len);
			pos = (u16)(pos + len);
		}
		if ((u16)(pos - handed_on) < room)
			continue;
		leave_loop(b, pos);
		hand_on();
handed:
		if (!goes_on(handed_on, room, done))
			break;
	}
	end_codes(n);
	leave_loop(b, pos);
}

void decode_lh5(u8 np, u8 pbit)
{
	t.symbol.lookup = t.symbol_lookup;
	t.symbol.sorted = t.symbol_sorted;
	t.small.lookup = t.small_lookup;
	t.small.sorted = t.small_sorted;
	while (decoder.left && !decoder.error) {
		/* A block of no codes holds only its tables: the next block follows. */
		u16 codes = bits_get(16);

		read_small_lengths(NT, TBIT, LENGTHS_SKIP_AFTER);
		if (!decoder.error)
			read_c_lengths();
		if (!decoder.error)
			read_small_lengths(np, pbit, 0);
		/* This is the seam: the host decodes a block's codes through its fast paths. */
		if (!decoder.error && codes) {
#if LZH_FAST_PATHS
			lh5_make_fast_lookup();
			lh5_fast_codes(codes);
#else
			decode_codes(codes);
#endif
		}
	}
}
