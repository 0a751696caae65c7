/* Shell's sort, shared by the packer's Huffman builder and LHAPACK's name store. */
#include "sort.h"

void shell_sort(const SortRecords *records, u16 first, u16 end)
{
	u16 gap = 1, i, j;

	while (gap < (end - first) / 3)
		gap = (u16)(gap * 3 + 1);
	for (; gap; gap /= 3)
		for (i = (u16)(first + gap); i < end; i++)
			for (j = i; j >= first + gap && records->after(records, (u16)(j - gap), j);
			     j = (u16)(j - gap))
				records->swap(records, (u16)(j - gap), j);
}
