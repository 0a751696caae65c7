/* makeset's members: an archive's folder walked in DOS order, each member packed by LHAPACK. */
#include <algorithm>
#include <cstring>

#include "makeset.h"
#include "../../install/context.h"
#include "../../platform/dos_names.h"

/* An archive's folder gives its files and directories in DOS order, each name checked. */
std::vector<Member> members_of(const Description &d, const Item &item)
{
	std::vector<Member> members;
	std::vector<std::pair<std::string, std::string>> stack = {{"", ""}};
	fs::path root = fs::path(d.folder) / item.source;

	while (!stack.empty()) {
		auto [host, dos] = stack.back();
		stack.pop_back();
		std::map<std::string, std::string> names; /* DOS name to host name */
		std::error_code ec;

		std::vector<fs::directory_entry> entries;

		for (const fs::directory_entry &e : fs::directory_iterator(root / host, ec))
			entries.push_back(e);
		/* The entries go by host name, so that the refusals come in one order on every file system. */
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
		/* An empty folder is an entry of its own: nothing else makes it. */
		if (empty && !host.empty())
			members.push_back({host.substr(0, host.size() - 1),
					   dos.substr(0, dos.size() - 1), true, ""});
		for (auto it = dirs.rbegin(); it != dirs.rend(); ++it)
			stack.push_back(*it);
	}
	for (const Member &m : members) {
		size_t at = 2 + strlen(DEFAULT_TARGET_PATH) + item.destination.size() + 1;
		size_t length = at + m.dos.size(), slash = m.dos.rfind('\\');
		/* A file's directory is made first, and held to a directory's length. */
		size_t directory = slash == std::string::npos ? at - 1 : at + slash;

		if (length > (m.directory ? DOS_DIRECTORY_PATH : DOS_FILE_PATH) ||
		    directory > DOS_DIRECTORY_PATH)
			refuse(d, item.line,
			       "the path is too long for DOS under C:" DEFAULT_TARGET_PATH +
				       item.destination + ": " + m.dos);
	}
	return members;
}

/*
 * LHAPACK packs each member on its own over the emulated PC, so that the layout may place the
 * entries freely: an archive is its entries one after the other and a 0 byte.
 */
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
