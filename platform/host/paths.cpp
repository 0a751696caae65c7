/* DOS names on host folders: drive letters, case-insensitive lookup, 8.3 names, beneath each drive's folder. */
#include "machine.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <unordered_map>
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
 * A folder's names by the DOS name each reads as in upper case, from one
 * read of the folder, so that a new name costs the same in a folder of any
 * size. The map holds while the folder is as it last saw it (inode, times
 * to the nanosecond, size, links); the machine's own creates and deletes
 * keep it so, and any other change makes it read again.
 */
struct FolderNames {
	struct stat seen;
	std::unordered_map<std::string, std::vector<std::string>> by_name;
};

/* By device and inode; a machine that walks more folders than this starts afresh. */
enum { FOLDERS_KEPT = 4096 };
static std::map<std::pair<dev_t, ino_t>, FolderNames> folders;

static bool same_state(const struct stat &a, const struct stat &b)
{
	return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
	       a.st_nlink == b.st_nlink && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
	       a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
	       a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

/*
 * The folder's map, read again when it is not as the map saw it: 0 when it
 * cannot be read. seen, when not 0, is the folder's state as the caller has
 * just taken it.
 */
static FolderNames *folder_names(int dir, bool read_again, const struct stat *seen)
{
	struct stat st;

	if (seen)
		st = *seen;
	else if (fstat(dir, &st))
		return 0;
	auto key = std::make_pair(st.st_dev, st.st_ino);
	auto it = folders.find(key);
	if (it != folders.end() && !read_again && same_state(it->second.seen, st))
		return &it->second;
	if (it != folders.end())
		folders.erase(it);

	int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	DIR *d = fd < 0 ? 0 : fdopendir(fd);
	struct dirent *e;

	if (!d) {
		if (fd >= 0)
			close(fd);
		return 0;
	}
	if (folders.size() >= FOLDERS_KEPT)
		folders.clear();
	/* The state before the read: a change while it reads is seen at the next lookup. */
	FolderNames &f = folders[key];
	f.seen = st;
	while ((e = readdir(d))) {
		std::string entry = e->d_name;

		/* Longer than "FILENAME.EXT", it is no DOS name's. */
		if (entry.size() < DOS_NAME_SIZE && entry != "." && entry != "..")
			f.by_name[upper(entry)].push_back(entry);
	}
	closedir(d);
	return &f;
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

/*
 * The entry of the open folder dir that DOS would call name, and what it
 * is: its own name when that is the DOS name already, else the first, in
 * sorted order, that reads so in upper case; ENTRY_NONE for none. A name
 * the map gives that has gone since makes it read the folder again. seen
 * as for folder_names.
 */
static EntryKind find_entry(int dir, const std::string &name, const struct stat *seen,
			    std::string *found)
{
	EntryKind kind;

	/* A map as the folder is now that has no such name answers without a look. */
	if (seen) {
		auto it = folders.find(std::make_pair(seen->st_dev, seen->st_ino));

		if (it != folders.end() && same_state(it->second.seen, *seen) &&
		    it->second.by_name.find(name) == it->second.by_name.end())
			return ENTRY_NONE;
	}
	kind = entry_kind(dir, name);

	if (kind != ENTRY_NONE) {
		*found = name;
		return kind;
	}
	for (int pass = 0; pass < 2; pass++) {
		FolderNames *f = folder_names(dir, pass > 0, pass ? 0 : seen);

		if (!f)
			return ENTRY_NONE;
		auto it = f->by_name.find(name);
		if (it == f->by_name.end())
			return ENTRY_NONE;
		const std::string *best = 0;
		for (const std::string &entry : it->second)
			if (entry != name && (!best || entry < *best))
				best = &entry;
		if (best && (kind = entry_kind(dir, *best)) != ENTRY_NONE) {
			*found = *best;
			return kind;
		}
	}
	return ENTRY_NONE;
}

/* The machine's own change to dir, in its map when it has one: the map stays as good as it was. */
static void folder_changed(int dir, const std::string &entry, bool added)
{
	struct stat st;

	if (fstat(dir, &st))
		return;
	auto it = folders.find(std::make_pair(st.st_dev, st.st_ino));
	if (it == folders.end())
		return;
	std::vector<std::string> &names = it->second.by_name[upper(entry)];
	for (size_t i = 0; i < names.size(); i++)
		if (names[i] == entry)
			names.erase(names.begin() + (long)i--);
	if (added)
		names.push_back(entry);
	it->second.seen = st;
}

void folder_entry_added(int dir, const std::string &entry)
{
	folder_changed(dir, entry, true);
}

void folder_entry_removed(int dir, const std::string &entry)
{
	folder_changed(dir, entry, false);
}

/*
 * Before the machine changes a folder: a map that no longer agrees with it
 * goes, so that the change is never laid over one made from outside.
 * st is the folder's state as the walk has just seen it.
 */
static void folder_check(const struct stat &st)
{
	auto it = folders.find(std::make_pair(st.st_dev, st.st_ino));

	if (it != folders.end() && !same_state(it->second.seen, st))
		folders.erase(it);
}

/* A folder beneath dir, never through a link: its descriptor, or -1. */
static int enter(int dir, const std::string &entry)
{
	return openat(dir, entry.c_str(),
		      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

/*
 * A folder on the way, as find_entry finds it: the name itself is tried
 * first, and the map only when there is nothing of that name. Its
 * descriptor and its host name, or -1.
 */
static int enter_folder(int dir, const std::string &name, std::string *entry)
{
	int next = enter(dir, name);

	*entry = name;
	if (next >= 0 || errno != ENOENT)
		return next;
	if (find_entry(dir, name, 0, entry) == ENTRY_NONE)
		return -1;
	return enter(dir, *entry);
}

/*
 * The folders of the last walk, kept open: a path through the same folders
 * takes each again once its entry is still that folder (the same device
 * and inode, seen without following a link), a check that costs less than
 * opening it. Only a folder found under its own DOS name is kept: under
 * another case the map may find another name now. The drive's folder is
 * checked by its path, as it is opened.
 */
struct WalkStep {
	std::string entry;
	int fd;
	dev_t dev;
	ino_t ino;
};

static struct {
	std::string folder;
	int root = -1;
	dev_t dev;
	ino_t ino;
	std::vector<WalkStep> steps;
} walk;

/*
 * A folder's descriptor is shared by the walk and the lookups that took it
 * from there, and closed when the last of them lets it go: a lookup holds
 * its folder without a copy of the descriptor, and the next walk may move
 * on meanwhile.
 */
static std::vector<unsigned> holders;

static void hold(int fd)
{
	if ((size_t)fd >= holders.size())
		holders.resize((size_t)fd + 1);
	holders[(size_t)fd]++;
}

static void let_go(int fd)
{
	if (!--holders[(size_t)fd])
		close(fd);
}

/* Lets the walk's folders go from step from on. */
static void walk_forget(size_t from)
{
	while (walk.steps.size() > from) {
		let_go(walk.steps.back().fd);
		walk.steps.pop_back();
	}
}

/* The drive's folder, opened or kept, its state left in st: the walk's descriptor, or -1. */
static int walk_root(const std::string &folder, struct stat *st)
{
	if (walk.root >= 0 && walk.folder == folder && !stat(folder.c_str(), st) &&
	    st->st_dev == walk.dev && st->st_ino == walk.ino)
		return walk.root;
	walk_forget(0);
	if (walk.root >= 0)
		let_go(walk.root);
	walk.root = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (walk.root >= 0 && fstat(walk.root, st)) {
		close(walk.root);
		walk.root = -1;
	}
	walk.folder = folder;
	if (walk.root >= 0) {
		hold(walk.root);
		walk.dev = st->st_dev;
		walk.ino = st->st_ino;
	}
	return walk.root;
}

/* The next folder of the walk, opened from the last: kept, its state in st, or false. */
static bool walk_keep(const std::string &entry, int fd, struct stat *st)
{
	if (fstat(fd, st))
		return false;
	hold(fd);
	walk.steps.push_back({entry, fd, st->st_dev, st->st_ino});
	return true;
}

/* A kept folder's entry in dir is that folder still: its state left in st. */
static bool still_there(int dir, const WalkStep &step, struct stat *st)
{
	return !fstatat(dir, step.entry.c_str(), st, AT_SYMLINK_NOFOLLOW) && S_ISDIR(st->st_mode) &&
	       st->st_dev == step.dev && st->st_ino == step.ino;
}

/*
 * The walk's first folder, entry, checked in one look by its path from the
 * drive's folder's: the entry itself, not followed, is still that folder.
 * A folder has one parent, so the folder that path leads to holds it, as a
 * walk from the drive's folder would find it. Its state is left in st.
 */
static bool first_step_there(const std::string &folder, const std::string &entry,
			     struct stat *st)
{
	if (walk.root < 0 || walk.folder != folder || walk.steps.empty() ||
	    walk.steps[0].entry != entry)
		return false;
	std::string path = folder + "/" + entry;

	return !fstatat(AT_FDCWD, path.c_str(), st, AT_SYMLINK_NOFOLLOW) &&
	       S_ISDIR(st->st_mode) && st->st_dev == walk.steps[0].dev &&
	       st->st_ino == walk.steps[0].ino;
}

Resolved::~Resolved()
{
	if (dir >= 0)
		let_go(dir);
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

	struct stat seen;	/* dir's state, as the walk last saw it */
	bool have_seen = true;
	bool kept = true;	/* dir is the walk's, not this call's alone */
	std::string host = d.folder;
	size_t i = 0;
	int dir;

	if (parts.size() >= 2 && first_step_there(d.folder, parts[0], &seen)) {
		dir = walk.steps[0].fd;
		host += "/" + parts[0];
		i = 1;
	} else if ((dir = walk_root(d.folder, &seen)) < 0) {
		return ERROR_PATH_NOT_FOUND;
	}
	for (; i + 1 < parts.size(); i++) {
		std::string entry;

		if (kept && i < walk.steps.size() && walk.steps[i].entry == parts[i] &&
		    still_there(dir, walk.steps[i], &seen)) {
			dir = walk.steps[i].fd;
			host += "/" + parts[i];
			continue;
		}
		if (kept)
			walk_forget(i);

		int next = enter_folder(dir, parts[i], &entry);

		if (!kept)
			close(dir);
		if (next < 0)
			return ERROR_PATH_NOT_FOUND;
		dir = next;
		host += "/" + entry;
		if (kept)
			kept = entry == parts[i] && walk_keep(entry, next, &seen);
		have_seen = kept;
	}
	if (!have_seen)
		have_seen = !fstat(dir, &seen);
	if (have_seen)
		folder_check(seen);

	/* Taken before the last is let go: it may be the same descriptor. */
	hold(dir);
	if (r->dir >= 0)
		let_go(r->dir);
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
		r->kind = find_entry(dir, parts.back(), have_seen ? &seen : 0, &r->entry);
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
