/* Huffman code lengths limited to the format's longest code, and their canonical codes. */
#include "encode.h"
#include "../platform/sort.h"

enum { MAX_SYMBOLS = NC, MAX_NODES = 2 * MAX_SYMBOLS };

/* The used symbols by rising frequency, then the tree's nodes: near, shared by every call. */
static u16 order[MAX_SYMBOLS];
static u32 weight[MAX_NODES];
static u16 parent[MAX_NODES];
static u8 depth[MAX_NODES];

/* The used symbols ordered by weight: the sort sees them through this record. */
struct WeightOrder {
	SortRecords records; /* first: the sort hands back its address */
	const u32 *freq;
};

/* Equal weights go by symbol, so that the order is total and the codes never depend on the sort. */
static int weight_after(const SortRecords *records, u32 a, u32 b)
{
	const u32 *freq = ((const WeightOrder *)records)->freq;

	return freq[order[a]] > freq[order[b]] ||
	       (freq[order[a]] == freq[order[b]] && order[a] > order[b]);
}

static void weight_swap(const SortRecords *, u32 a, u32 b)
{
	u16 s = order[a];

	order[a] = order[b];
	order[b] = s;
}

static void sort_by_weight(u16 n, const u32 *freq)
{
	WeightOrder w = {{weight_after, weight_swap}, freq};

	shell_sort(&w.records, 0, n);
}

/*
 * The tree by the two-queue method over the sorted leaves (nodes 0..m-1)
 * and the inner nodes in the order they are made (m..2m-2); each node's
 * depth from its parent's, the root's being 0.
 */
static void tree_depths(u16 m)
{
	u16 leaf = 0, inner = m, made = m;
	u16 i;

	while (made < 2 * m - 1) {
		u16 pick[2];

		for (i = 0; i < 2; i++) {
			if (leaf < m && (inner >= made || weight[leaf] <= weight[inner]))
				pick[i] = leaf++;
			else
				pick[i] = inner++;
		}
		weight[made] = weight[pick[0]] + weight[pick[1]];
		parent[pick[0]] = parent[pick[1]] = made;
		made++;
	}
	depth[2 * m - 2] = 0;
	for (i = (u16)(2 * m - 2); i-- > 0;)
		depth[i] = (u8)(depth[parent[i]] + 1 > 255 ? 255 : depth[parent[i]] + 1);
}

u16 huffman_lengths(const u32 *freq, u16 n, u8 max_bits, u8 *len)
{
	u16 count[MAX_CODE_BITS + 1];
	u16 m = 0, i;
	u32 kraft = 0, full = (u32)1 << max_bits;
	u8 b;

	for (i = 0; i < n; i++) {
		len[i] = 0;
		if (freq[i])
			order[m++] = i;
	}
	if (m < 2)
		return m;
	sort_by_weight(m, freq);
	for (i = 0; i < m; i++)
		weight[i] = freq[order[i]];
	tree_depths(m);

	/* The lengths by count; those over the limit cut to it, then the code mended. */
	for (b = 0; b <= max_bits; b++)
		count[b] = 0;
	for (i = 0; i < m; i++) {
		b = depth[i] > max_bits ? max_bits : depth[i];
		count[b]++;
		kraft += full >> b;
	}
	while (kraft > full) {
		/* A leaf moved down from the deepest level with room frees the least. */
		for (b = (u8)(max_bits - 1); !count[b]; b--)
			;
		count[b]--;
		count[b + 1]++;
		kraft -= full >> (b + 1);
	}
	/* The rarest symbols take the longest codes. */
	b = max_bits;
	for (i = 0; i < m; i++) {
		while (!count[b])
			b--;
		len[order[i]] = b;
		count[b]--;
	}
	return m;
}

void huffman_codes(const u8 *len, u16 n, u16 *code)
{
	u16 count[MAX_CODE_BITS + 1], next[MAX_CODE_BITS + 1];
	u16 i, c = 0;
	u8 b;

	for (b = 0; b <= MAX_CODE_BITS; b++)
		count[b] = 0;
	for (i = 0; i < n; i++)
		count[len[i]]++;
	count[0] = 0;
	for (b = 1; b <= MAX_CODE_BITS; b++) {
		c = (u16)((c + count[b - 1]) << 1);
		next[b] = c;
	}
	for (i = 0; i < n; i++)
		if (len[i])
			code[i] = next[len[i]]++;
}
