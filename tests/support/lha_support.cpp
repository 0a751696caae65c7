// The LHA core's test support: in-process decoding, lhasa's unpacking, the inputs.
#include "lha_support.h"

#include <lha_reader.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Gives the tests an archive's contents as the core and as liblhasa decode them, runs outside
// programs and makes seeded inputs. Both read callbacks take their handle as a MemoryReader and
// move its at forward, so a new pass over the bytes needs a new MemoryReader. decode_archive then
// tree_of makes a Tree from an archive, and lhasa_unpack then tree_of_folder makes one from the
// unpacked files; dos_key names both alike, so the two can be compared.
int lhasa_read_memory(void *handle, void *buf, size_t len)
{
	MemoryReader *m = (MemoryReader *)handle;
	size_t n = std::min(len, m->bytes->size() - m->at);

	memcpy(buf, m->bytes->data() + m->at, n);
	m->at += n;
	// liblhasa skips data by reading until it has the count: 0 at the end would never get there.
	return n || !len ? (int)n : -1;
}

// The cast holds because reader is the first member of MemoryReader. The count is cut to the bytes
// left, so the end shows as a short read and then 0, not as -1.
u16 read_memory(LhaReader *r, FarBlock block, u16 offset, u16 count)
{
	MemoryReader *m = (MemoryReader *)r;
	size_t n = std::min<size_t>(count, m->bytes->size() - m->at);

	memcpy(block + offset, m->bytes->data() + m->at, n);
	m->at += n;
	return (u16)n;
}

namespace {

struct StringWriter {
	LhaWriter writer;
	DecodedEntry *entry;
	int refuse_with;
};

// Counts the call before refusing it, so a refused write still shows in writes while its bytes
// stay out of data.
int write_string(LhaWriter *w, FarBlock block, u16 offset, u16 count)
{
	StringWriter *s = (StringWriter *)w;

	s->entry->writes++;
	// A range may end exactly at the window's end: offset 0xF000 with count 0x1000 passes, count
	// 0x1001 sets the flag.
	if ((unsigned)offset + count > 0x10000)
		s->entry->range_crossed_window_end = true;
	if (s->refuse_with)
		return s->refuse_with;
	s->entry->data.append((const char *)block + offset, count);
	return 0;
}

} // namespace

DecodedArchive decode_archive(const std::string &bytes, int refuse_with)
{
	std::unique_ptr<u8[]> block(new u8[LHA_BLOCK_PARAGRAPHS * 16]);
	MemoryReader reader = {{read_memory, nullptr}, &bytes, 0};
	DecodedArchive a;
	LhaInput in;

	lha_input_init(&in, &reader.reader, block.get());
	for (;;) {
		DecodedEntry e;

		char link[LHA_PATH_SIZE];

		a.end = lha_read_header(&in, &e.header);
		if (a.end != LHA_OK)
			break;
		// lha_link_target is not told which header is meant, so it is asked before the next one is
		// read.
		lha_link_target(link, sizeof(link));
		e.link = link;
		StringWriter w = {{write_string}, &e, refuse_with};
		// A failed decode is recorded and the loop goes on to the next header. The copy into
		// entries must come after this call, since w fills e itself.
		e.result = lha_decode(&in, &e.header, &w.writer);
		a.entries.push_back(e);
	}
	return a;
}

std::string dos_key(const std::string &path)
{
	std::string k;

	for (char c : path)
		k += c == '\\' ? '/' : (char)toupper((unsigned char)c);
	return k;
}

Tree tree_of(const DecodedArchive &a)
{
	Tree t;

	for (const DecodedEntry &e : a.entries)
		if (e.header.flags & LHA_DIRECTORY)
			t.dirs.insert(dos_key(e.header.path));
		else
			t.files[dos_key(e.header.path)] = e.data;
	return t;
}

Tree tree_of_folder(const std::string &folder)
{
	Tree t;

	for (const auto &e : fs::recursive_directory_iterator(folder)) {
		std::string rel = fs::relative(e.path(), folder).generic_string();

		// Both checks follow symbolic links: a link to a file is stored with that file's contents,
		// and a dangling link is left out.
		if (e.is_directory())
			t.dirs.insert(dos_key(rel));
		else if (e.is_regular_file()) {
			std::ifstream in(e.path(), std::ios::binary);
			std::stringstream s;

			s << in.rdbuf();
			t.files[dos_key(rel)] = s.str();
		}
	}
	return t;
}

extern char **environ;

