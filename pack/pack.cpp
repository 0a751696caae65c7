/* The core's entry: the work memory taken for a level, a file packed by a method. */
#include "encode.h"

/* The parts of the work block for a method at a level, in paragraphs. */
struct Parts {
	u16 ring, links, part;
	u16 fewest_heads, most_heads;
};

static const LzhMethod *method_of(u8 method)
{
	char name[] = {'-', 'l', 'h', (char)('0' + method), '-', 0};

	/* The packer writes -lh5-, -lh6- and -lh7-, the methods named by their digit. */
	return method >= PACK_LH5 && method <= PACK_LH7 ? lzh_method(name) : 0;
}

/*
 * The host's match tree wants the whole 64 KB ring and a head for each
 * hash; otherwise the ring is 16 KB where the window is 8 KB and a link is
 * kept for each position of the window.
 */
static Parts parts_of(u8 level, const LzhMethod *m, u32 chunk)
{
	Parts k;

	k.ring = m->window_bits <= 13 ? 1024 : 4096;
	k.links = (u16)((1ul << m->window_bits) / 8);
	k.fewest_heads = (1u << FEWEST_HEADS_BITS) / 8;
	k.most_heads = HASH_SIZE / 8;
	k.part = CODES_PARAGRAPHS;
	if (level == PACK_BEST) {
#if PLATFORM_DOS
		k.part = (u16)(4 * chunk / 16);
#else
		(void)chunk;
		k.ring = 4096;
		k.links = 8192;
		k.part = 8192;
		k.fewest_heads = k.most_heads;
#endif
	}
	return k;
}

static u32 fixed_paragraphs(const Parts &k)
{
	return (u32)k.ring + k.links + k.part;
}

int pack_work_alloc(PackWork *work, u8 level, u8 method, u16 most)
{
	const LzhMethod *m = method_of(method);
	FarBlock probe;
	u16 largest = 0;
	u32 room, want;
	Parts k;

	work->level = level;
	work->cache_blocks = 0;
	work->heads_known = 0;
	work->chunk = LARGEST_CHUNK;
	if (!m)
		return PACK_NO_MEMORY;
	/* Asked for more than there is, DOS says how much there is in one block. */
	if (!far_alloc(0xffff, &probe, &largest))
		far_free(probe);
	room = largest < most ? largest : most;
	k = parts_of(level, m, work->chunk);
	/* The default level leaves 64 KB for other needs, such as names, where there is more. */
	if (level != PACK_BEST)
		room = room > 4096 ? room - 4096 : 0;
#if PLATFORM_DOS
	/*
	 * The best level keeps room for one block of matches and halves its
	 * chunk until a head for every hash fits beside it: a chain that holds
	 * other hashes is slow to walk past a long run of one byte.
	 */
	if (level == PACK_BEST) {
		room = room > 4097 ? room - 4097 : 0;
		while (work->chunk > SMALLEST_CHUNK && fixed_paragraphs(k) + k.most_heads > room) {
			work->chunk /= 2;
			k = parts_of(level, m, work->chunk);
		}
	}
#endif
	want = fixed_paragraphs(k) + k.most_heads;
	if (want > room)
		want = room;
	if (want < fixed_paragraphs(k) + k.fewest_heads)
		want = fixed_paragraphs(k) + k.fewest_heads;
	work->paragraphs = (u16)want;
	if (far_alloc(work->paragraphs, &work->base, &largest))
		return PACK_NO_MEMORY;
		/* DOS leaves a block as it was; the emulated PC gives it zeroed, heads and all. */
#if PLATFORM_DOS
	work->zeroed = 0;
#else
	work->zeroed = 1;
#endif
	if (level != PACK_BEST)
		return PACK_OK;
	/* The best level takes as many blocks as there are, up to its most, and needs one for matches. */
	while (work->cache_blocks < PACK_CACHE_BLOCKS &&
	       !far_alloc(4096, &work->cache[work->cache_blocks], &largest))
		work->cache_blocks++;
	if (work->cache_blocks <= FIRST_CACHE_BLOCK) {
		pack_work_free(work);
		return PACK_NO_MEMORY;
	}
	return PACK_OK;
}

