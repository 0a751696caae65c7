/* Shell's sort of records that the caller compares and swaps by index: no recursion, no memory. */
#ifndef PLATFORM_SORT_H
#define PLATFORM_SORT_H

#include "types.h"

/* A sort's view of its records: after says that record a belongs behind record b. */
struct SortRecords {
	int (*after)(const SortRecords *records, u32 a, u32 b);
	void (*swap)(const SortRecords *records, u32 a, u32 b);
};

/*
 * Sorts the records from first up to end, more than 64 K of them if need
 * be (a folder's names). The gaps run 3k + 1 down to 1.
 * The order must be total, so that equal records never meet and the result
 * is the same whichever sort makes it.
 */
void shell_sort(const SortRecords *records, u32 first, u32 end);

#endif