int run_in(const std::string &folder, const std::vector<std::string> &argv, std::string *output)
{
	std::string out_file = folder + "/.run-output";
	std::vector<std::string> args = argv;
	std::vector<char *> v;
	posix_spawn_file_actions_t actions;
	pid_t pid;
	int status;

	for (std::string &a : args)
		v.push_back(&a[0]);
	v.push_back(nullptr);
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(),
					 O_WRONLY | O_CREAT | O_TRUNC, 0644);
	// The actions run in the order added, so descriptor 1 is already the output file when 2
	// becomes its copy.
	posix_spawn_file_actions_adddup2(&actions, 1, 2);
	int err = posix_spawnp(&pid, v[0], &actions, nullptr, v.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (err)
		return -1;
	waitpid(pid, &status, 0);
	if (output) {
		std::ifstream in(out_file, std::ios::binary);
		std::stringstream s;

		s << in.rdbuf();
		*output = s.str();
	}
	// Removed so that a later tree_of_folder does not count it among the folder's files.
	fs::remove(out_file);
	// A child killed by a signal gives 128 plus its number, so signal 9 returns 137.
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int lhasa_unpack(const std::string &archive, const std::string &folder)
{
	fs::remove_all(folder);
	fs::create_directories(folder);
	// The child starts in folder, where a relative archive path would lead elsewhere.
	return run_in(folder, {"lhasa", "xqf", fs::absolute(archive).string()});
}

int jlha_pack(const std::string &folder, const std::string &archive, const std::string &method,
	      int level, const std::vector<std::string> &files)
{
	std::vector<std::string> argv = {
		"java",	 "-cp",	 "/usr/share/java/jlha.jar", JLHA_PACK_SOURCE,
		archive, method, std::to_string(level)};

	argv.insert(argv.end(), files.begin(), files.end());
	return run_in(folder, argv);
}

std::string words_text(size_t size, unsigned seed)
{
	std::mt19937 rng(seed);
	std::vector<std::string> words;
	std::vector<double> rank_weight;
	std::string text;

	// Words drawn as in natural text: the r-th most frequent with a weight of 1 / r.
	for (int i = 0; i < 5000; i++) {
		std::string w;
		// The first 101 words have 1 to 4 letters, the later and rarer ones 1 to 9.
		int len = 1 + (int)(rng() % 4) + (int)(rng() % 6) * (i > 100);

		for (int j = 0; j < len; j++)
			w += (char)('a' + rng() % 26);
		words.push_back(w);
		rank_weight.push_back((rank_weight.empty() ? 0 : rank_weight.back()) +
				      1.0 / (i + 1));
	}
	std::uniform_real_distribution<double> pick(0, rank_weight.back());
	while (text.size() < size) {
		int n = 4 + (int)(rng() % 12);

		for (int i = 0; i < n; i++) {
			// rank_weight holds running sums (1, 1.5, 1.833 ...), so the first sum not below the
			// draw names the word: a draw of 1.2 gives index 1. The min below keeps the index in
			// range should the search reach the end.
			size_t r = std::lower_bound(rank_weight.begin(), rank_weight.end(),
						    pick(rng)) -
				   rank_weight.begin();
			text += words[std::min(r, words.size() - 1)] + (i + 1 < n ? " " : ".\r\n");
		}
	}
	text.resize(size);
	return text;
}

std::string random_bytes(size_t size, unsigned seed)
{
	std::mt19937 rng(seed);
	std::string s(size, 0);

	for (char &c : s)
		c = (char)(rng() >> 24);
	return s;
}

std::vector<LhasaEntry> lhasa_entries(const std::string &bytes, bool with_data)
{
	static const LHAInputStreamType type = {lhasa_read_memory, nullptr, nullptr};
	MemoryReader m = {{nullptr, nullptr}, &bytes, 0};
	LHAInputStream *stream = lha_input_stream_new(&type, &m);
	LHAReader *reader = lha_reader_new(stream);
	std::vector<LhasaEntry> out;
	LHAFileHeader *h;

	// Each directory once, where the archive has it.
	lha_reader_set_dir_policy(reader, LHA_READER_DIR_PLAIN);
	while ((h = lha_reader_next_file(reader))) {
		LhasaEntry e;

		e.method = h->compress_method;
		e.path = std::string(h->path ? h->path : "") + (h->filename ? h->filename : "");
		e.symlink = h->symlink_target != nullptr;
		e.link = h->symlink_target ? h->symlink_target : "";
		e.length = h->length;
		e.compressed = h->compressed_length;
		e.crc = h->crc;
		e.timestamp = h->timestamp;
		e.level = h->header_level;
		e.os = h->os_type;
		if (with_data) {
			char buf[65536];
			size_t n;

			while ((n = lha_reader_read(reader, buf, sizeof(buf))) > 0)
				e.data.append(buf, n);
			e.data_ok = e.data.size() == e.length && reference_crc16(e.data) == e.crc;
		}
		out.push_back(e);
	}
	// The reader goes before the stream it reads from.
	lha_reader_free(reader);
	lha_input_stream_free(stream);
	return out;
}
