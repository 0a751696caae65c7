/* DOS names on host folders: drive letters, case-insensitive lookup, 8.3 names, beneath each drive's folder. */
#include "machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../backend.h"
#include "../dos_names.h"
#include "../str.h"

std::string dos_name(const std::string &component)
{
	char out[DOS_NAME_SIZE];

	return dos_name_check(component.data(), (unsigned)component.size(), out) ? out : "";
}

/* A host name as DOS would read it, for the lookup without regard to case. */
static std::string upper(std::string s)
{
	for (char &c : s)
		c = (char)to_upper((unsigned char)c);
	return s;
}

/*
 * The entry of the open folder dir that DOS would call name: its own name
 * when that is the DOS name already, else the first, in sorted order, that
 * reads so in upper case.
 */
static bool find_entry(int dir, const std::string &name, std::string *found)
{
	int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	DIR *d = fd < 0 ? 0 : fdopendir(fd);
	std::string best;
	struct dirent *e;

	if (!d) {
		if (fd >= 0)
			close(fd);
		return false;
	}
	while ((e = readdir(d))) {
		std::string entry = e->d_name;

		if (entry == "." || entry == "..")
			continue;
		if (entry == name) {
			best = entry;
			break;
		}
		if (upper(entry) == name && (best.empty() || entry < best))
			best = entry;
	}
	closedir(d);
	if (best.empty())
		return false;
	*found = best;
	return true;
}

/* What the entry is, the entry itself and never what a link points at. */
static EntryKind entry_kind(int dir, const std::string &entry)
{
	struct stat st;

	if (fstatat(dir, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW))
		return ENTRY_NONE;
	if (S_ISLNK(st.st_mode))
		return ENTRY_LINK;
	if (S_ISDIR(st.st_mode))
		return ENTRY_DIR;
	return S_ISREG(st.st_mode) ? ENTRY_FILE : ENTRY_OTHER;
}

/* A folder beneath dir, never through a link: its descriptor, or -1. */
static int enter(int dir, const std::string &entry)
{
	return openat(dir, entry.c_str(),
		      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

Resolved::~Resolved()
{
	if (dir >= 0)
		close(dir);
}

int resolve_path(const char *path, Resolved *r)
{
	std::vector<std::string> parts;
	std::string p = path;
	int drive = machine.current;

	if (p.size() >= 2 && p[1] == ':') {
		int letter = p[0] & ~0x20;

		if (letter < 'A' || letter > 'Z')
			return ERROR_PATH_NOT_FOUND;
		drive = letter - 'A';
		p = p.substr(2);
	}
	Drive &d = machine.drives[drive];
	if (!d.mapped)
		return ERROR_PATH_NOT_FOUND;
	if (p.empty() || (p[0] != '\\' && p[0] != '/'))
		p = d.cwd + "\\" + p;

	for (const std::string &part : split_setting(p, '\\')) {
		if (part.empty())
			continue;
		for (const std::string &piece : split_setting(part, '/')) {
			std::string name = piece.empty() ? "." : dos_name(piece);

			if (name.empty())
				return ERROR_PATH_NOT_FOUND;
			/* At the root ".." stays there, as DOS keeps it. */
			if (name == "..") {
				if (!parts.empty())
					parts.pop_back();
			} else if (name != ".") {
				parts.push_back(name);
			}
		}
	}

	int dir = open(d.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	std::string host = d.folder;

	if (dir < 0)
		return ERROR_PATH_NOT_FOUND;
	for (size_t i = 0; i + 1 < parts.size(); i++) {
		std::string entry;
		int next = -1;

		if (find_entry(dir, parts[i], &entry))
			next = enter(dir, entry);
		close(dir);
		if (next < 0)
			return ERROR_PATH_NOT_FOUND;
		dir = next;
		host += "/" + entry;
	}

	if (r->dir >= 0)
		close(r->dir);
	r->dir = dir;
	r->drive = drive;
	r->dos = "";
	for (const std::string &part : parts)
		r->dos += "\\" + part;
	if (parts.empty()) {
		r->dos = "\\";
		r->entry = ".";
		r->kind = ENTRY_DIR;
		r->host = host;
	} else {
		if (!find_entry(dir, parts.back(), &r->entry))
			r->entry = parts.back();
		r->kind = entry_kind(dir, r->entry);
		if (r->kind == ENTRY_NONE)
			r->entry = parts.back();
		r->host = host + "/" + r->entry;
	}
	r->exists = r->kind == ENTRY_FILE || r->kind == ENTRY_DIR ||
		    r->kind == ENTRY_OTHER;
	r->is_dir = r->kind == ENTRY_DIR;
	return 0;
}

int open_resolved_dir(const Resolved &r)
{
	return r.is_dir ? enter(r.dir, r.entry) : -1;
}
