// makeset: a vendor's product tree and a set description into a distribution set that installs.
//
// A host program, not a kit program: it reads the vendor's host folders under their host names
// (so that it can refuse, by name, what DOS cannot hold), packs with LHAPACK and checks with
// CHECKSET over the emulated PC, and writes floppy images with mtools.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../../install/context.h"
#include "../../install/manifest.h"
#include "../../platform/dos_names.h"
#include "../../platform/sizes.h"
#include "kit_folder.h"

namespace fs = std::filesystem;

namespace {

const char USAGE[] =
	"usage: makeset [--kit DIR] [--host-kit DIR] [--no-images] DESCRIPTION OUTPUT\n"
	"  Builds the distribution set that DESCRIPTION describes (its folders are\n"
	"  read from DESCRIPTION's own folder) into OUTPUT: disk1, disk2, ... and\n"
	"  disk1.img, disk2.img, ... The kit's DOS programs LHA.EXE and MORVTEST.COM\n"
	"  (or MORVTEST.EXE) come from DIR (default: the kit's beside makeset, installed\n"
	"  or built). --no-images leaves the images out. --host-kit DIR also\n"
	"  writes OUTPUT/host/disk1, ... for the emulated PC, with DIR's lha and\n"
	"  morvtest in their place. Exit 0 built and sound, 1 refused (nothing\n"
	"  written), 2 built but CHECKSET found problems.\n";

// A directory's absolute path: "C:\" and the 63 characters DOS keeps of a current directory;
// a file adds its backslash and 8.3 name. CHECKSET holds unpacked paths to the same.
enum {
	DOS_DIRECTORY_PATH = 3 + DIR_PATH_SIZE - 1,
	DOS_FILE_PATH = DOS_DIRECTORY_PATH + DOS_NAME_SIZE
};
// A marker in OUTPUT: a folder holding it was made by makeset, and may be made again.
const char MARKER[] = ".makeset";

struct Format {
	int kb;
	const char *mformat;   // mformat -f
	unsigned cluster;      // bytes
	unsigned clusters;     // data clusters of an empty disk
	unsigned root_entries; // the root directory's slots, the volume label's among them
};

// The standard floppy formats as mformat lays them out (checked against minfo).
const Format FORMATS[] = {
	{360, "360", 1024, 354, 112},
	{720, "720", 1024, 713, 112},
	{1200, "1200", 512, 2371, 224},
	{1440, "1440", 512, 2847, 224},
};

struct Item {
	enum Kind { ARCHIVE, GENERIC, LARGE_EXAMPLES, NEW_DISK } kind;
	int line;
	std::string name, source, destination, title; // an archive's words
	std::vector<std::string> switches;	      // LHAPACK's /M, /H, /B
	std::string question;			      // as the installer shows it
};

struct Description {
	std::string path, folder;
	const Format *format = &FORMATS[3];
	bool morvtest = false;
	std::vector<Item> items;
};

// A file or directory of an archive's folder: its path under that folder, host and DOS.
struct Member {
	std::string host, dos;
	bool directory;
	std::string entry; // its packed entry, header and data
};

std::vector<std::string> refusals;

void refuse(const Description &d, int line, const std::string &why)
{
	refusals.push_back(fs::path(d.path).filename().string() + " line " + std::to_string(line) +
			   ": " + why);
}

std::vector<std::string> words_of(const std::string &line)
{
	std::vector<std::string> words;
	std::istringstream in(line);
	std::string w;

	while (in >> w)
		words.push_back(w);
	return words;
}

std::string upper(std::string s)
{
	for (char &c : s)
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 'a' + 'A');
	return s;
}

// The DOS name of one host component, or "" when DOS cannot hold it as it is.
std::string dos_name(const std::string &host)
{
	char out[DOS_NAME_SIZE];
	int changed = 0;

	for (unsigned char c : host)
		if (c >= 0x80)
			return ""; // a host name's UTF-8 is no DOS code page
	if (!dos_name_make_safe(host.c_str(), (unsigned)host.size(), out, &changed) || changed)
		return "";
	return out;
}

bool is_keyword(const std::string &w)
{
	for (const char *k : manifest_keywords)
		if (w == k)
			return true;
	return false;
}

