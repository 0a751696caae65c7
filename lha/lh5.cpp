/* -lh4- to -lh7-: blocks of static Huffman codes for literals, lengths and positions. */
#include "decoder.h"

enum { LENGTHS_SKIP_AFTER = 3 }; /* after the third code length, 2 bits of zeros to skip */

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

/* The literal and length code's lengths, through the code-length code. */
static void read_c_lengths(void)
{
	u16 n = bits_get(CBIT), i = 0;

	clear_lengths(t.symbol_len, NC);
	if (!n) {
		/* Symbols past NC would be matches of 257 and 258 bytes: lhasa takes them so. */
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

/* One code through the decoder's own state, wherever the data is: at the buffer's end, past it. */
static void decode_one(void)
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
 * The inner loop's own copy of the bit input, in locals that stay in
 * registers (decoder's fields would be read again after every byte written
 * to the window), taken only while the buffer holds the most that one code
 * and its position can take: 48 bits, at most 8 bytes as the refills go.
 */
enum { MOST_BYTES_PER_CODE = 8 };

struct Bits {
	BitBuffer bits;
	u16 pos;
	u8 count;
};

/* n bits taken off the top. */
static inline void take(Bits &b, u8 n)
{
	b.bits <<= n;
	b.count = (u8)(b.count - n);
}

#if PLATFORM_DOS
/*
 * At least 17 bits, before each code, each position and its further bits,
 * none of which takes more than 16: two bytes in one move when 16 or fewer
 * are left.
 */
static inline void fill(Bits &b, FarBlock buffer)
{
	if (b.count <= 16) {
		u16 two = far_get_word(buffer, b.pos);

		b.bits |= (u32)(u16)(two << 8 | two >> 8) << (16 - b.count);
		b.pos = (u16)(b.pos + 2);
		b.count = (u8)(b.count + 16);
	}
}
#else
/*
 * At least 56 bits, once before each code: the next 8 bytes in one load,
 * the whole ones among them counted in. The bits below count then hold the
 * top of the byte at pos, which the next refill puts in the same place again.
 */
static inline void fill(Bits &b, FarBlock buffer)
{
	BitBuffer next;

	__builtin_memcpy(&next, buffer + b.pos, sizeof(next));
	b.bits |= __builtin_bswap64(next) >> b.count;
	b.pos = (u16)(b.pos + ((63 - b.count) >> 3));
	b.count |= 56;
}

/* Leaves the bit buffer as the general steps keep it: nothing below count. */
static inline BitBuffer bits_taken(const Bits &b)
{
	return b.bits & ~(~(BitBuffer)0 >> b.count);
}

/*
 * The literal and length code's lookup again, one 32-bit entry for each
 * FAST_BITS bits, saying what they begin with where that is whole within
 * them: one literal, or two (text is mostly literals of short codes), or a
 * match whose length code and position code both fit, its further position
 * bits counted in what the entry takes; else a match's length alone. 0 for
 * a longer code or none: the 16-bit lookup then decides.
 */
enum {
	FAST_TAKEN = 0x1f, /* the bits the entry takes */
	FAST_KIND_SHIFT = 5,
	FAST_KIND = 7u << FAST_KIND_SHIFT,
	FAST_ONE = 1u << FAST_KIND_SHIFT,
	FAST_TWO = 2u << FAST_KIND_SHIFT,
	FAST_MATCH = 3u << FAST_KIND_SHIFT,
	FAST_LENGTH = 4u << FAST_KIND_SHIFT,
	/* literals: the first, the second, the first one's code length */
	FAST_FIRST_SHIFT = 8,
	FAST_SECOND_SHIFT = 16,
	FAST_FIRST_TAKEN_SHIFT = 24,
	/*
	 * matches: the length; the position's width, its further bits and the
	 * leading one above them (0 for position 0); both codes' length
	 */
	FAST_LEN_SHIFT = 8,
	FAST_LEN = 0x1ff,
	FAST_WIDTH_SHIFT = 17,
	FAST_WIDTH = 0x1f,
	FAST_CODES_SHIFT = 23,
	FAST_CODES = 0xf,
};

/*
 * The entries come in runs, one for each first code: 1 << (FAST_BITS - len)
 * of them, the bits after the code counting up from 0. Each run is of one
 * kind, its entries told apart by the code that follows: made without a
 * decision per entry.
 */
static void literal_run(u32 *fast, u16 literal, u8 len)
{
	const u16 *lookup = t.symbol_lookup;
	u16 j, n = (u16)(1u << (FAST_BITS - len));
	u32 one = (u32)literal << FAST_FIRST_SHIFT | (u32)len << FAST_FIRST_TAKEN_SHIFT;

	for (j = 0; j < n; j++) {
		u16 next = lookup[(u16)(j << len) << (C_BITS - FAST_BITS)];
		u8 both = (u8)(len + (next & ENTRY_LENGTH));

		fast[j] = next < 256u << ENTRY_SYMBOL_SHIFT && both <= FAST_BITS
				  ? one | FAST_TWO |
					    (u32)(next >> ENTRY_SYMBOL_SHIFT) << FAST_SECOND_SHIFT |
					    both
				  : one | FAST_ONE | len;
	}
}

/*
 * What a position code adds to a match's entry, by the position lookup's
 * index: a code too long for any run counted as longer than FAST_BITS.
 */
static u32 position_part(u16 entry)
{
	u16 position = entry >> ENTRY_SYMBOL_SHIFT;
	u8 len = (u8)(entry & ENTRY_LENGTH), extra = (u8)(position > 1 ? position - 1 : 0);

	if (entry >= ENTRY_LONG)
		return (u32)FAST_CODES << FAST_CODES_SHIFT;
	return (u32)(extra + (position != 0)) << FAST_WIDTH_SHIFT | (u32)len << FAST_CODES_SHIFT |
	       (u32)(len + extra);
}

static void match_run(u32 *fast, const u32 *parts, u16 length, u8 len)
{
	u16 j, n = (u16)(1u << (FAST_BITS - len));
	u32 alone = FAST_LENGTH | (u32)length << FAST_LEN_SHIFT | len;
	u32 both = FAST_MATCH | (u32)length << FAST_LEN_SHIFT | (u32)len << FAST_CODES_SHIFT | len;

	for (j = 0; j < n; j++) {
		u32 part = parts[(u16)(j << len) >> (FAST_BITS - P_BITS)];

		fast[j] = (part >> FAST_CODES_SHIFT & FAST_CODES) + len <= FAST_BITS ? both + part
										     : alone;
	}
}

static void make_fast_lookup(void)
{
	u32 parts[1 << P_BITS];
	u16 i;

	for (i = 0; i < 1u << P_BITS; i++)
		parts[i] = position_part(t.small_lookup[i]);
	i = 0;
	while (i < 1u << FAST_BITS) {
		u16 first = t.symbol_lookup[i << (C_BITS - FAST_BITS)];
		u16 symbol = first >> ENTRY_SYMBOL_SHIFT;
		u8 len = (u8)(first & ENTRY_LENGTH);

		if (first >= ENTRY_LONG || len > FAST_BITS) {
			t.fast_lookup[i++] = 0;
			continue;
		}
		if (symbol < 256)
			literal_run(t.fast_lookup + i, symbol, len);
		else
			match_run(t.fast_lookup + i, parts, (u16)(symbol - 256 + MIN_MATCH), len);
		i = (u16)(i + (1u << (FAST_BITS - len)));
	}
}

/*
 * A match of at most 16 bytes from at least 16 back, neither range
 * reaching the window's end: one 16-byte move, the bytes past the match
 * put back as they were, since an -lh7- match may still reach back to them.
 */
typedef signed char Bytes16 __attribute__((vector_size(16)));

enum { SHORT_MATCH = 16 };

/* From 16 - len on, the mask of a match's len bytes. */
static const u8 match_masks[2 * SHORT_MATCH] = {
	0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
	0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
};

static inline void copy_short(FarBlock w, u16 to, u16 from, u16 len)
{
	Bytes16 src, dst, ours;

	__builtin_memcpy(&ours, match_masks + SHORT_MATCH - len, sizeof(ours));
	__builtin_memcpy(&src, w + from, sizeof(src));
	__builtin_memcpy(&dst, w + to, sizeof(dst));
	dst = (src & ours) | (dst & ~ours);
	__builtin_memcpy(w + to, &dst, sizeof(dst));
}
#endif

/* The entry of the next code, its bits taken; ENTRY_BAD for a code that the code leaves unused. */
static inline u16 next_entry(Bits &b, const Huffman *h, const u16 *lookup, u8 bits)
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

/* The bit input and the window back in decoder, for the general steps. */
static inline void leave_loop(const Bits &b, u16 pos)
{
	decoder.window_pos = pos;
#if PLATFORM_DOS
	decoder.bits = b.bits;
#else
	decoder.bits = bits_taken(b);
#endif
	decoder.bit_count = b.count;
	decoder.in->pos = b.pos;
}

/* Near the input's end the general steps take the next code; the loop goes on from theirs. */
static inline void general_step(Bits &b, u16 &pos, u16 &stop)
{
	leave_loop(b, pos);
	decode_one();
	b.bits = decoder.bits;
	b.count = decoder.bit_count;
	b.pos = decoder.in->pos;
	stop = decoder.data_stop;
	pos = decoder.window_pos;
}

/* The loop's counts of what is handed on, again after the general steps. */
static inline void hand_on_counts(u16 &handed_on, u16 &room, u32 &done)
{
	handed_on = decoder.handed_on;
	room = decoder.hand_on_after;
	done = decoder.original - decoder.left;
}

#if PLATFORM_DOS
/*
 * The n codes of a block, or as many as the file has bytes for. Between
 * hand-ons the loop checks one count: how far pos has gone past handed_on.
 */
static void decode_codes(u16 n)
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
				/* Before the first byte: the general copy knows the history. */
				leave_loop(b, pos);
				put_match(position, len);
				pos = decoder.window_pos;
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
		/* The general steps may have handed on; stop after the last byte or an error. */
		if (!decoder.left || decoder.error)
			break;
		hand_on_counts(handed_on, room, done);
	}
	if (n && decoder.left && !decoder.error)
		decoder.error = LHA_CORRUPT; /* a code that the block's code leaves unused */
	leave_loop(b, pos);
}
#else
/*
 * The n codes of a block, or as many as the file has bytes for. Between
 * hand-ons the loop checks one count: how far pos has gone past handed_on.
 */
