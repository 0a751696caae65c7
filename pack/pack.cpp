/* The core's entry: the work memory taken for a level, a file packed by a method. */
#include "encode.h"

int pack_work_alloc(PackWork *work, u8 level)
{
	u16 largest;

	work->level = level;
	work->cache_blocks = 0;
	work->heads_known = 0;
	if (far_alloc(level == PACK_BEST ? (u16)BEST_PARAGRAPHS : (u16)DEFAULT_PARAGRAPHS,
		      &work->base, &largest))
		return PACK_NO_MEMORY;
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

u32 pack_work_paragraphs(u8 level)
{
	if (level != PACK_BEST)
		return DEFAULT_PARAGRAPHS;
	return BEST_PARAGRAPHS + (FIRST_CACHE_BLOCK + 1) * 4096L;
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
	char name[] = {'-', 'l', 'h', (char)('0' + method), '-', 0};
	const LzhMethod *m;

	result->original = result->packed = 0;
	result->crc = 0;
	/* The packer writes -lh5-, -lh6- and -lh7-, the methods named by their digit. */
	m = method >= PACK_LH5 && method <= PACK_LH7 ? lzh_method(name) : 0;
	if (!m)
		return PACK_BAD_METHOD;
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
