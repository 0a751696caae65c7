// Long streams of each method written by hand from the formats' layout, decoded and beside lhasa.
#include <algorithm>
#include <gtest/gtest.h>

#include "harness.h"
#include "lha_support.h"
#include "lzh_builder.h"

namespace {

enum { NT_SYMBOLS = 19, NC_SYMBOLS = 510 };

// A small generator of its own, so that the streams are the same on every machine.
struct Random {
	unsigned long state;

	unsigned below(unsigned n)
	{
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		return (unsigned)(state >> 33) % n;
	}
};

// The methods as the format describes them: position codes, the bits that count them, the window.
struct StaticMethod {
	const char *name;
	int np, pbit;
	unsigned window;
};

const StaticMethod static_methods[] = {
	{"-lh4-", 14, 4, 4096},
	{"-lh5-", 14, 4, 8192},
	{"-lh6-", 16, 5, 32768},
	{"-lh7-", 17, 5, 65536},
};

void PrintTo(const StaticMethod &m, std::ostream *os)
{
	*os << m.name;
}

// Canonical codes: shorter codes first, each length's codes in the order of their symbols.
std::vector<unsigned> canonical(const std::vector<int> &len)
{
	std::vector<unsigned> code(len.size());
	unsigned next = 0;

	for (int l = 1; l <= 16; l++) {
		for (size_t s = 0; s < len.size(); s++)
			if (len[s] == l)
				code[s] = next++;
		next <<= 1;
	}
	return code;
}

// The Kraft sum of the lengths in units of 2^-16: 65536 for a complete code.
unsigned long kraft(const std::vector<int> &len)
{
	unsigned long sum = 0;

	for (int l : len)
		if (l)
			sum += 1ul << (16 - l);
	return sum;
}

// A complete code over the used symbols, their lengths as even as they can be.
std::vector<int> even_lengths(size_t nsym, const std::vector<int> &used)
{
	std::vector<int> len(nsym, 0);
	int m = (int)used.size(), bits = 0;

	while ((1 << bits) < m)
		bits++;
	for (int i = 0; i < m; i++)
		len[used[i]] = i < (1 << bits) - m ? bits - 1 : bits;
	return len;
}

// A complete code of all nsym symbols with one code of each length from 1 on, two of the longest.
std::vector<int> chain_lengths(size_t nsym)
{
	std::vector<int> len(nsym);

	for (size_t s = 0; s < nsym; s++)
		len[s] = s + 1 < nsym ? (int)s + 1 : (int)nsym - 1;
	return len;
}

// A complete code of all NC symbols in which one 9-bit code gives way to codes of 10 to 16 bits.
std::vector<int> deep_literal_lengths()
{
	const int chain = 8, used = NC_SYMBOLS - chain + 1; // 10 to 16 bits, two of 16: one slot
	std::vector<int> all(used);
	for (int i = 0; i < used; i++)
		all[i] = i;
	std::vector<int> len = even_lengths(used, all), out(NC_SYMBOLS);

	// The last symbol's 9-bit slot becomes the chain, from literal 255 on into the lengths.
	for (int i = 0; i < used - 1; i++)
		out[i < 255 ? i : i + chain] = len[i];
	for (int k = 0; k < chain; k++)
		out[255 + k] = k + 1 < chain ? 10 + k : 16;
	return out;
}

// One literal (symbol < 256) or match (256 + length - 3, and its distance).
struct Token {
	int symbol;
	unsigned distance;
};

int position_symbol(unsigned p)
{
	int n = 0;

	while (p >> n)
		n++;
	return n;
}

/*
 * The lengths of the code-length code or of the position code: 3 bits
 * each, from 7 on a run of ones and a zero; with skip, two bits after the
 * third length give how many zero lengths follow.
 */
void put_small_lengths(Bits &b, const std::vector<int> &len, int nbit, bool skip)
{
	int n = (int)len.size();

	while (n && !len[n - 1])
		n--;
	b.put(n, nbit);
	for (int i = 0; i < n; i++) {
		int l = len[i];

		if (l < 7)
			b.put(l, 3);
		else
			b.put(7, 3).put(((1u << (l - 7)) - 1) << 1, l - 6);
		if (skip && i == 2) {
			int zeros = 0;

			while (zeros < 3 && i + 1 + zeros < n && !len[i + 1 + zeros])
				zeros++;
			b.put(zeros, 2);
			i += zeros;
		}
	}
}

// The literal code's lengths as code-length symbols: a length l as l + 2, runs of zeros as 0, 1, 2.
struct LengthSymbol {
	int symbol, extra, extra_bits;
};

std::vector<LengthSymbol> length_symbols(const std::vector<int> &len)
{
	std::vector<LengthSymbol> out;
	int n = (int)len.size();

	while (n && !len[n - 1])
		n--;
	for (int i = 0; i < n;) {
		int run = 0;

		if (len[i]) {
			out.push_back({len[i] + 2, 0, 0});
			i++;
			continue;
		}
		while (i + run < n && !len[i + run])
			run++;
		i += run;
		while (run) {
			if (run >= 20) {
				int r = std::min(run, 20 + 511);
				out.push_back({2, r - 20, 9});
				run -= r;
			} else if (run >= 3 && run != 19) {
				out.push_back({1, run - 3, 4});
				run = 0;
			} else {
				out.push_back({0, 0, 0});
				run--;
			}
		}
	}
	return out;
}

/*
 * One block of -lh4- to -lh7-: its count of codes, the code-length code,
 * the literal code, the position code, then the codes.
 */
void put_block(Bits &b, const StaticMethod &m, const std::vector<Token> &tokens,
	       const std::vector<int> &clen, const std::vector<int> &plen)
{
	std::vector<LengthSymbol> ls = length_symbols(clen);
	std::vector<int> used_t;
	for (const LengthSymbol &s : ls)
		if (std::find(used_t.begin(), used_t.end(), s.symbol) == used_t.end())
			used_t.push_back(s.symbol);
	std::sort(used_t.begin(), used_t.end());
	std::vector<int> tlen = even_lengths(NT_SYMBOLS, used_t);
	std::vector<unsigned> tcode = canonical(tlen), ccode = canonical(clen),
			      pcode = canonical(plen);

	ASSERT_EQ(kraft(tlen), 65536u);
	ASSERT_EQ(kraft(clen), 65536u);
	ASSERT_EQ(kraft(plen), 65536u);
	b.put((unsigned)tokens.size(), 16);
	put_small_lengths(b, tlen, 5, true);
	int n = (int)clen.size();
	while (n && !clen[n - 1])
		n--;
	b.put(n, 9);
	for (const LengthSymbol &s : ls)
		b.put(tcode[s.symbol], tlen[s.symbol]).put(s.extra, s.extra_bits);
	put_small_lengths(b, plen, m.pbit, false);
	for (const Token &t : tokens) {
		b.put(ccode[t.symbol], clen[t.symbol]);
		if (t.symbol < 256)
			continue;
		unsigned p = t.distance - 1;
		int ps = position_symbol(p);
		b.put(pcode[ps], plen[ps]);
		if (ps > 1)
			b.put(p - (1u << (ps - 1)), ps - 1);
	}
}

// Tokens of the used symbols, their matches within the window and the bytes written so far.
std::vector<Token> tokens_of(Random &r, const StaticMethod &m, const std::vector<int> &clen,
			     const std::vector<int> &plen, int count, std::string &out)
{
	std::vector<int> literals, lengths, positions;
	for (int s = 0; s < NC_SYMBOLS; s++)
		if (clen[s])
			(s < 256 ? literals : lengths).push_back(s);
	for (int s = 0; s < (int)plen.size(); s++)
		if (plen[s])
			positions.push_back(s);
	std::vector<Token> tokens;

	while ((int)tokens.size() < count) {
		if (r.below(2) || out.empty()) {
			int s = literals[r.below((unsigned)literals.size())];
			tokens.push_back({s, 0});
			out += (char)s;
			continue;
		}
		int ps = positions[r.below((unsigned)positions.size())];
		unsigned low = ps > 1 ? 1u << (ps - 1) : (unsigned)ps;
		unsigned p = ps > 1 ? low + r.below(low) : low;
		if (p >= out.size() || p >= m.window)
			continue; // none before the file's first byte: lhasa's history is its own
		int s = lengths[r.below((unsigned)lengths.size())];
		tokens.push_back({s, p + 1});
		for (int i = 0; i < s - 256 + 3; i++)
			out += out[out.size() - (p + 1)];
	}
	return tokens;
}

// Where two long outputs first differ; the length of both when they are the same.
size_t first_difference(const std::string &got, const std::string &want)
{
	size_t i = 0;

	while (i < got.size() && i < want.size() && got[i] == want[i])
		i++;
	return i == got.size() && i == want.size() ? i : std::min(i, want.size() - 1);
}

// The entry of the method's packed bytes decodes to out, in the core and in lhasa.
void expect_as_written(const char *method, const std::string &packed, const std::string &out)
{
	Entry e = coded(method, packed, out.size());

	e.crc = reference_crc16(out);
	std::string archive = level0(e);
	DecodedArchive a = decode_archive(archive);
	ASSERT_EQ(a.entries.size(), 1u);
	EXPECT_EQ(a.entries[0].result, LHA_OK);
	EXPECT_EQ(first_difference(a.entries[0].data, out), out.size());
	std::vector<LhasaEntry> l = lhasa_entries(archive, true);
	ASSERT_EQ(l.size(), 1u);
	EXPECT_TRUE(l[0].data_ok);
	EXPECT_EQ(first_difference(l[0].data, out), out.size());
}

class StaticStream : public testing::TestWithParam<StaticMethod> {};

/*
 * Two blocks: every symbol of both codes used, codes up to 16 bits long,
 * then a sparse literal code with runs of zero lengths of every form and
 * a code-length code with its skip. The matches reach across the window
 * and the output is long enough to lap it.
 */
TEST_P(StaticStream, DecodesAsWritten)
{
	const StaticMethod &m = GetParam();
	Random r = {(unsigned long)m.np * 31 + m.window};
	std::string out;
	Bits b;

	std::vector<int> clen = deep_literal_lengths();
	std::vector<int> plen = chain_lengths(m.np);
	std::vector<Token> tokens = tokens_of(r, m, clen, plen, 1500, out);
	put_block(b, m, tokens, clen, plen);

	std::vector<int> sparse;
	for (int s : {10, 32, 46, 0xe9, 0xff})
		sparse.push_back(s);
	for (int s = 'a'; s <= 'z'; s++)
		sparse.push_back(s);
	for (int len : {3, 4, 5, 6, 7, 8, 10, 13, 16, 40, 100, 255, 256})
		sparse.push_back(256 + len - 3);
	std::sort(sparse.begin(), sparse.end());
	clen = even_lengths(NC_SYMBOLS, sparse);
	std::vector<int> far_positions = {0, 1, 2, m.np - 2, m.np - 1};
	plen = even_lengths(m.np, far_positions);
	tokens = tokens_of(r, m, clen, plen, 1500, out);
	put_block(b, m, tokens, clen, plen);

	ASSERT_GT(out.size(), 65536u + 32768u);
	expect_as_written(m.name, b.bytes(), out);
}

INSTANTIATE_TEST_SUITE_P(Lha, StaticStream, testing::ValuesIn(static_methods),
			 [](const testing::TestParamInfo<StaticMethod> &info) {
				 return test_name(info.param.name);
			 });

// LArc's methods: matches address a ring by absolute position, the first write at start.
struct RingMethod {
	const char *name;
	unsigned ring, start;
	int shortest, longest;
};

const RingMethod ring_methods[] = {
	{"-lzs-", 2048, 2048 - 17, 2, 17},
	{"-lz5-", 4096, 4096 - 18, 3, 18},
};

void PrintTo(const RingMethod &m, std::ostream *os)
{
	*os << m.name;
}

class RingStream : public testing::TestWithParam<RingMethod> {};

/*
 * -lzs- writes a flag bit, then a literal's 8 bits or a match's 11-bit
 * position and 4-bit length; -lz5- a flag byte for each eight items, then
 * a literal's byte or a match's two bytes (the position's low 8 bits, its
 * high 4 over the length's). Matches reach up to the whole ring back, and
 * the output laps the ring many times.
 */
TEST_P(RingStream, DecodesAsWritten)
{
	const RingMethod &m = GetParam();
	bool lzs = m.ring == 2048;
	Random r = {m.ring};
	std::string out, bytes, group;
	Bits b;
	int flags = 0, items = 0;

	for (int i = 0; i < 12000; i++) {
		bool literal = out.empty() || r.below(3) == 0;
		unsigned distance = 0, at = 0, len = 0;

		if (literal) {
			char c = (char)("abcdefgh \n"[r.below(10)] + (r.below(8) == 0 ? 0x80 : 0));

			out += c;
			if (lzs)
				b.put(1, 1).put((u8)c, 8);
			else
				group += c;
		} else {
			unsigned reach = (unsigned)std::min<size_t>(out.size(), m.ring);

			distance = 1 +
				   (r.below(4) ? r.below(std::min(reach, 64u)) : r.below(reach));
			len = m.shortest + r.below(m.longest - m.shortest + 1);
			at = (m.start + (unsigned)out.size() - distance) & (m.ring - 1);
			for (unsigned k = 0; k < len; k++)
				out += out[out.size() - distance];
			if (lzs)
				b.put(0, 1).put(at, 11).put(len - m.shortest, 4);
			else
				group += std::string(1, (char)at) +
					 (char)((at >> 4 & 0xf0) | (len - m.shortest));
		}
		if (!lzs) {
			flags |= literal << items;
			if (++items == 8 || i + 1 == 12000) {
				bytes += (char)flags + group;
				group.clear();
				flags = items = 0;
			}
		}
	}
	ASSERT_GT(out.size(), 65536u);
	expect_as_written(m.name, lzs ? b.bytes() : bytes, out);
}

INSTANTIATE_TEST_SUITE_P(Lha, RingStream, testing::ValuesIn(ring_methods),
			 [](const testing::TestParamInfo<RingMethod> &info) {
				 return test_name(info.param.name);
			 });

} // namespace
