/* What the encoder's parts share while a file is packed: the input window, the match tables, bits out. */
#ifndef PACK_ENCODE_H
#define PACK_ENCODE_H

#include "pack.h"
#include "../lzh/lzh.h"

/*
 * The input is read into a ring in steps of READ_SIZE, never more than a
 * step beyond what a match at the coding position may read, so that a
 * match may reach back almost the whole ring. -lh5-'s ring is 16 KB, the
 * others' 64 KB: each holds its window and the bytes read ahead.
 */
enum { READ_SIZE = 1024, LOOKAHEAD = MAX_MATCH + 1 };

enum { HASH_BITS = 15, HASH_SIZE = 1u << HASH_BITS };

/*
 * Tables of 16-bit entries indexed by 16 bits live in far blocks as two
 * planes, the low bytes and the high bytes, so that each plane is indexed
 * by the entry's own number. On the host the two planes are one array of
 * 16-bit entries over both, so that a hash link is one load.
 */
struct Far16 {
	FarBlock lo, hi;
};

#if PLATFORM_DOS
inline u16 far16_get(Far16 t, u16 i)
{
	return (u16)(far_get(t.lo, i) | far_get(t.hi, i) << 8);
}

inline void far16_put(Far16 t, u16 i, u16 v)
{
	far_put(t.lo, i, (u8)v);
	far_put(t.hi, i, (u8)(v >> 8));
}
#else
/* A host entry, which the block's bytes may also be read or cleared as. */
typedef u16 __attribute__((may_alias)) Entry16;

inline u16 far16_get(Far16 t, u16 i)
{
	return ((const Entry16 *)t.lo)[i];
}

inline void far16_put(Far16 t, u16 i, u16 v)
{
	((Entry16 *)t.lo)[i] = v;
}
#endif

/*
 * The work block holds, in this order: the ring, the links (one for each
 * position a match may reach back to), the default level's codes of a
 * block or the best level's chunk, and the hash heads. The heads take
 * what is left of the block, as a power of two: with fewer heads than
 * hashes a chain holds several hashes and the search passes over the
 * others' positions without counting them, so that the archive is the same
 * whatever the heads' number and only the search's time differs.
 */
enum {
	BLOCK_CODES = 16384,
	/* A code's low byte, its distance's two, and a bit for whether it is a match. */
	CODES_PARAGRAPHS = (3 * BLOCK_CODES + BLOCK_CODES / 8) / 16,
	FEWEST_HEADS_BITS = 11,
};

/*
 * The best level's chunk: each position's byte, the step chosen to reach
 * it (its length less one, 0 for a literal) and the step's distance less
 * one (two planes), in four planes of PLANE_SEGS 64 KB blocks each. On DOS
 * the four planes follow the links in the work block, of the most positions
 * that leave room for the heads and one block of matches; on the host the
 * planes take the first of the work's far blocks, the match cache the rest.
 */
#if PLATFORM_DOS
enum { PLANE_SEGS = 1, LARGEST_CHUNK = 32768L, SMALLEST_CHUNK = 8192, FIRST_CACHE_BLOCK = 0 };
#else
enum { PLANE_SEGS = 4, LARGEST_CHUNK = PLANE_SEGS * 65536L, FIRST_CACHE_BLOCK = 4 * PLANE_SEGS };
#endif

struct Encoder {
	PackWork *work;
	PackReader *in;
	PackWriter *out;
	FarBlock window;
	FarBlock part; /* the block's codes, or the best level's chunk */
	Far16 head, links;
	Far16 right;   /* the match tree's links to larger strings (links: the smaller) */
	u16 ring_mask; /* the ring's size less one */
	u16 link_mask; /* the links' number less one */
	u16 head_mask; /* the heads' number less one */
	u32 pos;       /* the next byte to code */
	u32 filled;    /* bytes read into the window */
	u32 hashed;    /* positions below this are in the hash chains (or trees) */
	u32 max_dist;  /* the method's farthest match */
	u16 crc;
	u8 at_end;   /* the reader has given its last byte */
	u8 np, pbit; /* position codes and the bits that count them */
	int error;   /* PACK_GREW or the writer's code: packing stops */
	u32 limit;
	u32 packed;
	u32 bits; /* bits not yet written, the first in bit 31 */
	u8 count;
	u8 bare_match; /* the last code written was a match whose position took no bits */
	u16 out_used;
	u8 out_buf[1024];
};

extern Encoder enc;

