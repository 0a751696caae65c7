/* The host's -lh5- loop: two codes a lookup, one 8-byte refill a code, short matches at once. */
#include "lh5.h"

#if LZH_FAST_PATHS
static Lh5Tables &t = tables.lh5;

/*
 * Refills to at least 56 bits once before each code: one load takes the
 * next 8 bytes, and count takes in the whole ones among them. The bits
 * below count then hold the top of the byte at pos, which the next refill
 * puts in the same place again.
 */
static inline void fill(Bits &b, FarBlock buffer)
{
	BitBuffer next;

	__builtin_memcpy(&next, buffer + b.pos, sizeof(next));
	b.bits |= __builtin_bswap64(next) >> b.count;
	b.pos = (u16)(b.pos + ((63 - b.count) >> 3));
	b.count |= 56;
}

/*
 * Clears the bits below count, as the general steps expect. The next
 * refill puts the same bits back, so that the loop may go on from here.
 */
static inline void keep_taken(Bits &b)
{
	b.bits &= ~(~(BitBuffer)0 >> b.count);
}

static inline void leave_fast(Bits &b, u16 pos)
{
	keep_taken(b);
	leave_loop(b, pos);
}

/*
 * The fast lookup looks up the literal and length code again: a 32-bit
 * entry for each FAST_BITS bits says what they begin with, where that is
 * whole within them. An entry holds one literal, or two (text is mostly
 * literals of short codes), or a match whose length code and position code
 * both fit, its further position bits counted in what the entry takes, or
 * else a match's length alone. An entry of 0 stands for a longer code or
 * none, and the 16-bit lookup then decides.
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
	 * matches: the length; the width of the position's further bits and
	 * the leading one above them (0 for position 0); both codes' length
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
 * kind, and the code that follows tells its entries apart, so that a run
 * is made without a decision per entry.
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
 * Gives what a position code adds to a match's entry, by the position
 * lookup's index. A code too long for any run counts as longer than
 * FAST_BITS.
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

void lh5_make_fast_lookup(void)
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
 * A match of at most 16 bytes from at least 16 back, where neither range
 * reaches the window's end, takes one 16-byte move. The bytes past the
 * match are put back as they were, since an -lh7- match may still reach
 * back to them.
 */
typedef signed char Bytes16 __attribute__((vector_size(16)));

enum { SHORT_MATCH = 16 };

/* The 16 bytes from 16 - len on mask a match's len bytes. */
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

/*
 * Decodes the n codes of a block, or as many as the file has bytes for, as
 * the portable loop of lh5.cpp does, with two codes a lookup where it can.
 */
void lh5_fast_codes(u16 n)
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
			keep_taken(b);
			general_step(b, pos, stop);
			goto handed;
		}
		/*
		 * The lookup takes bits the last refill brought, so that it need not
		 * wait for this one's load. A code takes at most 48 bits of 56, and
		 * only a long one leaves fewer than FAST_BITS, as the general steps
		 * may: then the refill comes first. Each code costs one refill of at
		 * most 8 bytes.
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
			/* The bits taken end with the further bits. Two shifts take them, since none may shift by 64. */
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
			keep_taken(b);
			history_match(b, pos, position, len);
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
		leave_fast(b, pos);
		hand_on();
handed:
		if (!goes_on(handed_on, room, done))
			break;
	}
bad:
	end_codes(n);
	leave_fast(b, pos);
}
#endif
