// The packer's core driven in memory: a file's bytes packed, wrapped as an archive, unpacked by liblhasa.
#include "pack_support.h"

#include <algorithm>
#include <cstring>

#include "lha_support.h"
#include "lzh_builder.h"

namespace {

// Packs a string through the packer's reader and writer callbacks and has liblhasa check the
// outcome. pack_string takes the shared work of its level and hands it to pack_with; lhasa_unpacks
// wraps the Packed result with archive_of and reads it back. The callbacks cast to StringReader
// and StringWriter, so the packer's struct must stay their first member.
struct StringReader {
	PackReader reader;
	const std::string *bytes;
	size_t at;
};

u16 read_string(PackReader *r, FarBlock block, u16 offset, u16 count)
{
	StringReader *s = (StringReader *)r;
	size_t n = std::min<size_t>(count, s->bytes->size() - s->at);

	memcpy(block + offset, s->bytes->data() + s->at, n);
	s->at += n;
	return (u16)n;
}

struct StringWriter {
	PackWriter writer;
	std::string *bytes;
};

int write_string(PackWriter *w, const u8 *data, u16 count)
{
	((StringWriter *)w)->bytes->append((const char *)data, count);
	return 0;
}

} // namespace

// level indexes both arrays, so it must be 0 or 1. A failed allocation is not marked as taken, and
// the next call tries again.
PackWork *pack_work(u8 level)
{
	static PackWork work[2];
	static bool taken[2];

	if (!taken[level]) {
		if (pack_work_alloc(&work[level], level, PACK_LH7, 0xffff) != PACK_OK)
			return nullptr;
		taken[level] = true;
	}
	return &work[level];
}

Packed pack_with(PackWork *work, const std::string &input, u8 method, u32 limit)
{
	Packed p;
	StringReader in = {{read_string}, &input, 0};
	StringWriter out = {{write_string}, &p.data};

	// Turns a null from pack_work into a result code, so pack_string need not check it.
	if (!work) {
		p.result = PACK_NO_MEMORY;
		return p;
	}
	p.result = pack_data(work, method, &in.reader, &out.writer, limit, &p.r);
	return p;
}

Packed pack_string(const std::string &input, u8 method, u8 level, u32 limit)
{
	return pack_with(pack_work(level), input, method, limit);
}

std::string method_name(u8 method)
{
	return std::string("-lh") + (char)('0' + method) + "-";
}

std::string archive_of(const Packed &p, u8 method)
{
	Entry e;

	e.method = method_name(method);
	e.name = "DATA.BIN";
	e.data = p.data;
	// Size and CRC come from the packer's own report, so data_ok in lhasa_unpacks tests that
	// report too.
	e.original = p.r.original;
	e.crc = p.r.crc;
	return level0(e) + std::string(1, '\0');
}

bool lhasa_unpacks(const Packed &p, u8 method, std::string *out)
{
	std::vector<LhasaEntry> entries = lhasa_entries(archive_of(p, method), true);

	if (entries.size() != 1)
		return false;
	*out = entries[0].data;
	return entries[0].data_ok;
}
