// The packer's sizes and times at both levels against jlha, zopfli and gzip -9 on 4 MB of text, of binary and of C headers; prints figures, passes nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "lha_support.h"
#include "pack_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 4,194,304 bytes, an upper limit: a corpus comes out shorter when the machine has fewer manual
// pages or libraries.
const size_t CORPUS_SIZE = 4u << 20;

double seconds_since(Clock::time_point t)
{
	return std::chrono::duration<double>(Clock::now() - t).count();
}

// The regular files below dir that wanted accepts, at any depth. Directory iteration has no
// specified order, so the sort is what gives the same corpus on each run over the same files.
std::vector<std::string> sorted_files(const std::string &dir, bool (*wanted)(const fs::path &))
{
	std::vector<std::string> files;
	std::error_code ec;

	// With ec, a folder that can't be opened yields the end iterator, hence an empty list, instead
	// of an exception. is_regular_file follows links, so links need their own test, or a library
	// would count once more for each link to it.
	for (auto it = fs::recursive_directory_iterator(dir, ec);
	     it != fs::recursive_directory_iterator(); it.increment(ec))
		if (it->is_regular_file(ec) && !it->is_symlink(ec) && wanted(it->path()))
			files.push_back(it->path().string());
	std::sort(files.begin(), files.end());
	return files;
}

// The first CORPUS_SIZE bytes of the files, in their order, each as read gives it.
std::string corpus_of(const std::vector<std::string> &files,
		      std::string (*read)(const std::string &))
{
	std::string bytes;

	for (const std::string &f : files) {
		bytes += read(f);
		if (bytes.size() >= CORPUS_SIZE)
			break;
	}
	bytes.resize(std::min(bytes.size(), CORPUS_SIZE));
	return bytes;
}

// The manual pages of /usr/share/man, uncompressed, in the order of their paths.
std::string man_text()
{
	return corpus_of(
		sorted_files("/usr/share/man",
			     [](const fs::path &p) { return p.extension() == ".gz"; }),
		[](const std::string &f) { return output_of("gzip -dc '" + f + "' 2>/dev/null"); });
}

// The shared libraries of /usr/lib/x86_64-linux-gnu, in the order of their paths.
std::string shared_libraries()
{
	return corpus_of(sorted_files("/usr/lib/x86_64-linux-gnu",
				      [](const fs::path &p) {
					      return p.filename().string().find(".so") !=
							     std::string::npos &&
						     p.parent_path() == "/usr/lib/x86_64-linux-gnu";
				      }),
			 read_file);
}

// The C headers of /usr/include, in the order of their paths.
std::string c_headers()
{
	return corpus_of(sorted_files("/usr/include",
				      [](const fs::path &p) { return p.extension() == ".h"; }),
			 read_file);
}

// One run's result. A size of 0 means that no usable output came, and corpus tests for it before
// dividing by a size.
struct Figure {
	unsigned long size = 0;
	double seconds = 0;
	// jlha: what of its time the JVM's start and its compiling of JlhaPack take
	double start_up = 0;
	bool ok = false;
};

double jlha_seconds(const std::string &dir, const std::string &archive, u8 method,
		    const std::string &file, bool *ok)
{
	Clock::time_point t = Clock::now();

	*ok = jlha_pack(dir, dir + "/" + archive, method_name(method), 1, {file}) == 0;
	return seconds_since(t);
}

// jlha's packed data for method: the entry's compressed size; the better of two runs.
Figure jlha(const std::string &dir, const std::string &data, u8 method)
{
	Figure f;
	bool ok;

	// The temporary stream is closed at the end of the statement, so the whole file is on disk
	// before jlha opens it.
	std::ofstream(dir + "/data.bin", std::ios::binary) << data;
	std::ofstream(dir + "/empty.bin", std::ios::binary);
	// Packing an empty file costs little beyond starting up, so the faster of two such runs stands
	// for the start-up time.
	f.start_up = std::min(jlha_seconds(dir, "empty.lzh", method, "empty.bin", &ok),
			      jlha_seconds(dir, "empty.lzh", method, "empty.bin", &ok));
	f.seconds = jlha_seconds(dir, "data.lzh", method, "data.bin", &ok);
	if (!ok)
		return f;
	f.seconds = std::min(f.seconds, jlha_seconds(dir, "data.lzh", method, "data.bin", &ok));
	std::ifstream in(dir + "/data.lzh", std::ios::binary);
	std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::vector<LhasaEntry> e = lhasa_entries(archive, false);
	// An entry stored under another method leaves size at 0 and ok false, so its size is never
	// compared as this method's.
	if (e.size() == 1 && e[0].method == method_name(method)) {
		f.size = e[0].compressed;
		f.ok = true;
	}
	return f;
}

