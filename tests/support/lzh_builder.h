// LZH archives built byte by byte, entry by entry, at any header level: for tests that need exact bytes.
#ifndef TESTS_LZH_BUILDER_H
#define TESTS_LZH_BUILDER_H

#include <string>
#include <vector>

#include "lha_support.h"

inline std::string le(unsigned long v, int bytes)
{
	std::string s;

	for (int i = 0; i < bytes; i++)
		s += (char)(v >> (8 * i));
	return s;
}

inline unsigned char checksum(const std::string &s)
{
	unsigned sum = 0;

	for (unsigned char c : s)
		sum += c;
	return (unsigned char)sum;
}

struct Ext {
	int type;
	std::string data;
};

/* The extensions after the first size field: each with the next one's size at its end. */
inline std::string chain(const std::vector<Ext> &exts, int size_bytes, unsigned long *first)
{
	std::string s;

	*first = exts.empty() ? 0 : 1 + exts[0].data.size() + size_bytes;
	for (size_t i = 0; i < exts.size(); i++) {
		unsigned long next = i + 1 < exts.size() ? 1 + exts[i + 1].data.size() + size_bytes
							 : 0;

		s += (char)exts[i].type + exts[i].data + le(next, size_bytes);
	}
	return s;
}

// Typical DOS stamp: 2024-05-17 10:20:30.
inline const unsigned DOS_DATE = (44 << 9) | (5 << 5) | 17, DOS_TIME = (10 << 11) | (20 << 5) | 15;

struct Entry {
	std::string method = "-lh0-";
	std::string name; // levels 0 and 1: the base header's name
	std::vector<Ext> exts;
	std::string data;	       // packed data
	unsigned long original = ~0ul; // the data's size unless given
	long crc = -1;		       // the data's CRC unless given
	unsigned long unix_time = 1234567890;
	std::string level0_extension; // level 0: after the CRC
	int padding = 0;	      // level 2: bytes after the extensions
	bool header_crc = true;	      // levels 1 to 3: an 0x00 extension with the CRC
};

inline unsigned long original_of(const Entry &e)
{
	return e.original == ~0ul ? e.data.size() : e.original;
}

inline unsigned crc_of(const Entry &e)
{
	return e.crc < 0 ? reference_crc16(e.data) : (unsigned)e.crc;
}

inline std::string level0(const Entry &e)
{
	std::string body = e.method + le(e.data.size(), 4) + le(original_of(e), 4) +
			   le(DOS_TIME, 2) + le(DOS_DATE, 2) + '\x20' + '\0' + (char)e.name.size() +
			   e.name + le(crc_of(e), 2) + e.level0_extension;

	return (char)body.size() + std::string(1, (char)checksum(body)) + body + e.data;
}

/* Levels 1 to 3 put the header's CRC into the 0x00 extension, over the header with it as zeros. */
inline std::vector<Ext> with_crc_field(const Entry &e)
{
	std::vector<Ext> exts;

	if (e.header_crc)
		exts.push_back({0, std::string(2, '\0')});
	exts.insert(exts.end(), e.exts.begin(), e.exts.end());
	return exts;
}

inline std::string put_crc(std::string header, size_t crc_at, bool on)
{
	if (on) {
		unsigned crc = reference_crc16(header);

		header[crc_at] = (char)crc;
		header[crc_at + 1] = (char)(crc >> 8);
	}
	return header;
}

inline std::string level1(const Entry &e)
{
	unsigned long first;
	std::string rest = chain(with_crc_field(e), 2, &first);
	std::string body = e.method + le(e.data.size() + rest.size(), 4) + le(original_of(e), 4) +
			   le(DOS_TIME, 2) + le(DOS_DATE, 2) + '\x20' + '\1' + (char)e.name.size() +
			   e.name + le(crc_of(e), 2) + 'U' + le(first, 2);
	std::string h = (char)body.size() + std::string(1, (char)checksum(body)) + body + rest;

	return put_crc(h, body.size() + 2 + 1, e.header_crc) + e.data;
}

inline std::string level2(const Entry &e)
{
	unsigned long first;
	std::string rest = chain(with_crc_field(e), 2, &first) + std::string(e.padding, '\0');
	std::string h = e.method + le(e.data.size(), 4) + le(original_of(e), 4) +
			le(e.unix_time, 4) + '\x20' + '\2' + le(crc_of(e), 2) + 'U' + le(first, 2) +
			rest;

	h = le(h.size() + 2, 2) + h;
	return put_crc(h, 27, e.header_crc) + e.data;
}

inline std::string level3(const Entry &e)
{
	unsigned long first;
	std::string rest = chain(with_crc_field(e), 4, &first);
	std::string h = le(4, 2) + e.method + le(e.data.size(), 4) + le(original_of(e), 4) +
			le(e.unix_time, 4) + '\x20' + '\3' + le(crc_of(e), 2) + 'U';

	h += le(h.size() + 8 + rest.size(), 4) + le(first, 4) + rest;
	return put_crc(h, 33, e.header_crc) + e.data;
}

inline Entry file(const std::string &name, const std::string &data)
{
	Entry e;

	e.name = name;
	e.exts = {{1, name}};
	e.data = data;
	return e;
}

inline unsigned dos_date(int y, int m, int d)
{
	return (unsigned)((y - 1980) << 9 | m << 5 | d);
}

inline unsigned dos_time(int h, int m, int s)
{
	return (unsigned)(h << 11 | m << 5 | s / 2);
}

// Bits as the compressed formats write them, the first in the top bit of each byte.
struct Bits {
	std::string out;
	unsigned acc = 0;
	int n = 0;

	Bits &put(unsigned v, int bits)
	{
		for (int i = bits - 1; i >= 0; i--) {
			acc = acc << 1 | ((v >> i) & 1);
			if (++n == 8) {
				out += (char)acc;
				acc = 0;
				n = 0;
			}
		}
		return *this;
	}
	std::string bytes() const
	{
		return n ? out + (char)(acc << (8 - n)) : out;
	}
};

// A compressed entry of the method: data is the packed bytes, original the file's size.
inline Entry coded(const std::string &method, const std::string &data, unsigned long original)
{
	Entry e = file("CODED", data);

	e.method = method;
	e.original = original;
	return e;
}

#endif
