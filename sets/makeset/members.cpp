/* makeset's members: an archive's folder walked in DOS order, each name held to DOS's rules. */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>

#include "makeset.h"
#include "../../install/context.h"
#include "../../platform/dos_names.h"

/* A folder as the walk meets it again through a symbolic link: its device and its inode. */
typedef std::pair<dev_t, ino_t> FolderId;

struct Pending {
	std::string host, dos;
	std::vector<FolderId> above; /* the folders it lies in, itself among them */
	bool linked;		     /* it, or a folder above it, is a symbolic link */
};

/* An archive's folder gives its files and directories in DOS order, each name checked. */
std::vector<Member> members_of(const Description &d, const Item &item)
{
	std::vector<Member> members;
	fs::path root = fs::path(d.folder) / item.source;
	struct stat st;

	if (stat(root.c_str(), &st) != 0)
		return members; /* the description's reader has refused it */
	std::vector<Pending> stack = {{"", "", {{st.st_dev, st.st_ino}}, false}};

	while (!stack.empty()) {
		Pending folder = stack.back();
		std::map<std::string, std::string> names; /* DOS name to host name */
		std::map<std::string, FolderId> folders;  /* by host name */
		std::set<std::string> links;		  /* host names of symbolic links */
		std::vector<std::string> entries;
		std::error_code ec;

		stack.pop_back();
		for (fs::directory_iterator it(root / folder.host, ec), end; !ec && it != end;
		     it.increment(ec))
			entries.push_back(it->path().filename().string());
		if (ec) {
			refuse(d, item.line,
			       "cannot read the folder " + item.source + "/" + folder.host + ": " +
				       reason(ec.value()));
			continue;
		}
		/* The entries go by host name, so that the refusals come in one order on every file system. */
		std::sort(entries.begin(), entries.end());
		for (const std::string &name : entries) {
			std::string path = folder.host + name, shown = item.source + "/" + path;
			std::string as_dos = dos_name(name);

			if (as_dos.empty()) {
				refuse(d, item.line, "DOS cannot hold the name " + shown);
				continue;
			}
			if (names.count(as_dos)) {
				refuse(d, item.line,
				       "DOS would make one file of " + item.source + "/" +
					       folder.host + names[as_dos] + " and " + shown);
				continue;
			}
			/* A symbolic link stands for what it names, as for the packer. */
			if (stat((root / path).c_str(), &st) != 0) {
				refuse(d, item.line,
				       errno == ENOENT
					       ? "a symbolic link to nothing: " + shown
					       : "cannot read " + shown + ": " + reason(errno));
				continue;
			}
			if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
				refuse(d, item.line, "neither a file nor a folder: " + shown);
				continue;
			}
			if (S_ISDIR(st.st_mode) &&
			    std::find(folder.above.begin(), folder.above.end(),
				      FolderId(st.st_dev, st.st_ino)) != folder.above.end()) {
				refuse(d, item.line,
				       "a symbolic link makes a folder hold itself: " + shown);
				continue;
			}
			struct stat own;

			if (lstat((root / path).c_str(), &own) == 0 && S_ISLNK(own.st_mode))
				links.insert(name);
			names[as_dos] = name;
			if (S_ISDIR(st.st_mode))
				folders[name] = {st.st_dev, st.st_ino};
		}
		std::vector<Pending> below;
		bool empty = true;

		for (const auto &[as_dos, name] : names) {
			Member m{folder.host + name, folder.dos + as_dos, folders.count(name) > 0,
				 "", folder.linked || links.count(name) > 0};

			empty = false;
			if (m.directory) {
				below.push_back(
					{m.host + "/", m.dos + "\\", folder.above, m.linked});
				below.back().above.push_back(folders[name]);
			} else {
				members.push_back(m);
			}
		}
		/* An empty folder is an entry of its own: nothing else makes it. */
		if (empty && !folder.host.empty())
			members.push_back({folder.host.substr(0, folder.host.size() - 1),
					   folder.dos.substr(0, folder.dos.size() - 1), true, "",
					   folder.linked});
		for (auto it = below.rbegin(); it != below.rend(); ++it)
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
