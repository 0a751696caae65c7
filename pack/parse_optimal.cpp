/* The best level parses each block at least cost over its own codes' prices, split by cost. */
#include "encode.h"

/*
 * The level works on a chunk of the input at a time. It finds every match
 * at each position once and keeps them in the cache. It parses the chunk
 * as a whole over the prices of its own codes, splits it where two blocks
 * cost less than one, then parses each block again over the prices of its
 * own codes and keeps the cheapest of the rounds.
 */
enum {
#if PLATFORM_DOS
	CHAIN = 1024, /* hash links followed at each position */
#else
	TREE_CUT = 1024, /* tree nodes visited at each position */
#endif
	MAX_PAIRS = 32,		/* matches kept at a position, the longest last */
	LONG_MATCH = MAX_MATCH, /* the positions such a match covers are not searched */
	MAX_RECORD = 1 + 3 * MAX_PAIRS,
	CHUNK_ROUNDS = 3,
	BLOCK_ROUNDS = 8,   /* odd rounds price by code lengths, even ones by shares */
	SPLIT_TRIES = 128,  /* candidate boundaries tried in a range */
	MIN_BLOCK = 128,    /* positions */
	SPLIT_GAIN = 0,	    /* bits a boundary must save */
	MOST_CODES = 65535, /* a block's count of codes has 16 bits */
	MAX_BLOCKS = 96,    /* per chunk */
#if PLATFORM_DOS
	SPLIT_NODES = 16, /* candidate boundaries of a chunk */
#else
	SPLIT_NODES = 32,
#endif
	RING = 512, /* costs of the positions ahead: more than the longest match */
};

static const u32 INFINITE = 0xffffffffu;

struct Plane {
	FarBlock seg[PLANE_SEGS];
};

static inline u8 plane_get(const Plane &p, u32 i)
{
	return far_get(p.seg[i >> 16], (u16)i);
}

static inline void plane_put(const Plane &p, u32 i, u8 v)
{
	far_put(p.seg[i >> 16], (u16)i, v);
}

struct Chunk {
	Plane bytes, steps, dist_lo, dist_hi;
	u32 n; /* positions in the chunk */
	u32 cache_size;
	u32 known, known_at; /* a position whose record was last looked for, and where it begins */
};

static Chunk ch;

static inline u16 dist_get(u32 i)
{
	return (u16)(plane_get(ch.dist_lo, i) | plane_get(ch.dist_hi, i) << 8);
}

static inline void dist_put(u32 i, u16 d)
{
	plane_put(ch.dist_lo, i, (u8)d);
	plane_put(ch.dist_hi, i, (u8)(d >> 8));
}

static u32 cost[RING];
static u16 c_price[NC], p_price[NP_MAX];
static u16 best_c_price[NC], best_p_price[NP_MAX];
static BlockStats &stats = shared_stats[0], &left = shared_stats[1], &right = shared_stats[2],
		  &total = shared_stats[3];
static u32 bounds[MAX_BLOCKS + 1];
static u8 settled[MAX_BLOCKS];
static u8 nb; /* blocks: bounds[0..nb] */

static inline void cache_put(u32 at, u8 v)
{
	far_put(enc.work->cache[FIRST_CACHE_BLOCK + (at >> 16)], (u16)at, v);
}

static inline u8 cache_get(u32 at)
{
	return far_get(enc.work->cache[FIRST_CACHE_BLOCK + (at >> 16)], (u16)at);
}

