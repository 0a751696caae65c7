// The LHA core's test support: archives decoded in-process, unpacked by lhasa, made by jlha, inputs.
#ifndef TESTS_LHA_SUPPORT_H
#define TESTS_LHA_SUPPORT_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../lha/lha.h"

// One entry as the core gives it: the header, what lha_decode returned, the bytes the writer had.
struct DecodedEntry {
	LhaHeader header;
	std::string link; // lha_link_target after the header
	int result = 0;
	std::string data;
	int writes = 0; // calls of the writer
	bool range_crossed_window_end = false;
};

struct DecodedArchive {
	std::vector<DecodedEntry> entries;
	int end = 0; // what lha_read_header returned last
};

// The core's reader over bytes in memory: {{read_memory, nullptr}, &bytes, 0}.
struct MemoryReader {
	LhaReader reader;
	const std::string *bytes;
	size_t at;
};
u16 read_memory(LhaReader *r, FarBlock block, u16 offset, u16 count);
// The same bytes as a liblhasa input stream's read: its handle a MemoryReader.
int lhasa_read_memory(void *handle, void *buf, size_t len);

// Every entry of the archive's bytes, decoded in-process; refuse_with makes the writer refuse.
DecodedArchive decode_archive(const std::string &bytes, int refuse_with = 0);

// Files and directories by DOS name: upper case, '/' between the parts.
struct Tree {
	std::map<std::string, std::string> files;
	std::set<std::string> dirs;
};

std::string dos_key(const std::string &path);
Tree tree_of(const DecodedArchive &a);
// A folder's files and directories.
Tree tree_of_folder(const std::string &folder);

// Runs a command in folder: its exit status, or -1 when it cannot start.
int run_in(const std::string &folder, const std::vector<std::string> &argv,
	   std::string *output = nullptr);

// Debian's lhasa unpacks archive into folder (emptied first): its exit status.
int lhasa_unpack(const std::string &archive, const std::string &folder);

/*
 * Packs files (paths relative to folder) into archive with jlha's own
 * encoder of method (-lh1-, -lh4-, -lzs-, -lz5- ...) at a header level,
 * through tests/support/JlhaPack.java: the exit status.
 */
int jlha_pack(const std::string &folder, const std::string &archive, const std::string &method,
	      int level, const std::vector<std::string> &files);

// One entry as liblhasa reads it, in-process.
struct LhasaEntry {
	std::string method, path, link; // path: lhasa's directory and file name joined
	unsigned long length = 0, compressed = 0;
	unsigned crc = 0, timestamp = 0;
	int level = 0, os = 0;
	bool symlink = false;
	std::string data;     // when asked for: what lha_reader_read gave
	bool data_ok = false; // its length and CRC are the header's
};

std::vector<LhasaEntry> lhasa_entries(const std::string &bytes, bool with_data);

// Inputs: text of words over lines, bytes no coder can shrink, both from seed.
std::string words_text(size_t size, unsigned seed);
std::string random_bytes(size_t size, unsigned seed);

// CRC-16 bit by bit, as the format defines it, for what the tests build.
inline unsigned reference_crc16(const std::string &data)
{
	unsigned crc = 0;

	for (unsigned char b : data) {
		crc ^= b;
		for (int i = 0; i < 8; i++)
			crc = crc & 1 ? (crc >> 1) ^ 0xa001 : crc >> 1;
	}
	return crc;
}

#endif
