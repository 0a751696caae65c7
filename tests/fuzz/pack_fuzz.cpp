// Fuzzes the packer's core: any bytes packed by any method at either level, unpacked by liblhasa in-process, give the bytes back.
// At the default level the least work, whose heads many hashes share, packs the same bytes as the most.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lha_reader.h>

#include "../../lha/lha.h"
#include "../../pack/pack.h"

namespace {

struct Input {
	PackReader reader;
	const uint8_t *data;
	size_t size, at;
};

u16 read_input(PackReader *r, FarBlock block, u16 offset, u16 count)
{
	Input *in = (Input *)r;
	size_t n = in->size - in->at < count ? in->size - in->at : count;

	// A block's range never crosses the end of its 64 KB.
	if ((unsigned)offset + count > 0x10000)
		abort();
	memcpy(block + offset, in->data + in->at, n);
	in->at += n;
	return (u16)n;
}

struct Output {
	PackWriter writer;
	std::string bytes;
};

int write_output(PackWriter *w, const u8 *data, u16 count)
{
	((Output *)w)->bytes.append((const char *)data, count);
	return 0;
}

std::string le(unsigned long v, int bytes)
{
	std::string s;

	for (int i = 0; i < bytes; i++)
		s += (char)(v >> (8 * i));
	return s;
}

// A level 0 archive of one entry.
std::string archive(const std::string &method, const std::string &packed, const PackResult &r)
{
	std::string body = method + le(packed.size(), 4) + le(r.original, 4) + le(0, 4) + '\x20' +
			   '\0' + '\1' + 'F' + le(r.crc, 2);
	unsigned sum = 0;

	for (unsigned char c : body)
		sum += c;
	return (char)body.size() + std::string(1, (char)sum) + body + packed + std::string(1, '\0');
}

struct Memory {
	const std::string *bytes;
	size_t at;
};

int lhasa_read(void *handle, void *buf, size_t len)
{
	Memory *m = (Memory *)handle;
	size_t n = m->bytes->size() - m->at < len ? m->bytes->size() - m->at : len;

	memcpy(buf, m->bytes->data() + m->at, n);
	m->at += n;
	return n || !len ? (int)n : -1;
}

unsigned crc_of(const uint8_t *p, size_t n)
{
	unsigned crc = 0;

	while (n--) {
		crc ^= *p++;
		for (int i = 0; i < 8; i++)
			crc = crc & 1 ? (crc >> 1) ^ 0xa001 : crc >> 1;
	}
	return crc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static PackWork work[2];
	static bool taken[2];

	if (!size)
		return 0;
	// The first byte chooses: the method, the level, whether the file's size limits.
	u8 method = (u8)(PACK_LH5 + data[0] % 3);
	u8 level = data[0] & 4 ? PACK_BEST : PACK_DEFAULT;
	bool limited = data[0] & 8;
	data++;
	size--;
	if (!taken[level]) {
		if (pack_work_alloc(&work[level], level, PACK_LH7, 0xffff) != PACK_OK)
			abort();
		taken[level] = true;
	}
	Input in = {{read_input}, data, size, 0};
	Output out = {{write_output}, ""};
	PackResult r;
	int result = pack_data(&work[level], method, &in.reader, &out.writer,
			       limited ? (u32)size : 0, &r);

	if (result == PACK_GREW) {
		if (!limited || out.bytes.size() > size)
			abort();
		return 0;
	}
	if (result != PACK_OK || r.original != size || r.packed != out.bytes.size() ||
	    r.crc != crc_of(data, size) || (limited && size && r.packed >= size))
		abort();
	if (level == PACK_DEFAULT) {
		static PackWork least[3];
		static bool least_taken[3];
		PackWork *w = &least[method - PACK_LH5];

		if (!least_taken[method - PACK_LH5]) {
			u16 paragraphs = (u16)pack_work_paragraphs(PACK_DEFAULT, method);

			if (pack_work_alloc(w, PACK_DEFAULT, method, paragraphs) != PACK_OK)
				abort();
			least_taken[method - PACK_LH5] = true;
		}
		Input again = {{read_input}, data, size, 0};
		Output small = {{write_output}, ""};
		PackResult rs;

		if (pack_data(w, method, &again.reader, &small.writer, 0, &rs) != PACK_OK ||
		    small.bytes != out.bytes)
			abort();
	}

	std::string a = archive(std::string("-lh") + (char)('0' + method) + "-", out.bytes, r);
	static const LHAInputStreamType type = {lhasa_read, nullptr, nullptr};
	Memory m = {&a, 0};
	LHAInputStream *stream = lha_input_stream_new(&type, &m);
	LHAReader *reader = lha_reader_new(stream);
	LHAFileHeader *h = lha_reader_next_file(reader);
	std::string back;
	char buf[4096];
	size_t n;

	if (!h)
		abort();
	while ((n = lha_reader_read(reader, buf, sizeof(buf))) > 0)
		back.append(buf, n);
	if (back.size() != size || memcmp(back.data(), data, size))
		abort();
	lha_reader_free(reader);
	lha_input_stream_free(stream);
	return 0;
}
