/* A block of -lh5- codes: its three Huffman codes made from its counts, their tables, its codes. */
#include "encode.h"

/* A block's codes: the lengths and the codes of c, p and the code-length code t. */
struct Codes {
	u8 c_len[NC], p_len[NP_MAX], t_len[NT];
	u16 c_code[NC], p_code[NP_MAX], t_code[NT];
	u32 t_freq[NT];
	u16 c_used, p_used, t_used;
	u16 c_n, p_n, t_n; /* up to the last length not 0 */
	u32 t_extra;	   /* the bits after t symbols 1 and 2 */
};

static Codes k;

/* The lengths of the last block written, for the default level's choices: 0 before the first. */
static u8 last_c_len[NC], last_p_len[NP_MAX];

void last_block_forget(void)
{
	u16 i;

	for (i = 0; i < NC; i++)
		last_c_len[i] = 0;
	for (i = 0; i < NP_MAX; i++)
		last_p_len[i] = 0;
}

u16 last_block_bits(u16 c, u16 d)
{
	u8 bits = last_c_len[c] ? last_c_len[c] : (c < 256 ? 9 : 11);

	if (c >= 256) {
		u8 p = position_symbol(d);

		bits = (u8)(bits + (last_p_len[p] ? last_p_len[p] : 5) + (p > 1 ? p - 1 : 0));
	}
	return bits;
}

static u16 last_used(const u8 *len, u16 n)
{
	while (n && !len[n - 1])
		n--;
	return n;
}

/* The only symbol of a code of one (or none): 0 for none. */
static u16 only_symbol(const u32 *freq, u16 n)
{
	u16 i;

	for (i = 0; i < n; i++)
		if (freq[i])
			return i;
	return 0;
}

/*
 * The c code's lengths as t symbols: 0 one zero, 1 and 4 bits 3 to 18
 * zeros, 2 and 9 bits 20 or more zeros, 2 + length otherwise. Counted into
 * t_freq (write 0) or written; the extra bits they take.
 */
static u32 walk_c_lengths(int write)
{
	u32 extra = 0;
	u16 i = 0, n = k.c_n;

	while (i < n) {
		u16 run = 0, t;

		while (i + run < n && !k.c_len[i + run])
			run++;
		if (!run) {
			t = (u16)(k.c_len[i++] + 2);
			if (write)
				put_bits(k.t_len[t], k.t_code[t]);
			else
				k.t_freq[t]++;
			continue;
		}
		i = (u16)(i + run);
		if (run == 19) {
			/* One zero and a run of 18: no symbol stands for 19. */
			if (write)
				put_bits(k.t_len[0], k.t_code[0]);
			else
				k.t_freq[0]++;
			run = 18;
		}
		if (run <= 2) {
			while (run--) {
				if (write)
					put_bits(k.t_len[0], k.t_code[0]);
				else
					k.t_freq[0]++;
			}
		} else if (run <= 18) {
			if (write) {
				put_bits(k.t_len[1], k.t_code[1]);
				put_bits(4, (u16)(run - 3));
			} else {
				k.t_freq[1]++;
			}
			extra += 4;
		} else {
			if (write) {
				put_bits(k.t_len[2], k.t_code[2]);
				put_bits(CBIT, (u16)(run - 20));
			} else {
				k.t_freq[2]++;
			}
			extra += CBIT;
		}
	}
	return extra;
}

static void make_codes(const BlockStats *s)
{
	u16 i;

	k.c_used = huffman_lengths(s->c, NC, MAX_CODE_BITS, k.c_len);
	k.p_used = huffman_lengths(s->p, enc.np, MAX_CODE_BITS, k.p_len);
	k.c_n = last_used(k.c_len, NC);
	k.p_n = last_used(k.p_len, enc.np);
	for (i = 0; i < NT; i++)
		k.t_freq[i] = 0;
	k.t_used = 0;
	k.t_n = 0;
	k.t_extra = 0;
	if (k.c_used >= 2) {
		k.t_extra = walk_c_lengths(0);
		k.t_used = huffman_lengths(k.t_freq, NT, MAX_CODE_BITS, k.t_len);
		k.t_n = last_used(k.t_len, NT);
	}
}

