// The hostile disks' archives, written byte by byte with the shared builder; and the one LHA.EXE they are unpacked with.
#ifndef TESTS_LZH_ARCHIVE_H
#define TESTS_LZH_ARCHIVE_H

#include <string>
#include <vector>

#include "lzh_builder.h"

// The LHA.EXE that the disks of these tests carry: the kit's own, built for the emulated PC.
inline const std::string LHA_EXE = LHA_BIN;

// One stored entry: a file (-lh0-, the data as they are), or a Unix symbolic link to target.
struct LzhEntry {
	std::string name; // stored path, '/' or '\' between its parts
	std::string data;
	std::string link_target; // not empty: a link, stored as "name|target"
};

// A level-1 header from Unix ('U'): a link is a -lhd- entry whose mode (extension 0x50) says so.
inline std::string lzh_entry(const LzhEntry &e)
{
	bool link = !e.link_target.empty();
	unsigned mode = link ? 0120777 : 0100644;
	Entry entry;

	entry.method = link ? "-lhd-" : "-lh0-";
	entry.name = link ? e.name + "|" + e.link_target : e.name;
	entry.data = e.data;
	entry.exts = {{0x50, le(mode, 2)}};
	return level1(entry);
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
