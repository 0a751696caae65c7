/* Shell's sort, shared by the packer's Huffman builder and LHAPACK's name store. */
#include "sort.h"

void shell_sort(const SortRecords *records, u32 first, u32 end)
{
	u32 gap = 1, i, j;

	while (gap < (end - first) / 3)
		gap = gap * 3 + 1;
	for (; gap; gap /= 3)
		for (i = first + gap; i < end; i++)
			for (j = i; j >= first + gap && records->after(records, j - gap, j);
			     j -= gap)
				records->swap(records, j - gap, j);
}