Figure ours(const std::string &data, u8 method, u8 level, bool *round_trip)
{
	Figure f;
	Clock::time_point t = Clock::now();
	Packed p = pack_string(data, method, level);
	std::string back;

	// The clock stops before lhasa unpacks the result, so the round trip is not counted in the
	// packer's time.
	f.seconds = seconds_since(t);
	f.size = p.data.size();
	f.ok = p.result == PACK_OK;
	*round_trip = f.ok && lhasa_unpacks(p, method, &back) && back == data;
	return f;
}

// Runs command in dir and takes the length of its standard output as the packed size. The time
// includes starting the shell and reading the pipe.
Figure tool(const std::string &dir, const std::string &command)
{
	Figure f;
	Clock::time_point t = Clock::now();
	std::string out = output_of("cd '" + dir + "' && " + command);

	f.seconds = seconds_since(t);
	f.size = out.size();
	f.ok = !out.empty();
	return f;
}

const char *verdict(bool met)
{
	return met ? "met" : "OVER";
}

/*
 * The order of the measures: the other tools' first, or with --reversed ours first, so that
 * two runs in a row show what a machine's warming or another job's end does to either side.
 */
bool reversed;

void corpus(const char *name, const std::string &data, const std::string &dir)
{
	Figure gz, zop;

	std::printf("\n%s: %zu bytes\n", name, data.size());
	std::ofstream(dir + "/data.bin", std::ios::binary) << data;
	if (!reversed) {
		gz = tool(dir, "gzip -9 -c data.bin");
		zop = tool(dir, "zopfli --i15 --deflate -c data.bin");
	}
	for (u8 m : {PACK_LH5, PACK_LH6, PACK_LH7}) {
		Figure j, d, b;
		bool rt_default, rt_best;

		if (!reversed)
			j = jlha(dir, data, m);
		d = ours(data, m, PACK_DEFAULT, &rt_default);
		b = ours(data, m, PACK_BEST, &rt_best);
		if (reversed)
			j = jlha(dir, data, m);
		double net = std::max(0.001, j.seconds - j.start_up);
		double dsize = j.size ? (double)d.size / j.size : 0, dtime = d.seconds / j.seconds;
		double bsize = j.size ? (double)b.size / j.size : 0;

		std::printf("  %s jlha        %9lu bytes %6.2f s (%.2f s of it the JVM's start)\n",
			    method_name(m).c_str(), j.size, j.seconds, j.start_up);
		std::printf(
			"  %s default     %9lu bytes %6.2f s  size %.3f of jlha's (goal <= 1): %s;"
			" time %.2f of jlha's (goal <= 0.5): %s,"
			" %.2f of jlha's less its JVM's start%s\n",
			method_name(m).c_str(), d.size, d.seconds, dsize, verdict(dsize <= 1.0),
			dtime, verdict(dtime <= 0.5), d.seconds / net,
			rt_default ? "" : "; LHASA DOES NOT GIVE IT BACK");
		std::printf("  %s best        %9lu bytes %6.2f s  size %.3f of jlha's"
			    " (goal <= 0.95): %s; time (goal < 60 s): %s%s\n",
			    method_name(m).c_str(), b.size, b.seconds, bsize,
			    verdict(bsize <= 0.95), verdict(b.seconds < 60),
			    rt_best ? "" : "; LHASA DOES NOT GIVE IT BACK");
		if (m != PACK_LH7)
			continue;
		if (reversed) {
			zop = tool(dir, "zopfli --i15 --deflate -c data.bin");
			gz = tool(dir, "gzip -9 -c data.bin");
		}
		std::printf("  gzip -9          %9lu bytes %6.2f s\n", gz.size, gz.seconds);
		std::printf("  zopfli --i15     %9lu bytes %6.2f s (deflate)\n", zop.size,
			    zop.seconds);
		std::printf("  -lh7- best against zopfli: size %.3f (goal <= 1): %s;"
			    " time %.2f (goal <= 1): %s\n",
			    zop.size ? (double)b.size / zop.size : 0, verdict(b.size <= zop.size),
			    zop.seconds > 0 ? b.seconds / zop.seconds : 0,
			    verdict(b.seconds <= zop.seconds));
	}
}

} // namespace

int main(int argc, char **argv)
{
	std::string dir = std::string(SCRATCH_ROOT) + "/pack_bench";
	const std::pair<const char *, std::string (*)()> corpora[] = {
		{"man-page text", man_text},
		{"shared libraries", shared_libraries},
		{"C headers", c_headers},
	};

	reversed = argc > 1 && std::string(argv[1]) == "--reversed";
	fs::remove_all(dir);
	fs::create_directories(dir);
	std::printf("The packer against jlha, zopfli and gzip -9 (times: wall clock, this machine;"
		    " %s first)\n",
		    reversed ? "ours" : "theirs");
	for (size_t i = 0; i < 3; i++) {
		const auto &c = corpora[reversed ? 2 - i : i];

		corpus(c.first, c.second(), dir);
	}
	return 0;
}