// "\A\B": every component a DOS name ("." and ".." as they are).
bool dos_path(const std::string &path)
{
	size_t i = 1;

	while (i <= path.size()) {
		size_t end = path.find('\\', i);
		std::string part = path.substr(i, end == std::string::npos ? std::string::npos
									   : end - i);

		if (part != "." && part != ".." && (part.empty() || dos_name(part) != upper(part)))
			return false;
		if (end == std::string::npos)
			break;
		i = end + 1;
	}
	return true;
}

void check_word(const Description &d, int line, const char *what, const std::string &w)
{
	if (w.size() >= MANIFEST_WORD_SIZE)
		refuse(d, line, std::string(what) + " is over 63 characters: " + w);
}

void parse_archive(Description &d, Item &item, const std::vector<std::string> &w)
{
	std::vector<std::string> plain;

	for (size_t i = 1; i < w.size(); i++) {
		std::string s = upper(w[i]);

		if (plain.size() == 4 && (s == "/M0" || s == "/M5" || s == "/M6" || s == "/M7" ||
					  s == "/H0" || s == "/H1" || s == "/H2" || s == "/B"))
			item.switches.push_back(s);
		else
			plain.push_back(w[i]);
	}
	if (plain.size() < 4) {
		refuse(d, item.line, "ARCHIVE needs a name, a folder, a destination and a title");
		return;
	}
	if (plain.size() > 4) {
		std::string rest;

		for (size_t i = 3; i < plain.size(); i++)
			rest += (i > 3 ? " " : "") + plain[i];
		refuse(d, item.line,
		       "a destination or title must be one word, or the installer reads "
		       "the next as an archive: " +
			       rest);
		return;
	}
	item.name = upper(plain[0]);
	item.source = plain[1];
	item.destination = upper(plain[2]);
	item.title = plain[3];
	check_word(d, item.line, "the archive's name", item.name);
	check_word(d, item.line, "the destination", item.destination);
	check_word(d, item.line, "the title", item.title);
	if (is_keyword(item.name))
		refuse(d, item.line,
		       "the archive's name spells a keyword of the manifest: " + item.name);
	else if (dos_name(item.name) != item.name)
		refuse(d, item.line, "the archive's name is no DOS name: " + item.name);
	if (item.destination[0] != '\\')
		refuse(d, item.line,
		       "the destination needs its leading backslash, or it is glued to "
		       "the installation directory: " +
			       item.destination);
	else if (!dos_path(item.destination))
		refuse(d, item.line, "the destination is no DOS path: " + item.destination);
	else if (2 + strlen(DEFAULT_TARGET_PATH) + item.destination.size() > DOS_DIRECTORY_PATH)
		refuse(d, item.line,
		       "the destination is too long for DOS under C:" DEFAULT_TARGET_PATH
		       ": " + item.destination);
	if (!fs::is_directory(fs::path(d.folder) / item.source))
		refuse(d, item.line, "no such folder: " + item.source);
}

// The question as the installer shows it: the blank behind GENERIC, the text, a blank, as the
// installer's own questions end.
void check_question(Description &d, const Item &item)
{
	size_t column = 0, widest = 0;

	if (item.question.find('~') != std::string::npos)
		refuse(d, item.line, "a question cannot hold a ~: it ends the question");
	if (item.question.size() >= MANIFEST_QUESTION_SIZE)
		refuse(d, item.line, "the question is over 127 characters");
	for (char c : item.question) {
		column = c == '\n' ? 0 : column + 1;
		widest = std::max(widest, column);
	}
	if (widest > MANIFEST_SCREEN_COLUMNS)
		refuse(d, item.line, "a line of the question is over 80 characters");
}

