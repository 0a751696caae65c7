/* makeset's packing: one LHAPACK run per archive, the runs side by side, cut into entries. */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

#include "makeset.h"
#include "../../lha/lha.h"

/* The packed archive as the decoding core reads it, from memory. */
struct MemoryArchive {
	LhaReader reader; /* first: the core hands back its address */
	const std::string *bytes;
	size_t at;
};

static u16 memory_read(LhaReader *reader, FarBlock block, u16 offset, u16 count)
{
	MemoryArchive *a = (MemoryArchive *)reader;
	size_t n = std::min((size_t)count, a->bytes->size() - a->at);

	memcpy(block + offset, a->bytes->data() + a->at, n);
	a->at += n;
	return (u16)n;
}

/*
 * An archive's entries by their stored paths, each its header and data as LHAPACK wrote them.
 * The core tells where an entry's data begin (what it has read, less what it holds unread) and
 * how many bytes they take; the next entry begins behind them.
 */
static std::map<std::string, std::string> entries_of(const std::string &archive)
{
	static std::vector<u8> block((size_t)LHA_BLOCK_PARAGRAPHS * 16);
	std::map<std::string, std::string> entries;
	MemoryArchive a{{memory_read, 0}, &archive, 0};
	LhaInput in;
	LhaHeader h;
	size_t start = 0;
	int r;

	lha_input_init(&in, &a.reader, block.data());
	while ((r = lha_read_header(&in, &h)) == LHA_OK) {
		size_t end = a.at - (in.end - in.pos) + in.data_left;
		std::string path = h.path;

		if (!path.empty() && path.back() == '\\')
			path.pop_back();
		entries[path] = archive.substr(start, end - start);
		start = end;
	}
	if (r != LHA_END || start + 1 != archive.size())
		throw std::runtime_error("LHAPACK wrote an archive that its entries do not fill");
	return entries;
}

/*
 * The folder to pack: the vendor's own, or a copy of its members where the packer's walk would
 * not see them as makeset does: with their dates held to clamp, or reached through symbolic
 * links, which the copy makes plain files and folders. Each keeps its own date otherwise.
 */
static fs::path tree_to_pack(const Description &d, const Item &item,
			     const std::vector<Member> &members, const fs::path &work,
			     const time_t *clamp)
{
	fs::path root = fs::path(d.folder) / item.source;

	if (!clamp &&
	    std::none_of(members.begin(), members.end(), [](const Member &m) { return m.linked; }))
		return root;
	fs::path copy = work / "tree";

	for (const Member &m : members) {
		struct stat st;

		if (stat((root / m.host).c_str(), &st) != 0)
			throw std::runtime_error("cannot read " + item.source + "/" + m.host +
						 ": " + reason(errno));
		fs::path to = copy / m.host;

		fs::create_directories(m.directory ? to : to.parent_path());
		if (!m.directory)
			fs::copy_file(root / m.host, to);
		time_t t = clamp ? std::min(st.st_mtime, *clamp) : st.st_mtime;
		struct timespec times[2] = {{t, 0}, {t, 0}};

		utimensat(AT_FDCWD, to.c_str(), times, 0);
	}
	return copy;
}

struct PackJob {
	size_t item;
	fs::path work;
	std::string archive, failure;
};

static void pack_one(const Description &d, PackJob &job, const std::vector<Member> &members,
		     const time_t *clamp)
{
	const Item &item = d.items[job.item];

	try {
		fs::create_directories(job.work / "out");
		fs::path tree = tree_to_pack(d, item, members, job.work, clamp);
		std::vector<std::string> argv = {program_dir() + "/lhapack"};
		std::string out;

		argv.insert(argv.end(), item.switches.begin(), item.switches.end());
		argv.push_back("D:\\ALL.LZH");
		argv.push_back("C:\\");
		int status = run(argv,
				 {{"DOS_DRIVE_C", fs::absolute(tree).string()},
				  {"DOS_DRIVE_D", fs::absolute(job.work / "out").string()},
				  {"DOS_START_DRIVE", "C"}},
				 &out);

		job.archive = slurp(job.work / "out" / "ALL.LZH");
		if (status)
			job.failure = "LHAPACK could not pack " + item.source + ":\n" + out;
	} catch (const std::exception &e) {
		job.failure = e.what();
	}
}

void pack_archives(const Description &d, std::vector<std::vector<Member>> &packed,
		   const fs::path &work, const time_t *clamp)
{
	std::vector<PackJob> jobs;

	for (size_t i = 0; i < d.items.size(); i++)
		if (d.items[i].kind == Item::ARCHIVE && !packed[i].empty())
			jobs.push_back({i, work / ("archive" + std::to_string(i)), "", ""});
	/* The archives are packed on all the host's processors; each run keeps to its own folder. */
	std::atomic<size_t> next{0};
	std::vector<std::thread> threads;
	size_t count = std::min<size_t>(jobs.size(),
					std::max(1u, std::thread::hardware_concurrency()));

	for (size_t t = 0; t < count; t++)
		threads.emplace_back([&]() {
			for (size_t j; (j = next++) < jobs.size();)
				pack_one(d, jobs[j], packed[jobs[j].item], clamp);
		});
	for (std::thread &t : threads)
		t.join();
	/* What comes out is cut into entries in the description's order: the threads change nothing. */
	for (PackJob &job : jobs) {
		const Item &item = d.items[job.item];

		if (!job.failure.empty())
			throw std::runtime_error(job.failure);
		std::map<std::string, std::string> entries = entries_of(job.archive);

		for (Member &m : packed[job.item]) {
			auto e = entries.find(m.dos);

			if (e == entries.end())
				throw std::runtime_error("LHAPACK left out " + item.source + "/" +
							 m.host);
			m.entry = e->second;
		}
	}
}
