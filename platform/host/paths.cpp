/* DOS names on host folders: drive letters, case-insensitive lookup, 8.3 names, beneath each drive's folder. */
#include "machine.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

typedef std::pair<dev_t, ino_t> FolderKey;

static FolderKey key_of(const struct stat &st)
{
	return std::make_pair(st.st_dev, st.st_ino);
}

/*
 * The host names of a folder by the DOS name each reads as, in one table:
 * open addressing with linear probing, each slot holding its name, so
 * that a lookup in a folder of 100,000 names looks at one or two slots
 * side by side rather than along a chain of nodes spread over the heap.
 * A free slot has no name (every entry has one).
 */
class NameTable {
public:
	/* The host names that read as name, or 0. */
	std::vector<std::string> *find(const std::string &name)
	{
		size_t i = slot_of(name);

		return slots.empty() || slots[i].name.empty() ? 0 : &slots[i].hosts;
	}

	/* The host names that read as name, none yet for a name new to the table. */
	std::vector<std::string> &add(const std::string &name)
	{
		/* At most three quarters full: a miss soon meets a free slot. */
		if (4 * (used + 1) > 3 * slots.size())
			grow();
		size_t i = slot_of(name);

		if (slots[i].name.empty()) {
			slots[i].name = name;
			used++;
		}
		return slots[i].hosts;
	}

	/*
	 * The name gone. The slots after it up to a free one move back where
	 * their own place allows, so that every name is still found before a
	 * free slot.
	 */
	void remove(const std::string &name)
	{
		size_t i = slot_of(name), mask = slots.size() - 1;

		if (slots.empty() || slots[i].name.empty())
			return;
		free_slot(i);
		used--;
		for (size_t j = (i + 1) & mask; !slots[j].name.empty(); j = (j + 1) & mask) {
			size_t home = place(slots[j].name);

			/* It stays where its place lies cyclically after the gap and up to it. */
			if (((j - home) & mask) < ((j - i) & mask))
				continue;
			slots[i] = std::move(slots[j]);
			free_slot(j);
			i = j;
		}
	}

private:
	struct Slot {
		std::string name;
		std::vector<std::string> hosts;
	};
	std::vector<Slot> slots; /* a power of two of them, or none */
	size_t used = 0;

	size_t place(const std::string &name) const
	{
		return std::hash<std::string>()(name) & (slots.size() - 1);
	}

	/* Where name is, or the free slot where it would go. */
	size_t slot_of(const std::string &name) const
	{
		if (slots.empty())
			return 0;
		size_t i = place(name), mask = slots.size() - 1;

		while (!slots[i].name.empty() && slots[i].name != name)
			i = (i + 1) & mask;
		return i;
	}

	void free_slot(size_t i)
	{
		slots[i].name.clear();
		slots[i].hosts.clear();
	}

	void grow(void)
	{
		std::vector<Slot> old(slots.empty() ? 16 : 2 * slots.size());

		old.swap(slots);
		for (Slot &s : old)
			if (!s.name.empty())
				slots[slot_of(s.name)] = std::move(s);
	}
};

/*
 * A folder's names by the DOS name each reads as in upper case, from one
 * read of the folder, so that a new name costs the same in a folder of any
 * size. A watched folder's map follows the folder's events, the machine's
 * own changes among them. Any other holds while the folder is as it last
 * saw it (inode, times to the nanosecond, size, links); the machine's own
 * creates and deletes keep it so, and any other change makes it read again.
 */
struct FolderNames {
	int watch;	  /* its watch, or -1 */
	struct stat seen; /* without one, the state it holds for */
	NameTable by_name;
};

/*
 * By device and inode; a machine that walks more folders than this starts
 * afresh. Never destroyed: a program that ends lets the kernel take its
 * memory back at once, where freeing a map of 100,000 names one by one
 * takes some ten milliseconds.
 */
enum { FOLDERS_KEPT = 4096 };
static std::map<FolderKey, FolderNames> &folders = *new std::map<FolderKey, FolderNames>;

