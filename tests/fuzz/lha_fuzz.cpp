// Fuzzes the LHA core over any bytes as an archive beside liblhasa: no fault, every name kept beneath the destination, and lhasa's bytes wherever it verifies an entry.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <lha_reader.h>

#include "../../lha/lha.h"
#include "../../lha/names.h"

namespace {

// Entries claiming more are read past, not decoded: a few bytes can code megabytes.
const unsigned long MAX_ORIGINAL = 1 << 18;

// The methods the core decodes; lhasa knows more (-lh2-, -pm1- ...).
const char *const ours[] = {"-lh0-", "-lz4-", "-lh1-", "-lh4-", "-lh5-",
			    "-lh6-", "-lh7-", "-lzs-", "-lz5-"};

struct Memory {
	const uint8_t *data;
	size_t size, at;
};

struct Reader {
	LhaReader reader;
	Memory m;
};

u16 read_memory(LhaReader *r, FarBlock block, u16 offset, u16 count)
{
	Memory *m = &((Reader *)r)->m;
	size_t n = m->size - m->at < count ? m->size - m->at : count;

	memcpy(block + offset, m->data + m->at, n);
	m->at += n;
	return (u16)n;
}

struct Writer {
	LhaWriter writer;
	std::string data;
};

int write_string(LhaWriter *w, FarBlock block, u16 offset, u16 count)
{
	// A range inside the window, never across its end.
	if ((unsigned)offset + count > 0x10000 || !count)
		abort();
	((Writer *)w)->data.append((const char *)block + offset, count);
	return 0;
}

int lhasa_read(void *handle, void *buf, size_t len)
{
	Memory *m = (Memory *)handle;
	size_t n = m->size - m->at < len ? m->size - m->at : len;

	memcpy(buf, m->data + m->at, n);
	m->at += n;
	// liblhasa reads until it has what it skips: 0 at the end would never get there.
	return n || !len ? (int)n : -1;
}

struct Ours {
	LhaHeader h;
	int result;
	bool decoded;
	std::string data;
};

// What LHA.EXE would write: a relative DOS path of 8.3 names, nothing that leads out of DEST.
void check_beneath(const char *stored)
{
	char out[128];

	for (int without_dirs = 0; without_dirs < 2; without_dirs++) {
		if (safe_path(stored, without_dirs, out, sizeof(out)) < 0)
			continue;
		if (out[0] == '\\' || out[0] == 0 || strchr(out, ':') || strchr(out, '/'))
			abort();
		for (const char *part = out; *part;) {
			const char *end = strchr(part, '\\');
			size_t n = end ? (size_t)(end - part) : strlen(part);
			const char *dot = (const char *)memchr(part, '.', n);

			if (!n || (dot && (dot == part || n - (dot - part) - 1 > 3)) ||
			    (dot ? (size_t)(dot - part) : n) > 8)
				abort();
			part += n + (end ? 1 : 0);
		}
	}
}

bool known(const char *method)
{
	for (const char *m : ours)
		if (!strcmp(m, method))
			return true;
	return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static u8 block[LHA_BLOCK_PARAGRAPHS * 16];
	Reader reader = {{read_memory, nullptr}, {data, size, 0}};
	std::vector<Ours> entries;
	LhaInput in;
	int r;

	lha_input_init(&in, &reader.reader, block);
	while ((r = lha_read_header(&in, &(entries.emplace_back().h))) == LHA_OK) {
		Ours &e = entries.back();
		Writer w = {{write_string}, ""};

		check_beneath(e.h.path);
		e.decoded = e.h.original <= MAX_ORIGINAL;
		e.result = e.decoded ? lha_decode(&in, &e.h, &w.writer) : LHA_OK;
		e.data = w.data;
		if (e.data.size() > e.h.original)
			abort();
		if (e.decoded && e.result == LHA_OK &&
		    !(e.h.flags & (LHA_DIRECTORY | LHA_SYMLINK)) && known(e.h.method) &&
		    e.data.size() != e.h.original)
			abort();
		if (e.result > 0 || (e.result == LHA_UNKNOWN_METHOD && known(e.h.method)))
			abort();
	}
	entries.pop_back();
	if (r != LHA_END && r != LHA_NOT_HEADER && r != LHA_BAD_HEADER && r != LHA_CORRUPT)
		abort();

	static const LHAInputStreamType type = {lhasa_read, nullptr, nullptr};
	Memory m = {data, size, 0};
	LHAInputStream *stream = lha_input_stream_new(&type, &m);
	LHAReader *lr = lha_reader_new(stream);
	LHAFileHeader *lh;

	lha_reader_set_dir_policy(lr, LHA_READER_DIR_PLAIN);
	for (size_t i = 0; i < entries.size() && (lh = lha_reader_next_file(lr)); i++) {
		const Ours &e = entries[i];
		std::string theirs;
		char buf[4096];
		size_t n;

		// Where the two read different headers, the archives part ways: nothing more to compare.
		if (strcmp(e.h.method, lh->compress_method) || e.h.original != lh->length ||
		    e.h.crc != lh->crc || e.h.packed != lh->compressed_length)
			break;
		if (!e.decoded || e.h.flags & (LHA_DIRECTORY | LHA_SYMLINK) || !known(e.h.method))
			continue;
		while ((n = lha_reader_read(lr, buf, sizeof(buf))) > 0)
			theirs.append(buf, n);
		if (theirs.size() != lh->length)
			continue;
		u16 crc = 0;
		for (size_t at = 0; at < theirs.size(); at += 0x8000)
			crc = crc16(crc, theirs.data() + at,
				    (u16)std::min<size_t>(0x8000, theirs.size() - at));
		if (crc != lh->crc)
			continue;
		// lhasa verified the entry: ours is the same, or refused as corrupt after a part of it.
		if (e.result == LHA_OK
			    ? e.data != theirs
			    : e.result != LHA_CORRUPT || theirs.compare(0, e.data.size(), e.data))
			abort();
	}
	lha_reader_free(lr);
	lha_input_stream_free(stream);
	return 0;
}