/* The cache receives every match at each position of the chunk, from enc.pos on. */
static void gather(void)
{
	u16 len[MAX_PAIRS], dist[MAX_PAIRS];
	u32 at = 0, n = 0;
	u16 skip = 0;

	while (n < enc.work->chunk - 16 && at + MAX_RECORD <= ch.cache_size) {
		u8 count = 0, i;

		window_fill();
		if (enc.pos >= enc.filled)
			break;
		plane_put(ch.bytes, n, window_byte(enc.pos));
#if PLATFORM_DOS
		if (skip) {
			skip--;
			hash_insert_upto(enc.pos + 1);
		} else {
			count = all_matches(enc.pos, CHAIN, len, dist, MAX_PAIRS);
		}
#else
		count = tree_matches(enc.pos, TREE_CUT, len, dist, skip ? 0 : MAX_PAIRS);
		if (skip)
			skip--;
#endif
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
	ch.known = ch.known_at = 0;
}

/*
 * Returns where position a's record begins. The count goes on from the last
 * record looked for, because blocks ask for their positions in order.
 */
static u32 record_of(u32 a)
{
	u32 at = 0, i = 0;

	if (a >= ch.known) {
		i = ch.known;
		at = ch.known_at;
	}
	for (; i < a; i++)
		at += 1 + 3u * cache_get(at);
	ch.known = a;
	ch.known_at = at;
	return at;
}

/* Prices are in sixteenths of a bit, so that a symbol pays its share of its code's bits. */
enum { SIXTEENTHS = 16 };

/* Returns log2(x) in sixteenths, x > 0: the bit length, then four bits of fraction by squaring. */
static u16 log2_16(u32 x)
{
	u16 e = 0, frac = 0, k;
	u32 m;

	while (x >> (e + 1))
		e++;
	/* The loop holds x as 1.m with 15 bits of fraction. */
	m = e >= 15 ? x >> (e - 15) : x << (15 - e);
	for (k = 0; k < 4; k++) {
		m = (m * m) >> 15;
		frac = (u16)(frac << 1);
		if (m >= 1u << 16) {
			m >>= 1;
			frac |= 1;
		}
	}
	return (u16)(e * SIXTEENTHS + frac);
}

/*
 * Prices each symbol by how often the parse used it. A symbol the parse did
 * not use is priced as if it had been used half a time, so that it stays
 * dearer than any used one but not out of reach.
 */
static void price_code(const u32 *freq, u16 n, u16 *price)
{
	u32 sum = 0;
	u16 i, whole;

	for (i = 0; i < n; i++)
		sum += freq[i];
	whole = log2_16(2 * sum + 1);
	for (i = 0; i < n; i++) {
		u16 own = log2_16(freq[i] ? 2 * freq[i] : 1);

		price[i] = (u16)(whole > own ? whole - own : 1);
	}
}

/* Prices each symbol by its code's length; one the code leaves out costs more than its longest. */
static void price_lengths(const u32 *freq, u16 n, u16 *price)
{
	u8 len[NC], most = 1;
	u16 i;

	huffman_lengths(freq, n, MAX_CODE_BITS, len);
	for (i = 0; i < n; i++)
		if (len[i] > most)
			most = len[i];
	for (i = 0; i < n; i++)
		price[i] = (u16)((len[i] ? len[i] : freq[i] ? 1 : most + 1) * SIXTEENTHS);
}

static void set_prices(const BlockStats *s, u8 lengths)
{
	u16 i;

	(lengths ? price_lengths : price_code)(s->c, NC, c_price);
	(lengths ? price_lengths : price_code)(s->p, enc.np, p_price);
	for (i = 2; i < enc.np; i++)
		p_price[i] = (u16)(p_price[i] + (i - 1) * SIXTEENTHS);
}

/* Before any counts, a literal costs 8 bits and a match more the longer and farther it is. */
static void first_prices(void)
{
	u16 i;

	for (i = 0; i < 256; i++)
		c_price[i] = 8 * SIXTEENTHS;
	for (i = 256; i < NC; i++)
		c_price[i] = (u16)((i < 256 + 8 ? 6 : i < 256 + 32 ? 8 : 10) * SIXTEENTHS);
	for (i = 0; i < enc.np; i++)
		p_price[i] = (u16)((4 + (i > 1 ? i - 1 : 0)) * SIXTEENTHS);
}

/* Finds the cheapest path from a to b over the prices, leaving each node's step in the planes. */
static void cheapest(u32 a, u32 b)
{
	u32 at = record_of(a), n = b - a, i;

	for (i = 0; i < RING; i++)
		cost[i] = INFINITE;
	cost[0] = 0;
	for (i = 0; i < n; i++) {
		u32 here = cost[i % RING], c, node = a + i, left_n = n - i;
		u16 l = MIN_MATCH;
		u8 count = cache_get(at++), k;

		cost[i % RING] = INFINITE;
		c = here + c_price[plane_get(ch.bytes, node)];
		if (c < cost[(i + 1) % RING]) {
			cost[(i + 1) % RING] = c;
			plane_put(ch.steps, node + 1, 0);
		}
		for (k = 0; k < count; k++) {
			u16 len = (u16)(cache_get(at) + MIN_MATCH);
			u16 d = (u16)(cache_get(at + 1) | cache_get(at + 2) << 8);
			u32 base = here + p_price[position_symbol(d)];

			at += 3;
			if (len > left_n)
				len = (u16)left_n;
			for (; l <= len; l++) {
				u32 j = (i + l) % RING;

				c = base + c_price[256 + l - MIN_MATCH];
				if (c < cost[j]) {
					cost[j] = c;
					plane_put(ch.steps, node + l, (u8)(l - 1));
					dist_put(node + l, d);
				}
			}
		}
	}
	/* The walk back from b gives each node on the path the step that leaves it. */
	u8 out_step = 0, have = 0;
	u16 out_dist = 0;

	for (i = b; i > a;) {
		u8 s = plane_get(ch.steps, i);
		u16 d = s ? dist_get(i) : 0;

		if (have) {
			plane_put(ch.steps, i, out_step);
			dist_put(i, out_dist);
		}
		out_step = s;
		out_dist = d;
		have = 1;
		i -= s ? s + 1u : 1u;
	}
	plane_put(ch.steps, a, out_step);
	dist_put(a, out_dist);
}

/* Gives the codes of the path from a node on. */
struct PathCursor {
	u32 at;
};

static void next_on_path(void *source, u16 *c, u16 *d)
{
	PathCursor *p = (PathCursor *)source;
	u8 s = plane_get(ch.steps, p->at);

	if (!s) {
		*c = plane_get(ch.bytes, p->at);
		*d = 0;
		p->at++;
		return;
	}
	*c = (u16)(256 + s + 1 - MIN_MATCH);
	*d = dist_get(p->at);
	p->at += s + 1u;
}

static void count_path(u32 a, u32 b, BlockStats *s)
{
	PathCursor p = {a};

	stats_clear(s);
	while (p.at < b) {
		u16 c, d;

		next_on_path(&p, &c, &d);
		stats_add(s, c, d);
	}
}

static void keep_prices(u16 *c, u16 *p, const u16 *from_c, const u16 *from_p)
{
	u16 i;

	for (i = 0; i < NC; i++)
		c[i] = from_c[i];
	for (i = 0; i < NP_MAX; i++)
		p[i] = from_p[i];
}

/* Parses the range in rounds over its own codes' prices, leaving the cheapest in the planes. */
static void parse_range(u32 a, u32 b, BlockStats *s, u8 rounds)
{
	u32 best = INFINITE;
	u8 r, best_is_last = 0;

	for (r = 0; r < rounds; r++) {
		u32 bits;

		set_prices(s, r & 1);
		cheapest(a, b);
		count_path(a, b, s);
		bits = block_bits(s);
		best_is_last = bits < best;
		if (best_is_last) {
			best = bits;
			keep_prices(best_c_price, best_p_price, c_price, p_price);
		}
	}
	if (!best_is_last) {
		keep_prices(c_price, p_price, best_c_price, best_p_price);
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
	out->codes = a->codes - b->codes;
}

/* Counts the bits of the path from a to b coded as one block. */
static u32 range_bits(u32 a, u32 b)
{
	count_path(a, b, &total);
	return block_bits(&total);
}

/*
 * Finds the boundary on the path between a and b that makes the two blocks
 * cheapest. It tries SPLIT_TRIES evenly spaced nodes, each side holding at
 * most MOST_CODES codes, and returns 0 unless the two come to less than
 * beat bits.
 */
static u32 best_split(u32 a, u32 b, u32 beat)
{
	PathCursor p = {a};
	u32 best = INFINITE, found = 0, step = (b - a) / (SPLIT_TRIES + 1), next;

	/* The nodes lie at least a short block apart, since finer steps cost time and gain nothing. */
	if (step < MIN_BLOCK)
		step = MIN_BLOCK;
	if (b - a < 2 * MIN_BLOCK)
		return 0;
	count_path(a, b, &total);
	stats_clear(&left);
	next = a + step;
	while (p.at < b) {
		u16 c, d;

		next_on_path(&p, &c, &d);
		stats_add(&left, c, d);
		if (p.at >= next && p.at < b) {
			u32 bits;

			next = p.at + step;
			if (p.at - a < MIN_BLOCK / 2 || b - p.at < MIN_BLOCK / 2)
				continue;
			stats_subtract(&right, &total, &left);
			if (left.codes > MOST_CODES || right.codes > MOST_CODES)
				continue;
			bits = block_bits(&left) + block_bits(&right);
			if (bits < best) {
				best = bits;
				found = p.at;
			}
		}
	}
	return best + SPLIT_GAIN < beat ? found : 0;
}

/* Cuts block i in two at s. */
static void insert_bound(u8 i, u32 s)
{
	u8 j;

	for (j = nb; j > i; j--) {
		bounds[j + 1] = bounds[j];
		settled[j] = settled[j - 1];
	}
	bounds[i + 1] = s;
	settled[i] = settled[i + 1] = 0;
	nb++;
}

/*
 * Chooses the chunk's blocks by a dynamic programme over candidate
 * boundaries, which are the path's nodes about every n / SPLIT_NODES
 * positions: it finds the cheapest run of blocks, each of at most MOST_CODES
 * codes, that ends at each candidate. It then moves each boundary to a
 * cheaper node between its neighbours where there is one, and cuts once more
 * the blocks that cost less as two, while the table has room.
 */
static u32 candidate[SPLIT_NODES + 1];
static u32 run_bits[SPLIT_NODES + 1];
static u8 run_from[SPLIT_NODES + 1];

static void split_chunk(void)
{
	PathCursor p = {0};
	/* Candidates lie no closer than a block's least length, so a small chunk has few to weigh. */
	u32 step = ch.n / SPLIT_NODES + 1, next;
	u16 k = 0, i, j;
	u8 m;

	if (step < MIN_BLOCK)
		step = MIN_BLOCK;
	next = step;
	candidate[k++] = 0;
	while (p.at < ch.n) {
		u16 c, d;

		next_on_path(&p, &c, &d);
		if (p.at >= next && p.at < ch.n && k < SPLIT_NODES) {
			candidate[k++] = p.at;
			next = p.at + step;
		}
	}
	candidate[k] = ch.n;
	run_bits[0] = 0;
	for (j = 1; j <= k; j++)
		run_bits[j] = INFINITE;
	for (i = 0; i < k; i++) {
		PathCursor q = {candidate[i]};

		stats_clear(&left);
		for (j = (u16)(i + 1); j <= k; j++) {
			u32 bits;

			while (q.at < candidate[j]) {
				u16 c, d;

				next_on_path(&q, &c, &d);
				stats_add(&left, c, d);
			}
			if (left.codes > MOST_CODES && j > i + 1)
				break;
			bits = run_bits[i] + block_bits(&left);
			if (bits < run_bits[j]) {
				run_bits[j] = bits;
				run_from[j] = (u8)i;
			}
		}
	}
	nb = 0;
	for (j = k; j; j = run_from[j])
		nb++;
	bounds[0] = 0;
	m = nb;
	for (j = k; j; j = run_from[j])
		bounds[m--] = candidate[j];
	for (m = 1; m < nb; m++) {
		u32 now = range_bits(bounds[m - 1], bounds[m]);
		u32 s = best_split(bounds[m - 1], bounds[m + 1],
				   now + range_bits(bounds[m], bounds[m + 1]));

		if (s)
			bounds[m] = s;
	}
	for (m = 0; m < nb; m++)
		settled[m] = 0;
	for (;;) {
		u32 s;

		for (m = 0; m < nb && settled[m]; m++)
			;
		if (m == nb || nb == MAX_BLOCKS)
			return;
		s = best_split(bounds[m], bounds[m + 1], range_bits(bounds[m], bounds[m + 1]));
		if (s)
			insert_bound(m, s);
		else
			settled[m] = 1;
	}
}

/*
 * Codes the path from a to b as one block, or, when its parse came to more
 * codes than a block can count, as many blocks as that takes.
 */
static void write_path(u32 a, u32 b)
{
	while (a < b && !enc.error) {
		PathCursor p = {a};
		u32 codes = 0;

		while (p.at < b && codes < MOST_CODES) {
			u16 c, d;

			next_on_path(&p, &c, &d);
			codes++;
		}
		count_path(a, p.at, &stats);
		PathCursor from = {a};
		write_block(&stats, next_on_path, &from);
		a = p.at;
	}
}

static void code_chunk(void)
{
	u8 i;

	first_prices();
	cheapest(0, ch.n);
	count_path(0, ch.n, &stats);
	parse_range(0, ch.n, &stats, CHUNK_ROUNDS);
	split_chunk();
	for (i = 0; i < nb && !enc.error; i++) {
		u32 a = bounds[i], b = bounds[i + 1];
		/* The parse from b on stays the chunk's until b's block comes, so b's step is kept. */
		u8 b_step = plane_get(ch.steps, b);
		u16 b_dist = dist_get(b);

		count_path(a, b, &stats);
		parse_range(a, b, &stats, BLOCK_ROUNDS);
		plane_put(ch.steps, b, b_step);
		dist_put(b, b_dist);
		write_path(a, b);
	}
}

void parse_optimal(void)
{
	Plane *planes[4] = {&ch.bytes, &ch.steps, &ch.dist_lo, &ch.dist_hi};
	u8 k, s;

	for (k = 0; k < 4; k++)
		for (s = 0; s < PLANE_SEGS; s++)
#if PLATFORM_DOS
			planes[k]->seg[s] = far_advance(enc.part,
							(u16)(k * (enc.work->chunk / 16)));
#else
			planes[k]->seg[s] = enc.work->cache[k * PLANE_SEGS + s];
#endif
	ch.cache_size = (u32)(enc.work->cache_blocks - FIRST_CACHE_BLOCK) << 16;
	while (!enc.error) {
		gather();
		if (!ch.n)
			break;
		code_chunk();
	}
}