bool read_description(Description &d)
{
	std::ifstream in(d.path);
	std::string line;
	int n = 0;

	if (!in) {
		refusals.push_back("cannot read " + d.path);
		return false;
	}
	d.folder = fs::path(d.path).parent_path().string();
	if (d.folder.empty())
		d.folder = ".";
	bool open_question = false; // the last item a GENERIC whose lines may go on

	while (std::getline(in, line)) {
		n++;
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		std::vector<std::string> w = words_of(line.substr(0, line.find('#')));

		if (w.empty())
			continue;
		std::string key = upper(w[0]);
		Item item{};

		item.line = n;
		if (key == "+" && open_question) {
			// A further line of the question before.
			Item &q = d.items.back();
			size_t at = line.find('+') + 1;

			q.question.pop_back();
			q.question += "\n" + line.substr(at + (line[at] == ' ')) + " ";
			continue;
		}
		// A question is held to its limits once whole, before the next line's refusals.
		if (open_question)
			check_question(d, d.items.back());
		open_question = false;
		if (key == "DISK-SIZE" && w.size() == 2) {
			d.format = nullptr;
			for (const Format &f : FORMATS)
				if (w[1] == std::to_string(f.kb))
					d.format = &f;
			if (!d.format) {
				refuse(d, n, "a disk is 360, 720, 1200 or 1440 KB: " + w[1]);
				d.format = &FORMATS[3];
			}
		} else if (key == "MORVTEST" && w.size() == 1) {
			d.morvtest = true;
		} else if (key == "ARCHIVE") {
			item.kind = Item::ARCHIVE;
			parse_archive(d, item, w);
			d.items.push_back(item);
		} else if (key == "GENERIC" && w.size() > 1) {
			size_t at = line.find_first_not_of(
				" \t", line.find_first_of(" \t", line.find_first_not_of(" \t")));

			item.kind = Item::GENERIC;
			item.question = " " + line.substr(at) + " ";
			while (item.question.size() > 2 &&
			       item.question[item.question.size() - 2] == ' ')
				item.question.erase(item.question.size() - 2, 1);
			d.items.push_back(item);
			open_question = true;
		} else if (key == "LARGE-EXAMPLES" && w.size() == 1) {
			item.kind = Item::LARGE_EXAMPLES;
			d.items.push_back(item);
		} else if (key == "NEW-DISK" && w.size() == 1) {
			item.kind = Item::NEW_DISK;
			d.items.push_back(item);
		} else {
			refuse(d, n, "not a line of a set description: " + line);
		}
	}
	if (open_question)
		check_question(d, d.items.back());
	return refusals.empty();
}

// The files and directories of an archive's folder, in DOS order, each name checked.
std::vector<Member> members_of(const Description &d, const Item &item)
{
	std::vector<Member> members;
	std::vector<std::pair<std::string, std::string>> stack = {{"", ""}};
	fs::path root = fs::path(d.folder) / item.source;

	while (!stack.empty()) {
		auto [host, dos] = stack.back();
		stack.pop_back();
		std::map<std::string, std::string> names; // DOS name to host name
		std::error_code ec;

		std::vector<fs::directory_entry> entries;

		for (const fs::directory_entry &e : fs::directory_iterator(root / host, ec))
			entries.push_back(e);
		// By host name, so that the refusals come in the same order on every file system.
		std::sort(entries.begin(), entries.end());
		for (const fs::directory_entry &e : entries) {
			std::string name = e.path().filename().string(), path = host + name;
			std::string as_dos = dos_name(name);

			if (as_dos.empty()) {
				refuse(d, item.line,
				       "DOS cannot hold the name " + (item.source + "/" + path));
				continue;
			}
			if (names.count(as_dos)) {
				refuse(d, item.line,
				       "DOS would make one file of " + item.source + "/" + host +
					       names[as_dos] + " and " + item.source + "/" + path);
				continue;
			}
			if (!e.is_directory() && !e.is_regular_file()) {
				refuse(d, item.line,
				       "neither a file nor a folder: " + item.source + "/" + path);
				continue;
			}
			names[as_dos] = name;
		}
		if (ec)
			refuse(d, item.line, "cannot read the folder " + (root / host).string());
		std::vector<std::pair<std::string, std::string>> dirs;
		bool empty = true;

		for (const auto &[as_dos, name] : names) {
			fs::path p = root / host / name;
			Member m{host + name, dos + as_dos, fs::is_directory(p), ""};

			empty = false;
			if (m.directory)
				dirs.push_back({m.host + "/", m.dos + "\\"});
			else
				members.push_back(m);
		}
		// An empty folder is an entry of its own: nothing else makes it.
		if (empty && !host.empty())
			members.push_back({host.substr(0, host.size() - 1),
					   dos.substr(0, dos.size() - 1), true, ""});
		for (auto it = dirs.rbegin(); it != dirs.rend(); ++it)
			stack.push_back(*it);
	}
	for (const Member &m : members) {
		size_t at = 2 + strlen(DEFAULT_TARGET_PATH) + item.destination.size() + 1;
		size_t length = at + m.dos.size(), slash = m.dos.rfind('\\');
		// A file's directory is made first, and held to a directory's length.
		size_t directory = slash == std::string::npos ? at - 1 : at + slash;

		if (length > (m.directory ? DOS_DIRECTORY_PATH : DOS_FILE_PATH) ||
		    directory > DOS_DIRECTORY_PATH)
			refuse(d, item.line,
			       "the path is too long for DOS under C:" DEFAULT_TARGET_PATH +
				       item.destination + ": " + m.dos);
	}
	return members;
}