/* A length of the t or p table: 3 bits, from 7 on 7 and a run of ones ended by a zero. */
static u8 small_length_bits(u8 len)
{
	return len < 7 ? 3 : (u8)(len - 3);
}

static void put_small_length(u8 len)
{
	if (len < 7) {
		put_bits(3, len);
		return;
	}
	put_bits(3, 7);
	put_bits((u8)(len - 6), (u16)(((1u << (len - 7)) - 1) << 1));
}

/* The bits of the t table (with a single form for one symbol or none). */
static u32 t_table_bits(void)
{
	u32 bits = TBIT;
	u16 i;

	if (k.t_used < 2)
		return 2 * TBIT;
	for (i = 0; i < k.t_n; i++) {
		bits += small_length_bits(k.t_len[i]);
		if (i == 2) {
			u16 z = 0;

			while (z < 3 && i + 1 + z < k.t_n && !k.t_len[i + 1 + z])
				z++;
			bits += 2;
			i = (u16)(i + z);
		}
	}
	return bits;
}

static void put_t_table(void)
{
	u16 i;

	if (k.t_used < 2) {
		put_bits(TBIT, 0);
		put_bits(TBIT, only_symbol(k.t_freq, NT));
		return;
	}
	put_bits(TBIT, k.t_n);
	for (i = 0; i < k.t_n; i++) {
		put_small_length(k.t_len[i]);
		if (i == 2) {
			u16 z = 0;

			while (z < 3 && i + 1 + z < k.t_n && !k.t_len[i + 1 + z])
				z++;
			put_bits(2, z);
			i = (u16)(i + z);
		}
	}
}

static u32 p_table_bits(void)
{
	u32 bits = enc.pbit;
	u16 i;

	if (k.p_used < 2)
		return 2u * enc.pbit;
	for (i = 0; i < k.p_n; i++)
		bits += small_length_bits(k.p_len[i]);
	return bits;
}

u32 block_bits(const BlockStats *s)
{
	u32 bits = 16;
	u16 i;

	make_codes(s);
	bits += t_table_bits() + p_table_bits();
	if (k.c_used < 2) {
		bits += 2 * CBIT;
	} else {
		bits += CBIT + k.t_extra;
		for (i = 0; i < NT; i++)
			bits += k.t_freq[i] * k.t_len[i];
		for (i = 0; i < NC; i++)
			bits += s->c[i] * k.c_len[i];
	}
	for (i = 0; i < enc.np; i++)
		bits += s->p[i] * (k.p_len[i] + (i > 1 ? i - 1u : 0u));
	return bits;
}

void write_block(const BlockStats *s, NextCode next, void *source)
{
	u16 i;

	make_codes(s);
	for (i = 0; i < NC; i++)
		last_c_len[i] = k.c_len[i];
	for (i = 0; i < NP_MAX; i++)
		last_p_len[i] = i < enc.np ? k.p_len[i] : 0;
	huffman_codes(k.c_len, NC, k.c_code);
	huffman_codes(k.p_len, enc.np, k.p_code);
	huffman_codes(k.t_len, NT, k.t_code);
	put_bits(16, (u16)s->codes);
	put_t_table();
	if (k.c_used < 2) {
		put_bits(CBIT, 0);
		put_bits(CBIT, only_symbol(s->c, NC));
	} else {
		put_bits(CBIT, k.c_n);
		walk_c_lengths(1);
	}
	if (k.p_used < 2) {
		put_bits(enc.pbit, 0);
		put_bits(enc.pbit, only_symbol(s->p, enc.np));
	} else {
		put_bits(enc.pbit, k.p_n);
		for (i = 0; i < k.p_n; i++)
			put_small_length(k.p_len[i]);
	}
	for (u32 n = 0; n < s->codes && !enc.error; n++) {
		u16 c, d;

		next(source, &c, &d);
		if (k.c_used >= 2)
			put_bits(k.c_len[c], k.c_code[c]);
		enc.bare_match = 0;
		if (c >= 256) {
			u8 p = position_symbol(d);

			if (k.p_used >= 2)
				put_bits(k.p_len[p], k.p_code[p]);
			if (p > 1)
				put_bits((u8)(p - 1), d);
			enc.bare_match = k.p_used < 2 && p <= 1;
		}
	}
}
