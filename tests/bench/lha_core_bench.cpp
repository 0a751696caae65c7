// The LHA core's speed against lhasa's on 1.5 MB texts of -lh5-, -lh6- and -lh7-; prints figures, passes nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <lha_reader.h>
#include <memory>

#include "harness.h"
#include "lha_support.h"

namespace {

namespace fs = std::filesystem;

const int PASSES = 15;
const size_t TEXT_SIZE = 1500000;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t)
{
	return std::chrono::duration<double>(Clock::now() - t).count();
}

// As the program will: each range CRCed where it lies in the window (writing it is the file system's cost).
struct CrcWriter {
	LhaWriter writer;
	u16 crc;
	bool check;
	unsigned long bytes;
};

int write_crc(LhaWriter *w, FarBlock block, u16 offset, u16 count)
{
	CrcWriter *c = (CrcWriter *)w;

	if (c->check)
		c->crc = crc16_far(c->crc, block, offset, count);
	c->bytes += count;
	return 0;
}

// One pass of the core over the archive: the seconds it took, or -1 when an entry failed.
double core_pass(const std::string &archive, u8 *block, bool check)
{
	MemoryReader r = {{read_memory, nullptr}, &archive, 0};
	LhaInput in;
	LhaHeader h;
	auto t = Clock::now();

	lha_input_init(&in, &r.reader, block);
	while (lha_read_header(&in, &h) == LHA_OK) {
		CrcWriter w = {{write_crc}, 0, check, 0};

		if (lha_decode(&in, &h, &w.writer) || w.bytes != h.original ||
		    (check && w.crc != h.crc))
			return -1;
	}
	return seconds_since(t);
}

// liblhasa decoding the same bytes in-process, into a buffer of its own choosing.
double liblhasa_pass(const std::string &archive)
{
	static const LHAInputStreamType type = {lhasa_read_memory, nullptr, nullptr};
	static char buf[65536];
	MemoryReader r = {{nullptr, nullptr}, &archive, 0};
	auto t = Clock::now();
	LHAInputStream *stream = lha_input_stream_new(&type, &r);
	LHAReader *reader = lha_reader_new(stream);

	while (lha_reader_next_file(reader))
		while (lha_reader_read(reader, buf, sizeof(buf)) > 0)
			;
	lha_reader_free(reader);
	lha_input_stream_free(stream);
	return seconds_since(t);
}

// The lhasa command unpacking the archive into a scratch folder, as the sample set's LHA.EXE runs it.
double lhasa_command_pass(const std::string &archive, const std::string &dir)
{
	fs::remove_all(dir);
	fs::create_directories(dir);
	auto t = Clock::now();
	int status = run_in(dir, {"lhasa", "xqf", archive});

	return status ? -1 : seconds_since(t);
}

template <class F> double best_of(F pass)
{
	double best = 1e9;

	for (int i = 0; i < PASSES; i++) {
		double s = pass();

		if (s < 0)
			return -1;
		best = std::min(best, s);
	}
	return best;
}

} // namespace

int main()
{
	std::string dir = scratch_dir("lha_bench");
	std::unique_ptr<u8[]> block(new u8[LHA_BLOCK_PARAGRAPHS * 16]);
	const char *const methods[] = {"o5", "o6", "o7"};
	double mb = TEXT_SIZE / 1e6;

	write_file(dir + "/TEXT.TXT", words_text(TEXT_SIZE, 1));
	printf("LHA core against lhasa: %.1f MB of text, best of %d passes each, MB/s of original bytes\n",
	       mb, PASSES);
	printf("%-6s %9s %10s %10s %12s %14s %14s\n", "method", "packed", "core", "core+CRC",
	       "liblhasa", "lhasa command", "core+CRC/cmd");
	for (const char *m : methods) {
		std::string archive = dir + "/TEXT_" + m + ".LZH";

		if (run_in(dir, {"lha", std::string("a2") + m + "q", archive, "TEXT.TXT"})) {
			printf("jlha failed for %s\n", m);
			return 1;
		}
		std::string bytes = read_file(archive);
		double core = best_of([&] { return core_pass(bytes, block.get(), false); });
		double with_crc = best_of([&] { return core_pass(bytes, block.get(), true); });
		double lib = best_of([&] { return liblhasa_pass(bytes); });
		double cmd = best_of([&] { return lhasa_command_pass(archive, dir + "/out"); });

		if (core < 0 || with_crc < 0 || cmd < 0) {
			printf("-lh%c-: a decoding failed\n", m[1]);
			return 1;
		}
		printf("-lh%c-  %9zu %10.0f %10.0f %12.0f %14.0f %13.1fx\n", m[1], bytes.size(),
		       mb / core, mb / with_crc, mb / lib, mb / cmd, cmd / with_crc);
	}
	return 0;
}
