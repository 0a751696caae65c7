/* -lh1-: LHarc's adaptive Huffman code for literals and lengths, a fixed code for positions. */
#include "decoder.h"

enum { THRESHOLD = 3 };	    /* symbol 256 is the shortest match */
enum { MAX_FREQ = 0x8000 }; /* the root's count at which all counts are halved */
enum { POSITION_LOW_BITS = 6 };

/* The upper six bits of a position: how many codes of each length, from 3 bits to 8. */
static const u8 position_code_counts[] = {1, 3, 8, 12, 24, 16};
enum { POSITION_SHORTEST = 3 };

static Lh1Tables &t = tables.lh1;

/*
 * Nodes are kept in order of their counts, which the code's sibling
 * property needs: node k + 1 never counts less than node k. The leaves
 * start as nodes 0 to 313, each internal node over two neighbours.
 */
static void start_tree(void)
{
	u16 i, j;

	for (i = 0; i < LH1_SYMBOLS; i++) {
		t.freq[i] = 1;
		t.son[i] = (u16)(i + LH1_NODES);
		t.parent[i + LH1_NODES] = i;
	}
	for (i = 0, j = LH1_SYMBOLS; j < LH1_NODES; i = (u16)(i + 2), j++) {
		t.freq[j] = (u16)(t.freq[i] + t.freq[i + 1]);
		t.son[j] = i;
		t.parent[i] = t.parent[i + 1] = j;
	}
	/* Past the root, a count no node reaches ends the search for a node to swap with. */
	t.freq[LH1_NODES] = 0xffff;
	t.parent[LH1_ROOT] = 0;
}

/* Points each node's children (or its leaf) back at it. */
static void link_parents(void)
{
	u16 i;

	for (i = 0; i < LH1_NODES; i++) {
		u16 s = t.son[i];

		t.parent[s] = i;
		if (s < LH1_NODES)
			t.parent[s + 1] = i;
	}
}

/*
 * The counts have reached MAX_FREQ: the leaves keep their order with their
 * counts halved (rounding up), and the internal nodes are made again, each
 * over the next two nodes, placed after every node that counts no more.
 */
static void rebuild_tree(void)
{
	u16 i, j, k;

	for (i = 0, j = 0; i < LH1_NODES; i++)
		if (t.son[i] >= LH1_NODES) {
			t.freq[j] = (u16)((t.freq[i] + 1) / 2);
			t.son[j] = t.son[i];
			j++;
		}
	for (i = 0, j = LH1_SYMBOLS; j < LH1_NODES; i = (u16)(i + 2), j++) {
		u16 f = (u16)(t.freq[i] + t.freq[i + 1]);

		for (k = j; t.freq[k - 1] > f; k--) {
			t.freq[k] = t.freq[k - 1];
			t.son[k] = t.son[k - 1];
		}
		t.freq[k] = f;
		t.son[k] = i;
	}
	link_parents();
}

/* Counts one more of symbol, moving nodes as the order of the counts needs. */
static void update(u16 symbol)
{
	u16 c;

	if (t.freq[LH1_ROOT] == MAX_FREQ)
		rebuild_tree();
	c = t.parent[symbol + LH1_NODES];
	do {
		u16 k = ++t.freq[c], l = (u16)(c + 1);

		if (k > t.freq[l]) {
			u16 i, j;

			/* The last node that counts less than c now does takes c's place. */
			while (k > t.freq[l + 1])
				l++;
			t.freq[c] = t.freq[l];
			t.freq[l] = k;
			i = t.son[c];
			j = t.son[l];
			t.son[l] = i;
			t.son[c] = j;
			t.parent[i] = l;
			if (i < LH1_NODES)
				t.parent[i + 1] = l;
			t.parent[j] = c;
			if (j < LH1_NODES)
				t.parent[j + 1] = c;
			c = l;
		}
		c = t.parent[c];
	} while (c);
}

static u16 decode_symbol(void)
{
	u16 c = t.son[LH1_ROOT];

	while (c < LH1_NODES) {
		c = (u16)(c + bits_get(1));
		c = t.son[c];
	}
	c = (u16)(c - LH1_NODES);
	update(c);
	return c;
}

void decode_lh1(void)
{
	u16 i, s = 0;
	u8 len;

	start_tree();
	for (len = 0; len < ARRAY_SIZE(position_code_counts); len++)
		for (i = 0; i < position_code_counts[len]; i++)
			t.pos_len[s++] = (u8)(len + POSITION_SHORTEST);
	t.pos.lookup = t.pos_lookup;
	t.pos.sorted = t.pos_sorted;
	huffman_build(&t.pos, t.pos_len, s, P_BITS);
	while (decoder.left && !decoder.error) {
		u16 c = decode_symbol();

		if (c < 256) {
			put_literal((u8)c);
		} else {
			u16 position = huffman_decode(&t.pos);

			position = (u16)(position << POSITION_LOW_BITS |
					 bits_get(POSITION_LOW_BITS));
			put_match(position, (u16)(c - 256 + THRESHOLD));
		}
	}
}
