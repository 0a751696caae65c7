/* The best level: the cheapest parse of each block over its own codes' prices, blocks split by cost. */
#include "encode.h"

/*
 * A chunk of the input at a time: every match at each position found once
 * and kept in the cache; the chunk parsed as a whole, split into blocks
 * where two codes cost less than one, then each block parsed again over
 * the prices of its own codes until that stops paying.
 */
enum {
	CHAIN = 1024,		/* hash links followed at each position */
	MAX_PAIRS = 32,		/* matches kept at a position, the longest last */
	LONG_MATCH = 128,	/* the positions such a match covers are not searched */
	MAX_RECORD = 1 + 3 * MAX_PAIRS,
	CHUNK_ITERATIONS = 2,
	BLOCK_ITERATIONS = 4,
	SPLIT_TRIES = 16,	/* candidate boundaries tried in a range */
	MIN_BLOCK = 1024,	/* positions */
	MAX_BLOCKS = 48,	/* per chunk */
	RING = 512,		/* costs of the positions ahead: more than the longest match */
};

static const u32 INFINITE = 0xffffffffu;

struct Chunk {
	FarBlock bytes, steps;
	Far16 dist;
	u16 n;			/* positions in the chunk */
	u32 cache_size;
};

static Chunk ch;
static u32 cost[RING];
static u16 c_price[NC], p_price[NP_MAX];
static u16 best_c_price[NC], best_p_price[NP_MAX];
static BlockStats stats, left, right, total;
static u16 bounds[MAX_BLOCKS + 1];
static u8 settled[MAX_BLOCKS];
static u8 nb;			/* blocks: bounds[0..nb] */

static inline void cache_put(u32 at, u8 v)
{
	far_put(enc.work->cache[at >> 16], (u16)at, v);
}

static inline u8 cache_get(u32 at)
{
	return far_get(enc.work->cache[at >> 16], (u16)at);
}

/* Every match at each position of the chunk into the cache, from enc.pos on. */
static void gather(void)
{
	u16 len[MAX_PAIRS], dist[MAX_PAIRS];
	u32 at = 0;
	u16 n = 0, skip = 0;

	while (n < CHUNK - 16 && at + MAX_RECORD <= ch.cache_size) {
		u8 count = 0, i;

		window_fill();
		if (enc.pos >= enc.filled)
			break;
		far_put(ch.bytes, n, window_byte(enc.pos));
		if (skip) {
			skip--;
			hash_insert_upto(enc.pos + 1);
		} else {
			count = all_matches(enc.pos, CHAIN, len, dist, MAX_PAIRS);
		}
		cache_put(at++, count);
		for (i = 0; i < count; i++) {
			cache_put(at++, (u8)(len[i] - MIN_MATCH));
			cache_put(at++, (u8)dist[i]);
			cache_put(at++, (u8)(dist[i] >> 8));
		}
		if (count && len[count - 1] >= LONG_MATCH)
			skip = (u16)(len[count - 1] - 1);
		enc.pos++;
		n++;
	}
	ch.n = n;
}

/* Where position a's record begins. */
static u32 record_of(u16 a)
{
	u32 at = 0;
	u16 i;

	for (i = 0; i < a; i++)
		at += 1 + 3u * cache_get(at);
	return at;
}

/* Prices in bits from a parse's counts; a symbol it did not use costs about what a rare one does. */
static void price_code(const u32 *freq, u16 n, u16 codes, u16 *price)
{
	u8 len[NC];
	u16 i, used = huffman_lengths(freq, n, MAX_CODE_BITS, len);
	u16 unused = 2;

	while (unused < MAX_CODE_BITS && (1u << unused) < codes)
		unused++;
	for (i = 0; i < n; i++)
		price[i] = len[i] ? len[i] : (used == 1 && freq[i] ? 1 : unused);
}

static void set_prices(const BlockStats *s)
{
	u16 i;

	price_code(s->c, NC, s->codes, c_price);
	price_code(s->p, enc.np, s->codes, p_price);
	for (i = 2; i < enc.np; i++)
		p_price[i] = (u16)(p_price[i] + i - 1);
}

