/* Matches at a position along its hash chain or in its hash's tree: the longest one, or every longer-than-nearer one. */
#include "encode.h"

/*
 * The chain of p's hash, p itself put in first. A link further on is stale
 * once its distance stops growing or passes how far p may reach back.
 * Positions are held as their low 16 bits, so that distances come out the
 * same whatever the ring's size; a chain that holds other hashes as well
 * passes over them.
 */
struct Chain {
	u16 here; /* p's low 16 bits */
	u16 at;	  /* the candidate's */
	u16 hash; /* p's, where the heads are shared */
	u32 last; /* the distance of the last candidate */
	u32 reach;
};

static inline void chain_start(Chain *c, u32 p)
{
	c->here = (u16)p;
	if (enc.hashed <= p)
		hash_insert_upto(p + 1);
	c->at = far16_get(enc.links, link_of(c->here));
	c->hash = heads_shared() ? hash_at(p) : 0;
	c->last = 0;
	c->reach = reach_back(p);
}

static inline void chain_follow(Chain *c)
{
	c->at = far16_get(enc.links, link_of(c->at));
}

/*
 * The next candidate's distance, or 0 at the chain's end. A link followed
 * from a candidate a whole window back may be the newest one's: its
 * distance does not grow, and the chain ends there as it should.
 */
static inline u32 chain_next(Chain *c)
{
	for (;;) {
		u32 d = (u32)(u16)(c->here - c->at - 1) + 1;

		if (d <= c->last || d > c->reach)
			return 0;
		c->last = d;
		if (!heads_shared() || hash_at(c->here - d) == c->hash)
			return d;
		chain_follow(c);
	}
}

/* How many bytes from p and from back bytes before it agree, up to max. */
static inline u16 agree(u32 p, u32 back, u16 max)
{
	FarBlock w = enc.window;
	u16 a = (u16)p, b = (u16)(p - back), n = 0, m = enc.ring_mask;

#if !PLATFORM_DOS
	/* The host compares eight bytes at a time where neither string wraps round the ring. */
	if ((a & m) + max <= m + 1u && (b & m) + max <= m + 1u) {
		const u8 *x = w + (a & m), *y = w + (b & m);

		for (; n + 8 <= max; n += 8) {
			__UINT64_TYPE__ u, v;

			__builtin_memcpy(&u, x + n, 8);
			__builtin_memcpy(&v, y + n, 8);
			if (u != v)
				return (u16)(n + __builtin_ctzll(u ^ v) / 8);
		}
	}
#endif
	while (n < max && far_get(w, (u16)(a + n) & m) == far_get(w, (u16)(b + n) & m))
		n++;
	return n;
}

static inline u16 most_at(u32 p)
{
	u32 left = enc.filled - p;

	return left < MAX_MATCH ? (u16)left : (u16)MAX_MATCH;
}

#if !PLATFORM_DOS
/*
 * The search below, from the chain it started, where each hash has a head
 * of its own, as the host's work always has: the chain holds p's hash
 * alone, so the loop only follows links, with its state in registers and
 * a link one load from the last.
 * Most of its time is spent waiting on each link.
 */
static u16 longest_match_unshared(const Chain *c, u32 p, u16 chain, u16 nice, u16 *dist, u16 max)
{
	const u8 *w = enc.window;
	const Entry16 *link = (const Entry16 *)enc.links.lo;
	u32 ring = enc.ring_mask, mask = enc.link_mask, here = c->here, last = 0;
	u32 reach = c->reach, at = c->at, best = MIN_MATCH - 1;

	while (chain--) {
		u32 d = (u16)(here - at - 1) + 1;

		if (d <= last || d > reach)
			break;
		last = d;
		if (w[(here + best) & ring] == w[(here - d + best) & ring]) {
			u16 n = agree(p, d, max);

			if (n > best) {
				best = n;
				*dist = (u16)(d - 1);
				if (n >= nice)
					break;
			}
		}
		at = link[at & mask];
	}
	return best >= MIN_MATCH ? (u16)best : 0;
}
#endif