/* The window: bytes read ahead to the coding position's needs, hashed, compared. */
void window_start(void);
void window_end(void);	 /* what the next file's start must clear */
void window_fill(void);	 /* at least LOOKAHEAD bytes from pos, or all there are */
void hash_insert(u32 p); /* p + 2 must have been read */
void hash_insert_upto(u32 end);

inline u8 window_byte(u32 p)
{
	return far_get(enc.window, (u16)p & enc.ring_mask);
}

/* The hash of the three bytes at p: of its chain, or of its tree. */
inline u16 hash_at(u32 p)
{
	u16 h = (u16)(window_byte(p) << 10 ^ window_byte(p + 1) << 5 ^ window_byte(p + 2));

	return (u16)(h & (HASH_SIZE - 1));
}

/* The head of a hash's chain. */
inline u16 head_of(u16 hash)
{
	return (u16)(hash & enc.head_mask);
}

/* Fewer heads than hashes: a chain passes over the other hashes' positions. */
inline bool heads_shared(void)
{
	return enc.head_mask < HASH_SIZE - 1;
}

/* The link of a position (in the ring, as heads and links hold it) to the one before it. */
inline u16 link_of(u16 at)
{
	return (u16)(at & enc.link_mask);
}

/* The farthest a match at p may reach back: the method's, the file's start, the ring's. */
inline u32 reach_back(u32 p)
{
	u32 r = enc.max_dist;

	if (r > p)
		r = p;
	if (r > enc.ring_mask + 1u - (enc.filled - p))
		r = enc.ring_mask + 1u - (enc.filled - p);
	return r;
}

/*
 * The longest match at p along its hash chain, from the nearest: its length
 * (0 for none of MIN_MATCH) and distance. At most chain links are followed;
 * the search ends at a match of nice bytes.
 */
u16 longest_match(u32 p, u16 chain, u16 nice, u16 *dist);

/*
 * Every match at p that is longer than the nearer ones: lengths rising,
 * distances rising. Fills len[] and dist[] (at most max of them); the count.
 */
u8 all_matches(u32 p, u16 chain, u16 *len, u16 *dist, u8 max);

#if !PLATFORM_DOS
/*
 * The best level's finder on the host: each hash's positions in a binary
 * tree ordered by the strings that follow them, the newest at the root.
 * Puts p into its tree and gives what all_matches gives, each length's
 * nearest match, without walking more than cut nodes. Every position is to
 * go in, in order, with max_count 0 where its matches are not wanted.
 */
u8 tree_matches(u32 p, u16 cut, u16 *len, u16 *dist, u8 max_count);
#endif

/* Bits out, the first in the highest bit, through the near buffer to the writer. */
void put_bits(u8 n, u16 v);
void bits_flush(void);

/*
 * Length-limited Huffman code lengths for freq[0..n): the count of used
 * symbols. With one or none, lengths are all 0 and the caller codes it as
 * a single symbol.
 */
u16 huffman_lengths(const u32 *freq, u16 n, u8 max_bits, u8 *len);
/* Canonical codes for lengths: shorter first, each length's in the order of the symbols. */
void huffman_codes(const u8 *len, u16 n, u16 *code);

/* The position symbol of a distance less one: its bit length. */
inline u8 position_symbol(u16 d)
{
	/* A bit scan (BSR on the 386 too, no library call): the best level prices every match by it. */
	return (u8)(d ? 32 - __builtin_clz(d) : 0);
}

/*
 * A block's codes: counted (freq of c and p), then written. The source
 * gives each code in turn: c (a literal, or 256 + length - MIN_MATCH) and
 * for a match the distance less one.
 */
struct BlockStats {
	u32 c[NC];
	u32 p[NP_MAX];
	u32 codes;
};

/* The counts the levels keep while they work: only one level works at a time. */
enum { SHARED_STATS = 6 };
extern BlockStats shared_stats[SHARED_STATS];

void stats_clear(BlockStats *s);
inline void stats_add(BlockStats *s, u16 c, u16 d)
{
	s->c[c]++;
	if (c >= 256)
		s->p[position_symbol(d)]++;
	s->codes++;
}

/* The bits the block would take with its own codes, tables included. */
u32 block_bits(const BlockStats *s);

/* The bits a code took in the last block written (a guess for what it left out). */
u16 last_block_bits(u16 c, u16 d);
void last_block_forget(void);

typedef void (*NextCode)(void *source, u16 *c, u16 *d);
void write_block(const BlockStats *s, NextCode next, void *source);

/* The levels' parses: each codes the whole input, block by block. */
void parse_lazy(void);
void parse_optimal(void);

#endif