/* Before any counts: literals of 8 bits, matches dearer the longer and the farther. */
static void first_prices(void)
{
	u16 i;

	for (i = 0; i < 256; i++)
		c_price[i] = 8;
	for (i = 256; i < NC; i++)
		c_price[i] = (u16)(i < 256 + 8 ? 6 : i < 256 + 32 ? 8 : 10);
	for (i = 0; i < enc.np; i++)
		p_price[i] = (u16)(4 + (i > 1 ? i - 1 : 0));
}

/* The cheapest path from position a to b over the prices: each node's last step, in the planes. */
static void cheapest(u16 a, u16 b)
{
	u32 at = record_of(a);
	u16 n = (u16)(b - a), i;

	for (i = 0; i < RING; i++)
		cost[i] = INFINITE;
	cost[0] = 0;
	for (i = 0; i < n; i++) {
		u32 here = cost[i % RING], c;
		u16 node = (u16)(a + i), left_n = (u16)(n - i), l = MIN_MATCH;
		u8 count = cache_get(at++), k;

		cost[i % RING] = INFINITE;
		c = here + c_price[far_get(ch.bytes, node)];
		if (c < cost[(i + 1) % RING]) {
			cost[(i + 1) % RING] = c;
			far_put(ch.steps, (u16)(node + 1), 0);
		}
		for (k = 0; k < count; k++) {
			u16 len = (u16)(cache_get(at) + MIN_MATCH);
			u16 d = (u16)(cache_get(at + 1) | cache_get(at + 2) << 8);
			u32 base = here + p_price[position_symbol(d)];

			at += 3;
			if (len > left_n)
				len = left_n;
			for (; l <= len; l++) {
				u16 j = (u16)((i + l) % RING);

				c = base + c_price[256 + l - MIN_MATCH];
				if (c < cost[j]) {
					cost[j] = c;
					far_put(ch.steps, (u16)(node + l), (u8)(l - 1));
					far16_put(ch.dist, (u16)(node + l), d);
				}
			}
		}
	}
	/* Each node on the path back from b takes the step that leaves it. */
	u8 out_step = 0;
	u16 out_dist = 0;
	u8 have = 0;

	for (i = b; i > a;) {
		u8 s = far_get(ch.steps, i);
		u16 d = s ? far16_get(ch.dist, i) : 0;

		if (have) {
			far_put(ch.steps, i, out_step);
			far16_put(ch.dist, i, out_dist);
		}
		out_step = s;
		out_dist = d;
		have = 1;
		i = (u16)(i - (s ? s + 1 : 1));
	}
	far_put(ch.steps, a, out_step);
	far16_put(ch.dist, a, out_dist);
}

/* The codes of the path from a to b. */
struct PathCursor {
	u16 at;
};

static void next_on_path(void *source, u16 *c, u16 *d)
{
	PathCursor *p = (PathCursor *)source;
	u8 s = far_get(ch.steps, p->at);

	if (!s) {
		*c = far_get(ch.bytes, p->at);
		*d = 0;
		p->at++;
		return;
	}
	*c = (u16)(256 + s + 1 - MIN_MATCH);
	*d = far16_get(ch.dist, p->at);
	p->at = (u16)(p->at + s + 1);
}

static void count_path(u16 a, u16 b, BlockStats *s)
{
	PathCursor p = {a};

	stats_clear(s);
	while (p.at < b) {
		u16 c, d;

		next_on_path(&p, &c, &d);
		stats_add(s, c, d);
	}
}

/* The range's parse over its own prices, iterated; the cheapest is left in the planes. */
static void parse_range(u16 a, u16 b, BlockStats *s, u8 iterations)
{
	u32 best = INFINITE;
	u8 it, best_is_last = 0;

	for (it = 0; it < iterations; it++) {
		u32 bits;

		set_prices(s);
		cheapest(a, b);
		count_path(a, b, s);
		bits = block_bits(s);
		best_is_last = bits < best;
		if (best_is_last) {
			best = bits;
			for (u16 i = 0; i < NC; i++)
				best_c_price[i] = c_price[i];
			for (u16 i = 0; i < NP_MAX; i++)
				best_p_price[i] = p_price[i];
		}
	}
	if (!best_is_last) {
		for (u16 i = 0; i < NC; i++)
			c_price[i] = best_c_price[i];
		for (u16 i = 0; i < NP_MAX; i++)
			p_price[i] = best_p_price[i];
		cheapest(a, b);
		count_path(a, b, s);
	}
}