std::string slurp(const fs::path &p)
{
	std::ifstream in(p, std::ios::binary);
	std::ostringstream s;

	s << in.rdbuf();
	return s.str();
}

void spit(const fs::path &p, const std::string &bytes)
{
	std::ofstream out(p, std::ios::binary | std::ios::trunc);

	out << bytes;
	if (!out.flush())
		throw std::runtime_error("cannot write " + p.string());
}

// A program run with env added to ours, its standard output and error in out: its status.
int run(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
	std::string *out)
{
	std::string log = fs::temp_directory_path() / ("makeset." + std::to_string(getpid()));
	pid_t pid = fork();

	if (pid == 0) {
		std::vector<char *> args;
		int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

		for (const auto &[k, v] : env)
			setenv(k.c_str(), v.c_str(), 1);
		dup2(fd, 1);
		dup2(fd, 2);
		for (const std::string &a : argv)
			args.push_back((char *)a.c_str());
		args.push_back(nullptr);
		execvp(args[0], args.data());
		_exit(127);
	}
	int status = -1;

	waitpid(pid, &status, 0);
	if (out)
		*out = slurp(log);
	unlink(log.c_str());
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string program_dir()
{
	return fs::read_symlink("/proc/self/exe").parent_path().string();
}

// Each member packed on its own by LHAPACK over the emulated PC, as an entry to lay out freely:
// an archive is its entries one after the other and a 0 byte.
void pack(const Description &d, const Item &item, std::vector<Member> &members,
	  const fs::path &work)
{
	fs::path root = fs::path(d.folder) / item.source;

	for (Member &m : members) {
		std::vector<std::string> argv = {program_dir() + "/lhapack"};
		std::string out;

		argv.insert(argv.end(), item.switches.begin(), item.switches.end());
		argv.push_back("D:\\ENTRY.LZH");
		argv.push_back(m.dos);
		int status = run(argv,
				 {{"DOS_DRIVE_C", fs::absolute(root).string()},
				  {"DOS_DRIVE_D", work.string()},
				  {"DOS_START_DRIVE", "C"}},
				 &out);
		std::string bytes = slurp(work / "ENTRY.LZH");

		if (status || bytes.size() < 2 || bytes.back() != 0)
			throw std::runtime_error("LHAPACK could not pack " + item.source + "/" +
						 m.host + ":\n" + out);
		m.entry = bytes.substr(0, bytes.size() - 1);
		fs::remove(work / "ENTRY.LZH");
	}
}

// A folder of the host's temporary ones, for as long as the build runs.
struct Scratch {
	fs::path path;

	Scratch()
	{
		std::string t = (fs::temp_directory_path() / "makeset.XXXXXX").string();

		if (!mkdtemp(t.data()))
			throw std::runtime_error("cannot make a temporary folder: " +
						 std::string(strerror(errno)));
		path = t;
	}
	~Scratch()
	{
		std::error_code ec;

		fs::remove_all(path, ec);
	}
};

struct DiskFile {
	std::string name, bytes;
	std::string note; // for the report
};

struct Disk {
	std::vector<DiskFile> files; // in the order they go on the disk
	size_t programs;	     // the kit's programs among them, first
	std::string manifest;	     // DOS text, without its END or LAST
};

unsigned clusters(const Format &f, size_t bytes)
{
	return (unsigned)((bytes + f.cluster - 1) / f.cluster);
}

// What the disk's files take, manifest and closing keyword included ("END\r\n" is the longer).
unsigned used(const Format &f, const Disk &disk, size_t more_files, size_t more_manifest)
{
	unsigned n = clusters(f, disk.manifest.size() + more_manifest + 5);

	for (const DiskFile &file : disk.files)
		n += clusters(f, file.bytes.size());
	return n + (unsigned)more_files;
}

bool fits(const Format &f, const Disk &disk, size_t file_bytes, size_t manifest_bytes)
{
	// The volume label, the manifest, the new file and those there already.
	return used(f, disk, clusters(f, file_bytes), manifest_bytes) <= f.clusters &&
	       disk.files.size() + 3 <= f.root_entries;
}

// "ANIMATOR.LZH", part 2: "ANIMATO2.LZH".
std::string part_name(const std::string &name, int part)
{
	if (part == 1)
		return name;
	std::string digits = std::to_string(part);
	size_t dot = name.find('.');
	std::string base = name.substr(0, dot),
		    ext = dot == std::string::npos ? "" : name.substr(dot);

	return base.substr(0, std::min(base.size(), 8 - digits.size())) + digits + ext;
}

struct Layout {
	std::vector<Disk> disks;
};

Disk new_disk(const std::string &lha, bool first, const std::string &morvtest)
{
	Disk disk;

	disk.files.push_back({"LHA.EXE", lha, "the kit's archiver"});
	if (first && !morvtest.empty())
		disk.files.push_back({"MORVTEST.EXE", morvtest, "the system test"});
	disk.programs = disk.files.size();
	return disk;
}

Layout lay_out(const Description &d, const std::vector<std::vector<Member>> &packed,
	       const std::string &lha, const std::string &morvtest)
{
	const Format &f = *d.format;
	Layout out;
	std::set<std::string> names_used;

	out.disks.push_back(new_disk(lha, true, morvtest));
	for (size_t i = 0; i < d.items.size(); i++) {
		const Item &item = d.items[i];
		Disk *disk = &out.disks.back();
		auto next_disk = [&]() {
			out.disks.push_back(new_disk(lha, false, morvtest));
			disk = &out.disks.back();
		};

		if (item.kind == Item::NEW_DISK) {
			next_disk();
			continue;
		}
		if (item.kind == Item::GENERIC) {
			disk->manifest += "GENERIC" + item.question + "~\r\n";
			continue;
		}
		if (item.kind == Item::LARGE_EXAMPLES) {
			disk->manifest += "LARGE-EXAMPLES\r\n";
			continue;
		}
		const std::vector<Member> &members = packed[i];
		size_t next = 0;
		int part = 1;

		do {
			std::string name = part_name(item.name, part);
			std::string line = name + " " + item.destination + " " + item.title +
					   "\r\n";
			std::string bytes;
			size_t first = next;

			if (names_used.count(name)) {
				refuse(d, item.line,
				       "two archives of the set would be called " + name +
					       ": rename one in the description");
				break;
			}
			// As many members as fit, in order, and at least one on a disk that has room.
			while (next < members.size() &&
			       fits(f, *disk, bytes.size() + members[next].entry.size() + 1,
				    line.size()))
				bytes += members[next++].entry;
			if (next == first && next < members.size()) {
				if (disk->files.size() > disk->programs ||
				    !disk->manifest.empty()) {
					next_disk();
					continue;
				}
				refuse(d, item.line,
				       "a file too large for one disk, even packed (" +
					       std::to_string(members[next].entry.size()) +
					       " bytes): " + item.source + "/" +
					       members[next].host);
				break;
			}
			if (members.empty() && !fits(f, *disk, 1, line.size())) {
				next_disk();
				continue;
			}
			names_used.insert(name);
			disk->files.push_back(
				{name, bytes + '\0',
				 std::to_string(next - first) + " of " + item.source});
			disk->manifest += line;
			part++;
		} while (next < members.size());
	}
	return out;
}

// A number of the bytes themselves, so that the same set gets the same serial number.
unsigned serial_of(const std::string &bytes)
{
	unsigned h = 2166136261u;

	for (unsigned char c : bytes)
		h = (h ^ c) * 16777619u;
	return h;
}

void write_image(const Format &f, const fs::path &folder, const fs::path &image,
		 const std::vector<std::string> &names, int disk, time_t stamp)
{
	std::string all, out;
	char serial[16];
	std::map<std::string, std::string> env = {{"SOURCE_DATE_EPOCH", std::to_string(stamp)},
						  {"MTOOLS_NO_VFAT", "1"}};

	for (const std::string &n : names)
		all += n + slurp(folder / n);
	snprintf(serial, sizeof(serial), "%08X", serial_of(all));
	fs::remove(image);
	if (run({"mformat", "-C", "-f", f.mformat, "-N", serial, "-v",
		 "DISK" + std::to_string(disk), "-i", image.string(), "::"},
		env, &out))
		throw std::runtime_error("mformat failed for " + image.string() + ":\n" + out);
	for (const std::string &n : names)
		if (run({"mcopy", "-m", "-i", image.string(), (folder / n).string(), "::/" + n},
			env, &out))
			throw std::runtime_error("mcopy failed for " + n + " on " + image.string() +
						 ":\n" + out);
}

std::string with_commas(size_t v)
{
	std::string s = std::to_string(v);

	for (int i = (int)s.size() - 3; i > 0; i -= 3)
		s.insert((size_t)i, ",");
	return s;
}

// The disks as the emulated PC runs them: the same files, the host's programs in place of DOS's.
void write_host_disks(const Layout &layout, const fs::path &host_kit, const fs::path &output,
		      time_t stamp)
{
	const std::map<std::string, std::string> programs = {{"LHA.EXE", "lha"},
							     {"MORVTEST.EXE", "morvtest"}};

	for (size_t n = 0; n < layout.disks.size(); n++) {
		fs::path folder = output / "host" / ("disk" + std::to_string(n + 1));

		fs::create_directories(folder);
		for (const DiskFile &file : layout.disks[n].files) {
			struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
			auto program = programs.find(file.name);

			if (program == programs.end()) {
				spit(folder / file.name, file.bytes);
				utimensat(AT_FDCWD, (folder / file.name).c_str(), times, 0);
			} else {
				fs::copy_file(host_kit / program->second, folder / file.name,
					      fs::copy_options::overwrite_existing);
			}
		}
	}
}

int build(const Description &d, const fs::path &kit, const fs::path &host_kit,
	  const fs::path &output, bool images)
{
	std::string lha = slurp(kit / "LHA.EXE"), morvtest;

	if (lha.empty())
		throw std::runtime_error("no LHA.EXE in " + kit.string() +
					 ": name the kit's DOS programs with --kit DIR");
	if (d.morvtest) {
		fs::path p = fs::exists(kit / "MORVTEST.COM") ? kit / "MORVTEST.COM"
							      : kit / "MORVTEST.EXE";

		morvtest = slurp(p);
		if (morvtest.empty())
			throw std::runtime_error("no MORVTEST.COM or MORVTEST.EXE in " +
						 kit.string());
	}
	// The newest date of the vendor's files dates the set's own files, images and all.
	time_t stamp = 0;
	struct stat st;

	if (stat(d.path.c_str(), &st) == 0)
		stamp = st.st_mtime;
	std::vector<std::vector<Member>> packed(d.items.size());

	if (fs::exists(output) && !fs::is_empty(output) && !fs::exists(output / MARKER))
		throw std::runtime_error(output.string() +
					 " holds files that makeset did not make: "
					 "give an empty or new folder");
	for (size_t i = 0; i < d.items.size(); i++) {
		if (d.items[i].kind != Item::ARCHIVE)
			continue;
		packed[i] = members_of(d, d.items[i]);
		fs::path root = fs::path(d.folder) / d.items[i].source;

		for (const fs::directory_entry &e : fs::recursive_directory_iterator(root))
			if (stat(e.path().c_str(), &st) == 0 && st.st_mtime > stamp)
				stamp = st.st_mtime;
	}
	if (!refusals.empty())
		return 1;
	// The entries are packed outside OUTPUT: a refusal found only once they are packed (a file
	// too large for a disk) still leaves OUTPUT as it was.
	Scratch work;

	for (size_t i = 0; i < d.items.size(); i++)
		if (d.items[i].kind == Item::ARCHIVE)
			pack(d, d.items[i], packed[i], work.path);
	Layout layout = lay_out(d, packed, lha, morvtest);

	if (!refusals.empty())
		return 1;
	fs::create_directories(output);
	// What an earlier run made goes first: a set of fewer disks leaves none of its own behind.
	for (const fs::directory_entry &e : fs::directory_iterator(output)) {
		std::string n = e.path().filename().string();

		if (n.rfind("disk", 0) == 0 || n == "host")
			fs::remove_all(e.path());
	}
	spit(output / MARKER, "made by makeset from " + d.path + "\n");
	for (size_t n = 0; n < layout.disks.size(); n++) {
		Disk &disk = layout.disks[n];
		bool last = n + 1 == layout.disks.size();
		char id[32];
		fs::path folder = output / ("disk" + std::to_string(n + 1));
		std::vector<std::string> names;

		snprintf(id, sizeof(id), "DDISK%03zu.ID", n + 1);
		disk.files.insert(
			disk.files.begin(),
			{id, disk.manifest + (last ? "LAST\r\n" : "END\r\n"), "the manifest"});
		fs::create_directories(folder);
		for (const DiskFile &file : disk.files) {
			struct timespec times[2] = {{stamp, 0}, {stamp, 0}};

			spit(folder / file.name, file.bytes);
			utimensat(AT_FDCWD, (folder / file.name).c_str(), times, 0);
			names.push_back(file.name);
		}
		if (images)
			write_image(*d.format, folder,
				    output / ("disk" + std::to_string(n + 1) + ".img"), names,
				    (int)n + 1, stamp);
		size_t bytes = 0;

		for (const DiskFile &file : disk.files)
			bytes += clusters(*d.format, file.bytes.size()) * (size_t)d.format->cluster;
		printf("disk %zu of %zu (%d KB):\n", n + 1, layout.disks.size(), d.format->kb);
		for (const DiskFile &file : disk.files)
			printf("  %-12s %9s bytes  %s\n", file.name.c_str(),
			       with_commas(file.bytes.size()).c_str(), file.note.c_str());
		printf("  %s bytes used, %s free\n", with_commas(bytes).c_str(),
		       with_commas((size_t)d.format->clusters * d.format->cluster - bytes).c_str());
	}
	if (!host_kit.empty())
		write_host_disks(layout, host_kit, output, stamp);

	// The set read back as the installer will read it.
	std::string report;
	int status = run({program_dir() + "/checkset", "C:\\"},
			 {{"DOS_DRIVE_C", fs::absolute(output).string()}, {"DOS_START_DRIVE", "C"}},
			 &report);
	report.erase(std::remove(report.begin(), report.end(), '\r'), report.end());
	printf("%s", report.c_str());
	return status >= 2 ? 2 : 0;
}

} // namespace