static void decode_codes(u16 n)
{
	FarBlock w = decoder.window, buffer = decoder.in->buffer;
	u16 pos = decoder.window_pos, handed_on = decoder.handed_on, room = decoder.hand_on_after;
	u16 stop = decoder.data_stop;
	u32 done = decoder.original - decoder.left; /* at handed_on */
	Bits b = {decoder.bits, decoder.in->pos, decoder.bit_count};

	for (; n; n--) {
		u16 e, position, len, from;
		u32 fast;

		if ((u16)(stop - b.pos) < MOST_BYTES_PER_CODE) {
			general_step(b, pos, stop);
			goto handed;
		}
		/*
		 * The lookup takes bits the last refill brought, so that it need not
		 * wait for this one's load; a code takes at most 48 bits of 56, and
		 * only a long one leaves fewer than FAST_BITS, as the general steps
		 * may: then the refill comes first. One refill a code, at most 8 bytes.
		 */
		if (b.count >= FAST_BITS) {
			fast = t.fast_lookup[b.bits >> (BIT_BUFFER_BITS - FAST_BITS)];
			fill(b, buffer);
		} else {
			fill(b, buffer);
			fast = t.fast_lookup[b.bits >> (BIT_BUFFER_BITS - FAST_BITS)];
		}
		switch (fast & FAST_KIND) {
		case FAST_MATCH: {
			u8 taken = (u8)(fast & FAST_TAKEN);
			u32 lead = 1u << (fast >> FAST_WIDTH_SHIFT & FAST_WIDTH);
			/* The bits taken end with the further bits; two shifts, none by 64. */
			u32 top = (u32)((b.bits >> 1) >> (BIT_BUFFER_BITS - 1 - taken));

			position = (u16)((top & (lead - 1)) | lead >> 1);
			len = (u16)(fast >> FAST_LEN_SHIFT & FAST_LEN);
			take(b, taken);
			break;
		}
		case FAST_TWO:
			if (n >= 2) {
				far_put(w, pos++, (u8)(fast >> FAST_FIRST_SHIFT));
				far_put(w, pos++, (u8)(fast >> FAST_SECOND_SHIFT));
				take(b, (u8)(fast & FAST_TAKEN));
				n--;
				goto written;
			}
			far_put(w, pos++, (u8)(fast >> FAST_FIRST_SHIFT));
			take(b, (u8)(fast >> FAST_FIRST_TAKEN_SHIFT));
			goto written;
		case FAST_ONE:
			far_put(w, pos++, (u8)(fast >> FAST_FIRST_SHIFT));
			take(b, (u8)(fast & FAST_TAKEN));
			goto written;
		default:
			if (fast) {
				len = (u16)(fast >> FAST_LEN_SHIFT & FAST_LEN);
				take(b, (u8)(fast & FAST_TAKEN));
			} else {
				e = next_entry(b, &t.symbol, t.symbol_lookup, C_BITS);
				if (e == ENTRY_BAD)
					goto bad;
				e >>= ENTRY_SYMBOL_SHIFT;
				if (e < 256) {
					far_put(w, pos++, (u8)e);
					goto written;
				}
				len = (u16)(e - 256 + MIN_MATCH);
			}
			position = next_entry(b, &t.small, t.small_lookup, P_BITS);
			if (position == ENTRY_BAD)
				goto bad;
			position >>= ENTRY_SYMBOL_SHIFT;
			if (position > 1) {
				u8 extra = (u8)(position - 1);

				position = (u16)(1u << extra | b.bits >> (BIT_BUFFER_BITS - extra));
				take(b, extra);
			}
			break;
		}
		if (position >= done + (u16)(pos - handed_on)) {
			/* Before the first byte: the general copy knows the history. */
			leave_loop(b, pos);
			put_match(position, len);
			pos = decoder.window_pos;
			goto handed;
		}
		from = (u16)(pos - position - 1);
		if (len <= SHORT_MATCH && position >= SHORT_MATCH - 1 &&
		    from <= 0x10000 - SHORT_MATCH && pos <= 0x10000 - SHORT_MATCH)
			copy_short(w, pos, from, len);
		else
			far_copy(w, pos, from, len);
		pos = (u16)(pos + len);
written:
		if ((u16)(pos - handed_on) < room)
			continue;
		leave_loop(b, pos);
		hand_on();
handed:
		/* The general steps may have handed on; stop after the last byte or an error. */
		if (!decoder.left || decoder.error)
			break;
		hand_on_counts(handed_on, room, done);
	}
bad:
	if (n && decoder.left && !decoder.error)
		decoder.error = LHA_CORRUPT; /* a code that the block's code leaves unused */
	leave_loop(b, pos);
}
#endif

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
		if (!decoder.error && codes) {
#if !PLATFORM_DOS
			make_fast_lookup();
#endif
			decode_codes(codes);
		}
	}
}