u32 pack_work_paragraphs(u8 level, u8 method)
{
	const LzhMethod *m = method_of(method);
	Parts k;

	if (!m)
		return 0;
#if PLATFORM_DOS
	k = parts_of(level, m, SMALLEST_CHUNK);
#else
	k = parts_of(level, m, LARGEST_CHUNK);
#endif
	return fixed_paragraphs(k) + k.fewest_heads +
	       (level == PACK_BEST ? (FIRST_CACHE_BLOCK + 1) * 4096L : 0);
}

u32 pack_work_most_paragraphs(u8 method)
{
	const LzhMethod *m = method_of(method);
	Parts k;

	if (!m)
		return 0;
	k = parts_of(PACK_DEFAULT, m, LARGEST_CHUNK);
	return fixed_paragraphs(k) + k.most_heads;
}

/*
 * Lays the work block out for the method: PACK_OK, or PACK_NO_MEMORY for a
 * method larger than the block was taken for.
 */
static int lay_out(PackWork *work, const LzhMethod *m)
{
	Parts k = parts_of(work->level, m, work->chunk);
	u32 at = 0, heads = k.most_heads;
	FarBlock base = work->base;

	if (fixed_paragraphs(k) + k.fewest_heads > work->paragraphs)
		return PACK_NO_MEMORY;
	while (fixed_paragraphs(k) + heads > work->paragraphs)
		heads /= 2;
	enc.window = far_advance(base, 0);
	enc.ring_mask = (u16)(k.ring * 16u - 1);
	at += k.ring;
	enc.links.lo = far_advance(base, (u16)at);
	enc.links.hi = far_advance(base, (u16)(at + k.links / 2));
	enc.link_mask = (u16)(k.links * 8u - 1);
	at += k.links;
	enc.part = far_advance(base, (u16)at);
	enc.right.lo = enc.part;
	enc.right.hi = far_advance(base, (u16)(at + k.part / 2));
	at += k.part;
	enc.head.lo = far_advance(base, (u16)at);
	enc.head.hi = far_advance(base, (u16)(at + heads / 2));
	enc.head_mask = (u16)(heads * 8u - 1);
	return PACK_OK;
}

void pack_work_free(PackWork *work)
{
	while (work->cache_blocks)
		far_free(work->cache[--work->cache_blocks]);
	far_free(work->base);
}

BlockStats shared_stats[SHARED_STATS];

void stats_clear(BlockStats *s)
{
	u16 i;

	for (i = 0; i < NC; i++)
		s->c[i] = 0;
	for (i = 0; i < NP_MAX; i++)
		s->p[i] = 0;
	s->codes = 0;
}

int pack_data(PackWork *work, u8 method, PackReader *in, PackWriter *out, u32 limit,
	      PackResult *result)
{
	const LzhMethod *m = method_of(method);

	result->original = result->packed = 0;
	result->crc = 0;
	if (!m)
		return PACK_BAD_METHOD;
	if (lay_out(work, m))
		return PACK_NO_MEMORY;
	/* The heads of the last file are found again only where they lie in the same places. */
	if (work->last_method != method)
		work->heads_known = 0;
	work->last_method = method;
	enc.np = m->np;
	enc.pbit = m->pbit;
	enc.max_dist = 1ul << m->window_bits;
	enc.work = work;
	enc.in = in;
	enc.out = out;
	enc.limit = limit;
	enc.packed = 0;
	enc.error = 0;
	enc.bits = 0;
	enc.count = 0;
	enc.bare_match = 0;
	enc.out_used = 0;
	window_start();
	if (work->level == PACK_BEST)
		parse_optimal();
	else
		parse_lazy();
	if (!enc.error)
		bits_flush();
	window_end();
	result->original = enc.filled;
	result->packed = enc.packed;
	result->crc = enc.crc;
	return enc.error;
}