static bool same_state(const struct stat &a, const struct stat &b)
{
	return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
	       a.st_nlink == b.st_nlink && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
	       a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
	       a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

/* A name made in or taken from a folder, in its map. */
static void map_change(FolderNames &f, const std::string &entry, bool added)
{
	/* Longer than "FILENAME.EXT", it is no DOS name's. */
	if (entry.size() >= DOS_NAME_SIZE)
		return;
	std::string name = upper(entry);

	if (added) {
		std::vector<std::string> &names = f.by_name.add(name);

		for (const std::string &there : names)
			if (there == entry)
				return;
		names.push_back(entry);
		return;
	}
	std::vector<std::string> *names = f.by_name.find(name);
	if (!names)
		return;
	for (size_t i = 0; i < names->size(); i++)
		if ((*names)[i] == entry)
			names->erase(names->begin() + (long)i--);
	if (names->empty())
		f.by_name.remove(name);
}

/*
 * The folders the machine relies on, watched (inotify): a folder above a
 * drive's, for the next entry on the path to it; a folder of the walk, for
 * the entry of the next; a folder with a map, for every name made, deleted
 * or moved. The kernel queues the events as the changes are made, by any
 * process, so that what one read of the queue does not tell has not
 * changed. Only a local filesystem's events are taken for that.
 */
enum {
	FOLDER_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
			IN_MOVE_SELF | IN_ONLYDIR
};

struct PathWatch {
	std::string folder; /* a drive's */
	bool watched;	    /* every folder above it is watched */
	bool still;	    /* and none of the entries on the way changed since the last look */
};

struct Watched {
	FolderKey key;
	/* The drive folders' paths that go on from this folder, each by its index and next name. */
	std::vector<std::pair<size_t, std::string>> paths;
};

static int watch_fd = -1; /* the queue; -2 when there can be none */

/* Lookups made: watching starts at LOOKUPS_BEFORE_WATCHING (machine.h). */
static unsigned long lookups;
static std::vector<PathWatch> path_watches;
static std::unordered_map<int, Watched> watched;

/* A filesystem that queues every change made to it (a network one hears not of all). */
static bool local_filesystem(const struct statfs &fs)
{
	static const unsigned long local[] = {
		0xEF53,	    /* ext2, ext3, ext4 */
		0x01021994, /* tmpfs */
		0x58465342, /* XFS */
		0x9123683E, /* Btrfs */
		0xF2F52010, /* F2FS */
	};

	for (unsigned long type : local)
		if ((unsigned long)fs.f_type == type)
			return true;
	return false;
}

static bool watch_queue(void)
{
	if (lookups < LOOKUPS_BEFORE_WATCHING)
		return false;
	if (watch_fd == -1 && (watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) < 0)
		watch_fd = -2;
	return watch_fd >= 0;
}

/* The open folder fd (state st) watched: its watch, or -1. */
static int watch_folder(int fd, const struct stat &st)
{
	char path[32];
	struct statfs fs;
	int wd;

	/* Before watching begins, the filesystem is not asked: a short job never watches. */
	if (!watch_queue() || fstatfs(fd, &fs) || !local_filesystem(fs))
		return -1;
	snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
	if ((wd = inotify_add_watch(watch_fd, path, FOLDER_EVENTS)) < 0)
		return -1;
	watched[wd].key = key_of(st);
	return wd;
}

/*
 * The folders of the last walk, kept open: a path through the same folders
 * takes each again once its entry is still that folder (the same device
 * and inode, seen without following a link), a check that costs less than
 * opening it, and none at all while the watch on the folder holding it
 * has told of no change to it. Only a folder found under its own DOS name
 * is kept: under another case the map may find another name now. The
 * drive's folder is checked by its path, as it is opened, or known to be
 * there still by the watch on the folders above it.
 */
struct WalkStep {
	std::string entry;
	int fd;
	FolderKey key;
	int watch;  /* its own, or -1 */
	int above;  /* the watch of the folder holding its entry, or -1 */
	bool still; /* that watch has told of no change to the entry since its last look */
};

static struct {
	std::string folder;
	int root = -1;
	FolderKey key;
	int watch = -1;
	std::vector<WalkStep> steps;
} walk;

/* Every watched folder's word taken back: each is looked at again. */
static void watches_doubted(void)
{
	for (PathWatch &w : path_watches)
		w.still = false;
	for (WalkStep &step : walk.steps)
		step.still = false;
	for (auto it = folders.begin(); it != folders.end();)
		it = it->second.watch >= 0 ? folders.erase(it) : std::next(it);
}

/* A watch the kernel has ended (its folder gone): nothing relies on it any more. */
static void watch_ended(int wd)
{
	auto it = watched.find(wd);

	if (it == watched.end())
		return;
	/*
	 * A folder above a drive's was deleted or moved: the path is set up
	 * afresh at its next lookup, watched again if it is there once more.
	 */
	for (const auto &next : it->second.paths) {
		PathWatch &w = path_watches[next.first];

		w.watched = w.still = false;
		w.folder.clear();
	}
	for (WalkStep &step : walk.steps) {
		if (step.watch == wd)
			step.watch = -1;
		if (step.above == wd)
			step.above = -1;
	}
	if (walk.watch == wd)
		walk.watch = -1;
	auto f = folders.find(it->second.key);
	if (f != folders.end() && f->second.watch == wd)
		folders.erase(f);
	watched.erase(it);
}

static void watch_event(const struct inotify_event *e)
{
	if (e->mask & IN_Q_OVERFLOW) {
		watches_doubted();
		return;
	}
	if (e->mask & IN_IGNORED) {
		watch_ended(e->wd);
		return;
	}
	auto it = watched.find(e->wd);
	if (it == watched.end())
		return;
	std::string name = e->len ? e->name : "";

	/* A folder above a drive's path itself moved or deleted: every path through it. */
	for (const auto &next : it->second.paths)
		if (!e->len || next.second == name)
			path_watches[next.first].still = false;
	if (!e->len)
		return;
	for (WalkStep &step : walk.steps)
		if (step.above == e->wd && step.entry == name)
			step.still = false;
	auto f = folders.find(it->second.key);
	if (f != folders.end() && f->second.watch == e->wd)
		map_change(f->second, name, e->mask & (IN_CREATE | IN_MOVED_TO));
}

/* What the watched folders told since the last read, taken. */
static void watches_read(void)
{
	alignas(struct inotify_event) char buf[8192];
	ssize_t got;

	if (watch_fd < 0)
		return;
	do {
		got = read(watch_fd, buf, sizeof(buf));
		for (ssize_t at = 0; at < got;) {
			const struct inotify_event *e = (const struct inotify_event *)(buf + at);

			at += (ssize_t)(sizeof(*e) + e->len);
			watch_event(e);
		}
		/* A read that left some behind filled the buffer nearly. */
	} while (got > (ssize_t)(sizeof(buf) - sizeof(struct inotify_event) - NAME_MAX - 1));
}

/* The watch on folder's path, set the first time: its index. */
static size_t path_watch(const std::string &folder)
{
	for (size_t i = 0; i < path_watches.size(); i++)
		if (path_watches[i].folder == folder)
			return i;

	/* A path that is not the folder's own (a link on the way) is looked along each time. */
	char *real = watch_queue() ? realpath(folder.c_str(), 0) : 0;
	PathWatch w = {folder, real && folder == real && folder.size() > 1, false};
	size_t index = path_watches.size();
	struct statfs fs;

	free(real);
	for (size_t at = 0; w.watched && at != std::string::npos;) {
		size_t next = folder.find('/', at + 1);
		std::string above = at ? folder.substr(0, at) : "/";
		std::string name = next == std::string::npos ? folder.substr(at + 1)
							     : folder.substr(at + 1, next - at - 1);
		struct stat st;
		int wd = -1;

		/* A folder on a filesystem that may not tell is looked along each time. */
		if (!statfs(above.c_str(), &fs) && local_filesystem(fs))
			wd = inotify_add_watch(watch_fd, above.c_str(),
					       FOLDER_EVENTS | IN_DONT_FOLLOW);
		if (wd < 0 || stat(above.c_str(), &st)) {
			w.watched = false;
			break;
		}
		watched[wd].key = key_of(st);
		watched[wd].paths.push_back({index, name});
		at = next;
	}
	path_watches.push_back(w);
	return index;
}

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

/*
 * An open folder as a lookup has it: its device and inode, and its state
 * when one was taken (a folder the watches vouch for is not looked at).
 */
struct Folder {
	int fd;
	bool known; /* key is set */
	FolderKey key;
	bool seen; /* st is set, just taken */
	struct stat st;
};

static bool folder_state(Folder &f)
{
	if (!f.seen) {
		if (fstat(f.fd, &f.st))
			return false;
		f.seen = f.known = true;
		f.key = key_of(f.st);
	}
	return true;
}

static bool folder_key(Folder &f)
{
	return f.known || folder_state(f);
}

/*
 * The folder's map when it is known to be current, or 0: a map that no
 * longer agrees with its folder goes, so that a change is never laid over
 * one made from outside.
 */
static FolderNames *current_map(Folder &f)
{
	if (!folder_key(f))
		return 0;
	auto it = folders.find(f.key);

	if (it == folders.end())
		return 0;
	if (it->second.watch >= 0)
		return &it->second;
	if (folder_state(f) && same_state(it->second.seen, f.st))
		return &it->second;
	folders.erase(it);
	return 0;
}

/* The folder's map, read again when it is not current or read_again asks: 0 when it cannot be read. */
static FolderNames *folder_names(Folder &f, bool read_again)
{
	FolderNames *current = read_again ? 0 : current_map(f);

	if (current)
		return current;
	if (!folder_state(f))
		return 0;
	folders.erase(f.key);

	int fd = openat(f.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	DIR *d = fd < 0 ? 0 : fdopendir(fd);
	struct dirent *e;

	if (!d) {
		if (fd >= 0)
			close(fd);
		return 0;
	}
	if (folders.size() >= FOLDERS_KEPT)
		folders.clear();
	/*
	 * Watched, or its state taken, before the read: a change while it
	 * reads is in the events, or seen at the next lookup.
	 */
	FolderNames &names = folders[f.key];
	names.watch = watch_folder(f.fd, f.st);
	names.seen = f.st;
	while ((e = readdir(d))) {
		std::string entry = e->d_name;

		if (entry.size() < DOS_NAME_SIZE && entry != "." && entry != "..")
			names.by_name.add(upper(entry)).push_back(entry);
	}
	closedir(d);
	return &names;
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
 * The entry of the open folder that DOS would call name, and what it is:
 * its own name when that is the DOS name already, else the first, in
 * sorted order, that reads so in upper case; ENTRY_NONE for none. A name
 * the map gives that has gone since makes it read the folder again.
 */
static EntryKind find_entry(Folder &f, const std::string &name, std::string *found)
{
	EntryKind kind;

	/* A current map that has no such name answers without a look. */
	FolderNames *current = current_map(f);
	if (current && !current->by_name.find(name))
		return ENTRY_NONE;
	kind = entry_kind(f.fd, name);

	if (kind != ENTRY_NONE) {
		*found = name;
		return kind;
	}
	for (int pass = 0; pass < 2; pass++) {
		FolderNames *names = folder_names(f, pass > 0);

		if (!names)
			return ENTRY_NONE;
		const std::vector<std::string> *hosts = names->by_name.find(name);
		if (!hosts)
			return ENTRY_NONE;
		const std::string *best = 0;
		for (const std::string &entry : *hosts)
			if (entry != name && (!best || entry < *best))
				best = &entry;
		if (best && (kind = entry_kind(f.fd, *best)) != ENTRY_NONE) {
			*found = *best;
			return kind;
		}
	}
	return ENTRY_NONE;
}

/*
 * The machine's own change to the folder of r, in its map when it has one:
 * the map stays as good as it was. A watched folder's map has it from the
 * folder's events.
 */
static void folder_changed(const Resolved &r, const std::string &entry, bool added)
{
	struct stat st;
	auto it = folders.find(std::make_pair(r.dir_dev, r.dir_ino));

	if (it == folders.end() || it->second.watch >= 0)
		return;
	if (fstat(r.dir, &st) || key_of(st) != it->first) {
		folders.erase(it);
		return;
	}
	map_change(it->second, entry, added);
	it->second.seen = st;
}

void folder_entry_added(const Resolved &r, const std::string &entry)
{
	folder_changed(r, entry, true);
}

void folder_entry_removed(const Resolved &r, const std::string &entry)
{
	folder_changed(r, entry, false);
}

/* A folder beneath dir, never through a link: its descriptor, or -1. */
static int enter(int dir, const std::string &entry)
{
	return openat(dir, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

	Folder f = {dir, false, FolderKey(), false, {}};

	if (find_entry(f, name, entry) == ENTRY_NONE)
		return -1;
	return enter(dir, *entry);
}

/* Lets the walk's folders go from step from on. */
static void walk_forget(size_t from)
{
	while (walk.steps.size() > from) {
		let_go(walk.steps.back().fd);
		walk.steps.pop_back();
	}
}

/* The drive's folder, opened or kept, into f: the walk's descriptor, or -1. */
static int walk_root(const std::string &folder, Folder *f)
{
	PathWatch &w = path_watches[path_watch(folder)];

	if (walk.root >= 0 && walk.folder == folder) {
		*f = {walk.root, true, walk.key, false, {}};
		if (w.watched && w.still)
			return walk.root;
		if (!stat(folder.c_str(), &f->st) && key_of(f->st) == walk.key) {
			f->seen = w.still = true;
			return walk.root;
		}
	}
	walk_forget(0);
	if (walk.root >= 0)
		let_go(walk.root);
	/* The path is watched before the folder is opened: a change since is in the events. */
	walk.root = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (walk.root >= 0 && fstat(walk.root, &f->st)) {
		close(walk.root);
		walk.root = -1;
	}
	walk.folder = folder;
	if (walk.root < 0)
		return -1;
	hold(walk.root);
	walk.key = key_of(f->st);
	walk.watch = watch_folder(walk.root, f->st);
	w.still = true;
	*f = {walk.root, true, walk.key, true, f->st};
	return walk.root;
}

/* The next folder of the walk, opened from the last and now in f: kept, or false. */
static bool walk_keep(const std::string &entry, int fd, Folder *f)
{
	*f = {fd, false, FolderKey(), false, {}};
	if (!folder_state(*f))
		return false;
	hold(fd);

	int above = walk.steps.empty() ? walk.watch : walk.steps.back().watch;

	walk.steps.push_back({entry, fd, f->key, watch_folder(fd, f->st), above, true});
	return true;
}

/*
 * The entry at dir (a path from the current folder with AT_FDCWD), the
 * entry itself and not what a link points at, is the kept folder of step
 * still: the folder left in f.
 */
static bool step_seen(int dir, const char *entry, WalkStep &step, Folder *f)
{
	*f = {step.fd, true, step.key, false, {}};
	if (fstatat(dir, entry, &f->st, AT_SYMLINK_NOFOLLOW) || !S_ISDIR(f->st.st_mode) ||
	    key_of(f->st) != step.key)
		return false;
	f->seen = step.still = true;
	return true;
}

/* A kept folder's entry in dir is that folder still: the folder left in f. */
static bool still_there(int dir, WalkStep &step, Folder *f)
{
	if (step.above >= 0 && step.still) {
		*f = {step.fd, true, step.key, false, {}};
		return true;
	}
	return step_seen(dir, step.entry.c_str(), step, f);
}

/*
 * The walk's first folder, entry, checked in one look by its path from the
 * drive's folder's, for a drive whose path cannot be watched: the entry
 * itself, not followed, is still that folder. A folder has one parent, so
 * the folder that path leads to holds it, as a walk from the drive's folder
 * would find it. The folder is left in f.
 */
static bool first_step_there(const std::string &folder, const std::string &entry, Folder *f)
{
	if (walk.root < 0 || walk.folder != folder || walk.steps.empty() ||
	    walk.steps[0].entry != entry || path_watches[path_watch(folder)].watched)
		return false;
	std::string path = folder + "/" + entry;

	return step_seen(AT_FDCWD, path.c_str(), walk.steps[0], f);
}

/*
 * What the machine keeps was set up unwatched so far, and would be looked
 * at each time still: the drives' paths, the walk and the maps are let go,
 * to be set up again watched. A lookup under way keeps its own folder.
 */
static void watching_begins(void)
{
	path_watches.clear();
	walk_forget(0);
	if (walk.root >= 0)
		let_go(walk.root);
	walk.root = -1;
	folders.clear();
}

Resolved::~Resolved()
{
	if (dir >= 0)
		let_go(dir);
}

/* The path after its drive, p, no longer than DOS takes from drive d's current directory. */
static bool fits(const Drive &d, const char *p)
{
	size_t len = str_len(p);

	if (len > DOS_PATH_LENGTH)
		return false;
	if (*p == '\\' || *p == '/')
		return true;
	return (d.cwd.size() > 1 ? d.cwd.size() : 0) + 1 + len <= DOS_PATH_LENGTH + 1;
}

bool dos_path_fits(const char *path)
{
	int letter = path[0] & ~0x20;

	if (path[0] && path[1] == ':' && letter >= 'A' && letter <= 'Z')
		return fits(machine.drives[letter - 'A'], path + 2);
	return fits(machine.drives[machine.current], path);
}

int resolve_path(const char *path, Resolved *r)
{
	std::vector<std::string> parts;
	std::string relative;
	const char *p = path;
	int drive = machine.current;

	if (p[0] && p[1] == ':') {
		int letter = p[0] & ~0x20;

		if (letter < 'A' || letter > 'Z')
			return ERROR_PATH_NOT_FOUND;
		drive = letter - 'A';
		p += 2;
	}
	Drive &d = machine.drives[drive];
	if (!d.mapped || !fits(d, p))
		return ERROR_PATH_NOT_FOUND;
	if (*p != '\\' && *p != '/') {
		relative = d.cwd + "\\" + p;
		p = relative.c_str();
	}

	/* Either slash parts the components; an empty one names nothing. */
	parts.reserve(8);
	for (const char *at = p; *at;) {
		const char *end = at;
		char name[DOS_NAME_SIZE];

		while (*end && *end != '\\' && *end != '/')
			end++;
		if (end > at) {
			if (!dos_name_check(at, (unsigned)(end - at), name))
				return ERROR_PATH_NOT_FOUND;
			/* At the root ".." stays there, as DOS keeps it. */
			if (!str_compare(name, "..")) {
				if (!parts.empty())
					parts.pop_back();
			} else if (str_compare(name, ".")) {
				parts.push_back(name);
			}
		}
		at = *end ? end + 1 : end;
	}

	Folder f;
	bool kept = true; /* f is the walk's folder, not this call's alone */
	std::string host;
	size_t i = 0;

	/* Built once: the folder's path, each entry on the way and the last. */
	host.reserve(d.folder.size() + str_len(p) + parts.size() + 16);
	host = d.folder;

	if (++lookups == LOOKUPS_BEFORE_WATCHING)
		watching_begins();
	watches_read();
	if (parts.size() >= 2 && first_step_there(d.folder, parts[0], &f)) {
		host.append("/").append(parts[0]);
		i = 1;
	} else if (walk_root(d.folder, &f) < 0) {
		return ERROR_PATH_NOT_FOUND;
	}
	for (; i + 1 < parts.size(); i++) {
		std::string entry;
		int dir = f.fd;

		if (kept && i < walk.steps.size() && walk.steps[i].entry == parts[i] &&
		    still_there(dir, walk.steps[i], &f)) {
			host.append("/").append(parts[i]);
			continue;
		}
		if (kept)
			walk_forget(i);

		int next = enter_folder(dir, parts[i], &entry);

		if (!kept)
			close(dir);
		if (next < 0)
			return ERROR_PATH_NOT_FOUND;
		f = {next, false, FolderKey(), false, {}};
		host.append("/").append(entry);
		if (kept)
			kept = entry == parts[i] && walk_keep(entry, next, &f);
	}
	/* Taken before the last is let go: it may be the same descriptor. */
	hold(f.fd);
	if (r->dir >= 0)
		let_go(r->dir);
	r->dir = f.fd;
	folder_key(f);
	r->dir_dev = f.key.first;
	r->dir_ino = f.key.second;
	r->drive = drive;
	r->dos.clear();
	for (const std::string &part : parts)
		r->dos.append("\\").append(part);
	if (parts.empty()) {
		r->dos = "\\";
		r->entry = ".";
		r->kind = ENTRY_DIR;
		r->host = std::move(host);
	} else {
		/* Its map, once found no longer current, goes before the folder is changed. */
		r->kind = find_entry(f, parts.back(), &r->entry);
		if (r->kind == ENTRY_NONE)
			r->entry = parts.back();
		r->host = std::move(host.append("/").append(r->entry));
	}
	r->exists = r->kind == ENTRY_FILE || r->kind == ENTRY_DIR || r->kind == ENTRY_OTHER;
	r->is_dir = r->kind == ENTRY_DIR;
	return 0;
}

int open_resolved_dir(const Resolved &r)
{
	return r.is_dir ? enter(r.dir, r.entry) : -1;
}
