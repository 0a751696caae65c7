/* The default level: the longest match along a bounded hash chain, taken a byte late where that costs less, blocks ended by cost. */
#include "encode.h"

/*
 * How hard the search tries: links followed, a length that ends the
 * search, and a length past which the next position is not tried.
 */
enum { CHAIN = 192, NICE = 160, LAZY_UNTIL = 48 };

/* A match of the shortest length this far back costs more than its three literals. */
enum { SHORT_TOO_FAR = 4096 };

/*
 * The codes wait in a ring of BLOCK_CODES, counted by quarters; once it is
 * full, the block to write is the first one to four quarters, whichever
 * makes it and the rest cheapest, so that a block ends where the data
 * changes (text packs best in long blocks, programs in short ones).
 */
enum { QUARTER = BLOCK_CODES / 4, RING_MASK = BLOCK_CODES - 1 };

/*
 * A code is kept as its low byte (a literal, or a match's length less
 * MIN_MATCH), a bit that tells a match, and a match's distance in two
 * planes.
 */
struct CodeBuffer {
	FarBlock low, match, d_lo, d_hi;
	u16 head; /* the first code waiting: a quarter's first */
	u16 read;
	u32 count;
};

static CodeBuffer buf;
static BlockStats *const quarter = shared_stats;
static BlockStats &prefix = shared_stats[4], &rest = shared_stats[5];

static void next_buffered(void *source, u16 *c, u16 *d)
{
	CodeBuffer *b = (CodeBuffer *)source;
	u16 i = b->read;

	*c = far_get(b->low, i);
	*d = 0;
	if (far_get(b->match, i / 8) >> (i & 7) & 1) {
		*c = (u16)(*c + 256);
		*d = (u16)(far_get(b->d_lo, i) | far_get(b->d_hi, i) << 8);
	}
	b->read = (u16)((i + 1) & RING_MASK);
}

static void stats_sum(BlockStats *out, u16 from, u16 to)
{
	u16 q, i;

	stats_clear(out);
	for (q = from; q < to; q++) {
		const BlockStats *s = &quarter[(buf.head / QUARTER + q) & 3];

		for (i = 0; i < NC; i++)
			out->c[i] += s->c[i];
		for (i = 0; i < NP_MAX; i++)
			out->p[i] += s->p[i];
		out->codes += s->codes;
	}
}

/* Writes the first quarters of the ring as a block: as many as are cheapest. */
static void end_block(void)
{
	u16 quarters = (u16)((buf.count + QUARTER - 1) / QUARTER), k, best_k = quarters, q;
	u32 best = 0xffffffffu;

	if (!buf.count)
		return;
	for (k = 1; k <= quarters && quarters > 1; k++) {
		u32 bits;

		stats_sum(&prefix, 0, k);
		bits = block_bits(&prefix);
		if (k < quarters) {
			stats_sum(&rest, k, quarters);
			bits += block_bits(&rest);
		}
		if (bits < best) {
			best = bits;
			best_k = k;
		}
	}
	stats_sum(&prefix, 0, best_k);
	buf.read = buf.head;
	write_block(&prefix, next_buffered, &buf);
	for (q = 0; q < best_k; q++)
		stats_clear(&quarter[(buf.head / QUARTER + q) & 3]);
	buf.count -= prefix.codes;
	buf.head = (u16)((buf.head + prefix.codes) & RING_MASK);
}

static void put_code(u16 c, u16 d)
{
	u16 at = (u16)((buf.head + buf.count) & RING_MASK);
	u8 bits = far_get(buf.match, at / 8), bit = (u8)(1u << (at & 7));

	far_put(buf.low, at, (u8)c);
	if (c >= 256) {
		far_put(buf.match, at / 8, (u8)(bits | bit));
		far_put(buf.d_lo, at, (u8)d);
		far_put(buf.d_hi, at, (u8)(d >> 8));
	} else {
		far_put(buf.match, at / 8, (u8)(bits & ~bit));
	}
	stats_add(&quarter[at / QUARTER], c, d);
	if (++buf.count == BLOCK_CODES)
		end_block();
}

static inline u16 worth(u16 len, u16 dist)
{
	return len == MIN_MATCH && dist >= SHORT_TOO_FAR ? 0 : len;
}

/*
 * The longer match one byte later costs a literal more: the earlier one
 * is kept when it costs less for each byte it covers, by the last block's code.
 */
static int keep_earlier(u16 len, u16 dist, u8 literal, u16 later_len, u16 later_dist)
{
	u32 earlier = last_block_bits((u16)(256 + len - MIN_MATCH), dist);
	u32 later = last_block_bits(literal, 0) +
		    last_block_bits((u16)(256 + later_len - MIN_MATCH), later_dist);

	return earlier * (later_len + 1u) <= later * len;
}

void parse_lazy(void)
{
	u16 prev_len = 0, prev_dist = 0;
	u8 have_prev = 0;

	buf.low = enc.part;
	buf.d_lo = far_advance(enc.part, BLOCK_CODES / 16);
	buf.d_hi = far_advance(enc.part, 2 * BLOCK_CODES / 16);
	buf.match = far_advance(enc.part, 3 * BLOCK_CODES / 16);
	for (u8 q = 0; q < 4; q++)
		stats_clear(&quarter[q]);
	buf.head = 0;
	buf.count = 0;
	last_block_forget();
	window_fill();
	while (enc.pos < enc.filled && !enc.error) {
		u16 len = 0, dist = 0;

		window_fill();
		if (!have_prev || prev_len < LAZY_UNTIL) {
			len = longest_match(enc.pos, CHAIN, NICE, &dist);
			len = worth(len, dist);
		}
		if (have_prev && prev_len >= MIN_MATCH &&
		    (len <= prev_len ||
		     keep_earlier(prev_len, prev_dist, window_byte(enc.pos - 1), len, dist))) {
			u32 end = enc.pos - 1 + prev_len;

			put_code((u16)(256 + prev_len - MIN_MATCH), prev_dist);
			hash_insert_upto(end);
			enc.pos = end;
			have_prev = 0;
			continue;
		}
		if (have_prev)
			put_code(window_byte(enc.pos - 1), 0);
		prev_len = len;
		prev_dist = dist;
		have_prev = 1;
		enc.pos++;
	}
	if (have_prev && !enc.error) {
		if (prev_len >= MIN_MATCH)
			put_code((u16)(256 + prev_len - MIN_MATCH), prev_dist);
		else
			put_code(window_byte(enc.pos - 1), 0);
	}
	while (buf.count && !enc.error)
		end_block();
}
