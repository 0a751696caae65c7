// The packer's core driven in memory: a file's bytes packed, wrapped as an archive, unpacked by liblhasa.
#ifndef TESTS_PACK_SUPPORT_H
#define TESTS_PACK_SUPPORT_H

#include <string>

#include "../../pack/pack.h"

struct Packed {
	int result = 0;
	PackResult r{};
	std::string data;
};

// The work memory of each level, taken once and kept for the program's run.
PackWork *pack_work(u8 level);

// input packed by method (PACK_LH5 ...) at level; limit as pack_data takes it.
Packed pack_string(const std::string &input, u8 method, u8 level, u32 limit = 0);
// The same with a work of the caller's.
Packed pack_with(PackWork *work, const std::string &input, u8 method, u32 limit = 0);

// "-lh5-" for PACK_LH5 ...
std::string method_name(u8 method);

// An archive of one entry holding p's data as the packer's result gives it.
std::string archive_of(const Packed &p, u8 method);

// What liblhasa unpacks from that archive, in-process; false when it refuses it or its CRC.
bool lhasa_unpacks(const Packed &p, u8 method, std::string *out);

#endif
