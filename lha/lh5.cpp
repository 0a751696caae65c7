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
 * when 16 bits or fewer are left. It is inlined even where GCC optimises
 * for size, so that the loop's bits stay in registers.
 */
__attribute__((always_inline)) static inline void fill(Bits &b, FarBlock buffer)
{
	if (b.count <= 16) {
		u16 two = far_get_word(buffer, b.pos);

		b.bits |= (BitBuffer)(u16)(two << 8 | two >> 8)
			  << (u8)(BIT_BUFFER_BITS - 16 - b.count);
		b.pos = (u16)(b.pos + 2);
		b.count = (u8)(b.count + 16);
	}
}

/*
 * Decodes the n codes of a block, or as many as the file has bytes for:
 * this is the loop that the DOS programs run. It goes in runs of codes
 * that need no check of the input's end nor of the hand-on, each at most
 * one code for every MOST_BYTES_PER_CODE bytes that the buffer holds and
 * for every byte before the hand-on; a match that would bring the hand-on
 * within the run's codes still left ends the run. Between runs, near the
 * input's end or the hand-on, the general steps take one code. The host's
 * fast build compiles it too, so that it keeps building there, but calls
 * its own.
 */
[[maybe_unused]] static void decode_codes(u16 n)
{
	FarBlock w = decoder.window, buffer = decoder.in->buffer;
	const u16 *symbols = t.symbol_lookup, *smalls = t.small_lookup;

	while (n) {
		u16 pos = decoder.window_pos, handed_on = decoder.handed_on;
		u16 room = decoder.hand_on_after, used = (u16)(pos - handed_on);
		u16 k = (u16)((u16)(decoder.data_stop - decoder.in->pos) / MOST_BYTES_PER_CODE);
		/*
		 * Until the window has had 64 KB, pos counts the file's bytes, and a
		 * position from pos on reaches back before the first: then the
		 * general copy takes the match, which knows the method's history.
		 * Later old makes the test pass for the farthest position alone,
		 * which the general copy takes as well.
		 */
		u16 old = (decoder.original - decoder.left + used) >> 16 ? 0xffff : 0;
		Bits b = {decoder.bits, decoder.in->pos, decoder.bit_count};

		if (k > n)
			k = n;
		if (k > (u16)(room - used))
			k = (u16)(room - used);
		if (!k) {
			lh5_decode_one();
			n--;
			if (!decoder.left || decoder.error)
				return;
			continue;
		}
		n = (u16)(n - k);
		do {
			u16 e, position, len;

			fill(b, buffer);
			e = next_entry(b, &t.symbol, symbols, C_BITS);
			if (e == ENTRY_BAD) {
				decoder.error = LHA_CORRUPT;
				break;
			}
			e >>= ENTRY_SYMBOL_SHIFT;
			if (e < 256) {
				far_put(w, pos++, (u8)e);
				continue;
			}
			fill(b, buffer);
			position = next_entry(b, &t.small, smalls, P_BITS);
			if (position == ENTRY_BAD) {
				decoder.error = LHA_CORRUPT;
				break;
			}
			position >>= ENTRY_SYMBOL_SHIFT;
			/* Position code p > 1 stands for p - 1 further bits under a leading one. */
			if (position > 1) {
				u8 extra = (u8)(position - 1);

				fill(b, buffer);
				position = (u16)(1u << extra | b.bits >> (BIT_BUFFER_BITS - extra));
				take(b, extra);
			}
			len = (u16)(e - 256 + MIN_MATCH);
			if (position >= (u16)(pos | old)) {
				leave_loop(b, pos);
				put_match(position, len);
				n = (u16)(n + k - 1);
				goto next_run;
			}
			far_copy(w, pos, (u16)(pos - position - 1), len);
			pos = (u16)(pos + len);
			/* The codes left, each a byte at least, must not reach the hand-on either. */
			if ((u16)(pos - handed_on + k) > room) {
				n = (u16)(n + k - 1);
				break;
			}
		} while (--k);
		leave_loop(b, pos);
		if ((u16)(pos - handed_on) >= room)
			hand_on();
next_run:
		if (!decoder.left || decoder.error)
			return;
	}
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