u16 longest_match(u32 p, u16 chain, u16 nice, u16 *dist)
{
	Chain c;
	u16 max = most_at(p), best = MIN_MATCH - 1;
	u32 d;

	*dist = 0;
	if (max < MIN_MATCH)
		return 0;
	if (nice > max)
		nice = max;
	chain_start(&c, p);
#if !PLATFORM_DOS
	if (!heads_shared())
		return longest_match_unshared(&c, p, chain, nice, dist, max);
#endif
	while (chain-- && (d = chain_next(&c))) {
		u16 b = (u16)(p - d);

		/* The byte that would make it longer first: most candidates fail there. */
		if (window_byte(c.here + best) == window_byte((u16)(b + best))) {
			u16 n = agree(p, d, max);

			if (n > best) {
				best = n;
				*dist = (u16)(d - 1);
				if (n >= nice)
					break;
			}
		}
		chain_follow(&c);
	}
	return best >= MIN_MATCH ? best : 0;
}

u8 all_matches(u32 p, u16 chain, u16 *len, u16 *dist, u8 max_count)
{
	Chain c;
	u16 max = most_at(p), best = MIN_MATCH - 1;
	u8 count = 0;
	u32 d;

	if (max < MIN_MATCH)
		return 0;
	chain_start(&c, p);
	while (chain-- && (d = chain_next(&c))) {
		u16 b = (u16)(p - d);

		if (window_byte(c.here + best) == window_byte((u16)(b + best))) {
			u16 n = agree(p, d, max);

			if (n > best) {
				best = n;
				if (count == max_count)
					count--;
				len[count] = n;
				dist[count++] = (u16)(d - 1);
				if (n == max)
					break;
			}
		}
		chain_follow(&c);
	}
	return count;
}

#if !PLATFORM_DOS
/*
 * A node's place for the next link: its link to smaller or to larger
 * strings. A link that leads nowhere holds its own node, so that the
 * distance stops growing there.
 */
struct Slot {
	u16 node;
	u8 larger;
};

static inline void slot_put(Slot s, u16 to)
{
	far16_put(s.larger ? enc.right : enc.links, s.node, to);
}

/* The tree keeps the whole 64 KB ring, its links and a head for each hash. */
u8 tree_matches(u32 p, u16 cut, u16 *len, u16 *dist, u8 max_count)
{
	FarBlock w = enc.window;
	u16 max = most_at(p), here = (u16)p, at, h, same_small = 0, same_large = 0;
	u16 best = MIN_MATCH - 1;
	u32 last = 0, reach, d;
	Slot small = {here, 0}, large = {here, 1};
	u8 count = 0;

	if (max < MIN_MATCH)
		return 0;
	h = hash_at(p);
	at = far16_get(enc.head, h);
	far16_put(enc.head, h, here);
	enc.hashed = p + 1;
	reach = reach_back(p);
	/* A head left from before (or never set) is another hash's position: no tree. */
	if (hash_at(at) != h)
		cut = 0;
	/*
	 * Down from the root, the nodes older at each step: those smaller than
	 * p's string go on p's left, the larger on its right. A node between
	 * two bounds shares with p at least what the nearer of them shares.
	 */
	for (;;) {
		u16 n;

		d = (u32)(u16)(here - at - 1) + 1;
		if (!cut-- || d <= last || d > reach) {
			slot_put(small, small.node);
			slot_put(large, large.node);
			break;
		}
		last = d;
		/* Near the file's end strings are cut shorter than the tree's order: every byte is compared. */
		n = max < MAX_MATCH ? 0 : same_small < same_large ? same_small : same_large;
		while (n < max && far_get(w, (u16)(at + n)) == far_get(w, (u16)(here + n)))
			n++;
		if (n > best) {
			best = n;
			if (max_count) {
				if (count == max_count)
					count--;
				len[count] = n;
				dist[count++] = (u16)(d - 1);
			}
		}
		if (n >= max) {
			/*
			 * As far as a match reaches the two are one: p takes the old
			 * node's place, but not its links that lead nowhere or beyond
			 * p's reach (a link spans less than the ring, or reads wrong).
			 */
			u16 l = far16_get(enc.links, at), r = far16_get(enc.right, at);
			u32 dl = (u32)(u16)(here - l - 1) + 1, dr = (u32)(u16)(here - r - 1) + 1;

			slot_put(small, dl > d && dl <= reach ? l : small.node);
			slot_put(large, dr > d && dr <= reach ? r : large.node);
			break;
		}
		if (far_get(w, (u16)(at + n)) < far_get(w, (u16)(here + n))) {
			slot_put(small, at);
			small.node = at;
			small.larger = 1;
			same_small = n;
			at = far16_get(enc.right, at);
		} else {
			slot_put(large, at);
			large.node = at;
			large.larger = 0;
			same_large = n;
			at = far16_get(enc.links, at);
		}
	}
	return count;
}
#endif
