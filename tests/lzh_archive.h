// LZH archives written by hand, byte by byte, for the tests; and the one LHA.EXE they are unpacked with.
#ifndef TESTS_LZH_ARCHIVE_H
#define TESTS_LZH_ARCHIVE_H

#include <string>
#include <vector>

// The LHA.EXE that the disks of these tests carry: the kit's own, built for the emulated PC.
inline const std::string LHA_EXE = LHA_BIN;

// One stored entry: a file (-lh0-, the data as they are), or a Unix symbolic link to target.
struct LzhEntry {
	std::string name;	// stored path, '/' or '\' between its parts
	std::string data;
	std::string link_target;	// not empty: a link, stored as "name|target"
};

inline std::string lzh_le(unsigned long v, int bytes)
{
	std::string s;

	for (int i = 0; i < bytes; i++)
		s += (char)((v >> (8 * i)) & 0xff);
	return s;
}

// CRC-16 as LHA keeps it: polynomial 0x8005 reflected, from 0.
inline unsigned lzh_crc16(const std::string &data)
{
	unsigned crc = 0;

	for (unsigned char c : data) {
		crc ^= c;
		for (int bit = 0; bit < 8; bit++)
			crc = crc & 1 ? (crc >> 1) ^ 0xa001 : crc >> 1;
	}
	return crc;
}

// A level-1 header from Unix ('U') with its mode in extended header 0x50, then the data.
inline std::string lzh_entry(const LzhEntry &e)
{
	bool link = !e.link_target.empty();
	std::string name = link ? e.name + "|" + e.link_target : e.name;
	// 0x50: the Unix mode; then the size of the next extended header, 0: none.
	std::string mode = std::string(1, '\x50') + lzh_le(link ? 0120777 : 0100644, 2);
	std::string ext = mode + lzh_le(0, 2);
	std::string basic = std::string(link ? "-lhd-" : "-lh0-") +
			    lzh_le(e.data.size() + ext.size(), 4) + lzh_le(e.data.size(), 4) +
			    lzh_le(0x21210000, 4) /* 1 September 1996 */ + "\x20" "\x01" +
			    (char)name.size() + name + lzh_le(lzh_crc16(e.data), 2) + "U" +
			    lzh_le(mode.size() + 2, 2);
	unsigned sum = 0;

	for (unsigned char c : basic)
		sum += c;
	return std::string(1, (char)basic.size()) + (char)(sum & 0xff) + basic + ext + e.data;
}

// The entries one after another, and the 0 byte that ends an archive.
inline std::string lzh_archive(const std::vector<LzhEntry> &entries)
{
	std::string a;

	for (const LzhEntry &e : entries)
		a += lzh_entry(e);
	return a + std::string(1, '\0');
}

#endif
