/* Stands in for the packing core until it lands: every file reads as one that does not shrink. */
#include "../pack/pack.h"

int pack_work_alloc(PackWork *work, u8 level)
{
	work->level = level;
	work->cache_blocks = 0;
	return PACK_OK;
}

void pack_work_free(PackWork *)
{
}

int pack_data(PackWork *, u8, PackReader *, PackWriter *, u32, PackResult *result)
{
	result->original = result->packed = 0;
	result->crc = 0;
	return PACK_GREW;
}