int main(int argc, char **argv)
{
	fs::path kit = default_kit_folder(), host_kit;
	bool images = true;
	std::vector<std::string> args;

	for (int i = 1; i < argc; i++) {
		std::string a = argv[i];

		if (a == "--kit" && i + 1 < argc)
			kit = argv[++i];
		else if (a == "--host-kit" && i + 1 < argc)
			host_kit = argv[++i];
		else if (a == "--no-images")
			images = false;
		else if (a.rfind("--", 0) == 0)
			args.resize(3); /* an option it does not know: the usage */
		else
			args.push_back(a);
	}
	if (args.size() != 2) {
		fputs(USAGE, stderr);
		return 1;
	}
	Description d;

	d.path = args[0];
	try {
		if (!read_description(d) || !refusals.empty()) {
			for (const std::string &r : refusals)
				fprintf(stderr, "makeset: %s\n", r.c_str());
			fprintf(stderr, "makeset: nothing written\n");
			return 1;
		}
		int status = build(d, kit, host_kit, args[1], images);

		if (status == 1) {
			for (const std::string &r : refusals)
				fprintf(stderr, "makeset: %s\n", r.c_str());
			fprintf(stderr, "makeset: nothing written\n");
		}
		return status;
	} catch (const std::exception &e) {
		fprintf(stderr, "makeset: %s\n", e.what());
		return 1;
	}
}
