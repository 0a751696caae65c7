/* The default level: the longest match along a bounded hash chain, taken one byte late when the next is longer. */
#include "encode.h"

/*
 * How hard the search tries: links followed, a length that ends the
 * search, and a length past which the next position is not tried.
 */
enum { CHAIN = 192, NICE = 160, LAZY_UNTIL = 48 };

/* A match of the shortest length this far back costs more than its three literals. */
enum { SHORT_TOO_FAR = 4096 };

struct CodeBuffer {
	Far16 c, d;
	u16 read;
};

static CodeBuffer buf;
static BlockStats stats;

static void next_buffered(void *source, u16 *c, u16 *d)
{
	CodeBuffer *b = (CodeBuffer *)source;

	*c = far16_get(b->c, b->read);
	*d = far16_get(b->d, b->read);
	b->read++;
}

static void end_block(void)
{
	if (!stats.codes)
		return;
	buf.read = 0;
	write_block(&stats, next_buffered, &buf);
	stats_clear(&stats);
}

static void put_code(u16 c, u16 d)
{
	far16_put(buf.c, stats.codes, c);
	if (c >= 256)
		far16_put(buf.d, stats.codes, d);
	stats_add(&stats, c, d);
	if (stats.codes == BLOCK_CODES)
		end_block();
}

static inline u16 worth(u16 len, u16 dist)
{
	return len == MIN_MATCH && dist >= SHORT_TOO_FAR ? 0 : len;
}

void parse_lazy(void)
{
	FarBlock codes = far_advance(enc.work->base, CODES_AT);
	u16 prev_len = 0, prev_dist = 0;
	u8 have_prev = 0;

	buf.c.lo = codes;
	buf.c.hi = far_advance(codes, BLOCK_CODES / 16);
	buf.d.lo = far_advance(codes, 2 * BLOCK_CODES / 16);
	buf.d.hi = far_advance(codes, 3 * BLOCK_CODES / 16);
	stats_clear(&stats);
	window_fill();
	while (enc.pos < enc.filled && !enc.error) {
		u16 len = 0, dist = 0;

		window_fill();
		if (!have_prev || prev_len < LAZY_UNTIL)
			len = worth(longest_match(enc.pos, CHAIN, NICE, &dist), dist);
		if (have_prev && prev_len >= MIN_MATCH && len <= prev_len) {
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
	if (!enc.error)
		end_block();
}