static void stats_subtract(BlockStats *out, const BlockStats *a, const BlockStats *b)
{
	u16 i;

	for (i = 0; i < NC; i++)
		out->c[i] = a->c[i] - b->c[i];
	for (i = 0; i < NP_MAX; i++)
		out->p[i] = a->p[i] - b->p[i];
	out->codes = (u16)(a->codes - b->codes);
}

/*
 * The boundary on the path between a and b that makes the two blocks
 * cheapest, tried at SPLIT_TRIES evenly spaced nodes; 0 when none pays.
 */
static u16 best_split(u16 a, u16 b)
{
	PathCursor p = {a};
	u32 whole, best;
	u16 found = 0, step = (u16)((b - a) / (SPLIT_TRIES + 1)), next;

	if (b - a < 2 * MIN_BLOCK)
		return 0;
	count_path(a, b, &total);
	whole = block_bits(&total);
	best = whole;
	stats_clear(&left);
	next = (u16)(a + step);
	while (p.at < b) {
		u16 c, d;

		next_on_path(&p, &c, &d);
		stats_add(&left, c, d);
		if (p.at >= next && p.at < b) {
			u32 bits;

			next = (u16)(p.at + step);
			if (p.at - a < MIN_BLOCK / 2 || b - p.at < MIN_BLOCK / 2)
				continue;
			stats_subtract(&right, &total, &left);
			bits = block_bits(&left) + block_bits(&right);
			if (bits < best) {
				best = bits;
				found = p.at;
			}
		}
	}
	/* A boundary must save more than the rounding of the estimate. */
	return best + 64 < whole ? found : 0;
}

static void split_chunk(void)
{
	u8 i;

	nb = 1;
	bounds[0] = 0;
	bounds[1] = ch.n;
	settled[0] = 0;
	for (;;) {
		for (i = 0; i < nb && settled[i]; i++)
			;
		if (i == nb || nb == MAX_BLOCKS)
			return;
		u16 s = best_split(bounds[i], bounds[i + 1]);

		if (!s) {
			settled[i] = 1;
			continue;
		}
		for (u8 j = nb; j > i; j--) {
			bounds[j + 1] = bounds[j];
			settled[j] = settled[j - 1];
		}
		bounds[i + 1] = s;
		settled[i] = settled[i + 1] = 0;
		nb++;
	}
}

static void code_chunk(void)
{
	u8 i;

	first_prices();
	cheapest(0, ch.n);
	count_path(0, ch.n, &stats);
	parse_range(0, ch.n, &stats, CHUNK_ITERATIONS);
	split_chunk();
	for (i = 0; i < nb && !enc.error; i++) {
		u16 a = bounds[i], b = bounds[i + 1];
		/* The parse from b on is the chunk's until its block's turn: b's own step is kept. */
		u8 b_step = far_get(ch.steps, b);
		u16 b_dist = far16_get(ch.dist, b);
		PathCursor p = {a};

		count_path(a, b, &stats);
		parse_range(a, b, &stats, BLOCK_ITERATIONS);
		far_put(ch.steps, b, b_step);
		far16_put(ch.dist, b, b_dist);
		write_block(&stats, next_on_path, &p);
	}
}

void parse_optimal(void)
{
	FarBlock base = enc.work->base;

	ch.bytes = far_advance(base, BYTES_AT);
	ch.steps = far_advance(base, STEPS_AT);
	ch.dist.lo = far_advance(base, DIST_AT);
	ch.dist.hi = far_advance(base, DIST_AT + CHUNK / 16);
	ch.cache_size = (u32)enc.work->cache_blocks << 16;
	while (!enc.error) {
		gather();
		if (!ch.n)
			break;
		code_chunk();
	}
}
