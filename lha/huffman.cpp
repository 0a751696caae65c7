/* Canonical Huffman codes from their lengths: lookup tables and the ranges of the longer codes. */
#include "decoder.h"

int huffman_build(Huffman *t, const u8 *lengths, u16 count, u8 bits)
{
	u16 n[MAX_CODE_BITS + 1];
	u32 next[MAX_CODE_BITS + 1];
	u32 code = 0;
	u16 i, size = (u16)(1u << bits), at = 0;
	u8 len, shift = (u8)(MAX_CODE_BITS - bits);

	t->bits = bits;
	for (len = 0; len <= MAX_CODE_BITS; len++)
		n[len] = 0;
	for (i = 0; i < count; i++)
		n[lengths[i]]++;
	/* Shorter codes first, each length's codes in the order of their symbols. */
	for (len = 1; len <= MAX_CODE_BITS; len++) {
		t->first[len] = code;
		next[len] = code;
		code += (u32)n[len] << (MAX_CODE_BITS - len);
		if (len > t->bits) {
			t->base[len] = at;
			at = (u16)(at + n[len]);
		}
	}
	t->first[MAX_CODE_BITS + 1] = code;
	if (code > (u32)1 << MAX_CODE_BITS)
		return LHA_CORRUPT;
	/* What no code reaches stays bad: an incomplete code is taken, its gaps are not. */
	for (i = 0; i < size; i++)
		t->lookup[i] = ENTRY_BAD;
	for (i = 0; i < count; i++) {
		u16 c, fill;

		len = lengths[i];
		if (!len)
			continue;
		c = (u16)(next[len] >> shift);
		next[len] += (u32)1 << (MAX_CODE_BITS - len);
		if (len <= t->bits) {
			u16 entry = (u16)(i << ENTRY_SYMBOL_SHIFT | len);

			for (fill = (u16)(1u << (t->bits - len)); fill; fill--)
				t->lookup[c++] = entry;
		} else {
			t->lookup[c] = ENTRY_LONG;
			t->sorted[t->base[len]++] = i;
		}
	}
	/* The fill above moved base past each length's symbols; this puts it back where they begin. */
	for (len = (u8)(t->bits + 1); len <= MAX_CODE_BITS; len++)
		t->base[len] = (u16)(t->base[len] - n[len]);
	return 0;
}

void huffman_single(Huffman *t, u16 symbol, u8 bits)
{
	u16 i, size = (u16)(1u << bits);

	t->bits = bits;
	for (i = 0; i < size; i++)
		t->lookup[i] = (u16)(symbol << ENTRY_SYMBOL_SHIFT);
}

u16 huffman_long(const Huffman *t, u16 next)
{
	u32 v = next;
	u8 len;

	if (t->lookup[next >> (MAX_CODE_BITS - t->bits)] == ENTRY_LONG)
		for (len = (u8)(t->bits + 1); len <= MAX_CODE_BITS; len++)
			if (v < t->first[len + 1]) {
				u8 shift = (u8)(MAX_CODE_BITS - len);

				return (u16)(t->sorted[t->base[len] +
						       ((v - t->first[len]) >> shift)]
						     << ENTRY_SYMBOL_SHIFT |
					     len);
			}
	return ENTRY_BAD;
}
