/*
 * MS-DOS file and directory services (INT 21h) of the emulated PC: handles
 * over host files, every one found beneath its drive's folder (paths.cpp).
 * The fault layer (fault_layer.cpp) stands in front of them.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files.h"
#include "machine.h"
#include "../backend.h"
#include "../dos_names.h"
#include "../platform.h"

int dos_error_from_errno(int err)
{
	switch (err) {
	case ENOENT:
	case ELOOP: /* a link where a file was opened: none for DOS */
		return ERROR_FILE_NOT_FOUND;
	case ENOTDIR:
	case ENAMETOOLONG:
		return ERROR_PATH_NOT_FOUND;
	case EMFILE:
	case ENFILE:
		return ERROR_TOO_MANY_OPEN_FILES;
	case EEXIST:
	case EACCES:
	case EPERM:
	case EROFS:
	case EISDIR:
	case ENOTEMPTY:
	case ENOSPC:
	case EDQUOT:
	case ETXTBSY:
	case ENXIO: /* a FIFO without a reader */
		return ERROR_ACCESS_DENIED;
	case EBADF:
		return ERROR_INVALID_HANDLE;
	case ENOMEM:
		return ERROR_INSUFFICIENT_MEMORY;
	case ENOEXEC:
		return ERROR_BAD_FORMAT;
	default:
		return ERROR_GENERAL_FAILURE;
	}
}

/* DOS handles 0 to 4 are the standard devices; files get 5 and up. */
enum { FIRST_FILE_HANDLE = 5, HANDLE_COUNT = 20 };
static int host_fd[HANDLE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
				    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

int files_change_dir(const char *path)
{
	Resolved r;
	int err = resolve_path(path, &r);

	if (err)
		return err;
	if (!r.is_dir)
		return ERROR_PATH_NOT_FOUND;
	machine.drives[r.drive].cwd = r.dos;
	return 0;
}

/* A link where something is to be made is taken away first: the new one replaces it. */
static int clear_link(const Resolved &r)
{
	if (r.kind == ENTRY_LINK) {
		if (unlinkat(r.dir, r.entry.c_str(), 0))
			return dos_error_from_errno(errno);
		folder_entry_removed(r, r.entry);
	}
	return 0;
}

/* A new entry, also one that replaces a link, gets the name DOS gives it. */
static const char *new_entry(const Resolved &r)
{
	return r.dos.c_str() + r.dos.rfind('\\') + 1;
}

/*
 * The last component is a device's name, whatever its extension: DOS opens
 * the device there, never a file, so that no file of that name can be made
 * or reached, and the machine lets no device be opened.
 */
static bool names_device(const Resolved &r)
{
	std::string last = new_entry(r);

	return dos_device_name(last.substr(0, last.find('.')).c_str());
}

int files_find_new_dir(const char *path, Resolved *r)
{
	int err = resolve_path(path, r);

	if (err)
		return err;
	return r->exists ? ERROR_ACCESS_DENIED : 0;
}

int files_make_dir(const Resolved &r)
{
	int err;

	if ((err = clear_link(r)))
		return err;
	if (mkdirat(r.dir, new_entry(r), 0777))
		return dos_error_from_errno(errno);
	folder_entry_added(r, new_entry(r));
	return 0;
}

static int new_handle(int fd, int *handle)
{
	for (int h = FIRST_FILE_HANDLE; h < HANDLE_COUNT; h++)
		if (host_fd[h] < 0) {
			host_fd[h] = fd;
			*handle = h;
			return 0;
		}
	close(fd);
	return ERROR_TOO_MANY_OPEN_FILES;
}

/*
 * The regular file r names, opened without following a link and without
 * waiting (a FIFO put there since the lookup would block): a descriptor, or
 * -1 with the DOS error in *err. A file DOS cannot have is refused.
 */
static int open_regular(const Resolved &r, int flags, int *err)
{
	struct stat st;
	int fd = openat(r.dir, r.entry.c_str(),
			flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

	if (fd < 0) {
		*err = dos_error_from_errno(errno);
		return -1;
	}
	/* Another name of the same file would write through to it: DOS files have one. */
	if (fstat(fd, &st) || !S_ISREG(st.st_mode) ||
	    ((flags & O_ACCMODE) != O_RDONLY && st.st_nlink > 1)) {
		close(fd);
		*err = ERROR_ACCESS_DENIED;
		return -1;
	}
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
	return fd;
}

int files_find_file(const char *path, bool create, Resolved *r)
{
	int err = resolve_path(path, r);

	if (err)
		return err;
	if (names_device(*r) || r->is_dir || r->kind == ENTRY_OTHER)
		return ERROR_ACCESS_DENIED;
	if (!create && !r->exists)
		return ERROR_FILE_NOT_FOUND;
	return 0;
}

int files_open(const Resolved &r, bool create, u8 attributes, int *handle, long long *freed)
{
	int err = 0, fd;

	*freed = 0;
	if (!create) {
		fd = open_regular(r, O_RDONLY, &err);
	} else if (r.kind == ENTRY_FILE) {
		struct stat st;

		/* Emptied only once it is known to be a file of its own, and not read-only. */
		fd = open_regular(r, O_WRONLY, &err);
		if (fd >= 0 && fstat(fd, &st))
			err = dos_error_from_errno(errno);
		else if (fd >= 0 && !(st.st_mode & S_IWUSR))
			err = ERROR_ACCESS_DENIED;
		else if (fd >= 0 && ftruncate(fd, 0))
			err = dos_error_from_errno(errno);
		if (fd >= 0 && err) {
			close(fd);
			fd = -1;
		}
		if (fd >= 0)
			*freed = st.st_size;
	} else {
		if ((err = clear_link(r)))
			return err;
		/*
		 * A read-only file is made without write permission: its descriptor
		 * still writes, and a program under the walls, which may not change
		 * a mode, gets the file as DOS would make it.
		 */
		fd = openat(r.dir, new_entry(r),
			    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
			    attributes & ATTR_READ_ONLY ? 0444 : 0666);
		if (fd < 0)
			err = dos_error_from_errno(errno);
		else
			folder_entry_added(r, new_entry(r));
	}
	if (fd < 0)
		return err;
	return new_handle(fd, handle);
}

static int file_fd(int handle)
{
	return handle >= FIRST_FILE_HANDLE && handle < HANDLE_COUNT ? host_fd[handle] : -1;
}

/*
 * The standard handles are the console's; every file handle is a file,
 * since the walls let no device be opened.
 */
int files_device_info(int handle)
{
	if (handle >= 0 && handle < FIRST_FILE_HANDLE)
		return DEVICE_INFO_CHARACTER;
	return file_fd(handle) < 0 ? -1 : 0;
}

int files_close(int handle)
{
	int fd = file_fd(handle);

	if (fd < 0)
		return ERROR_INVALID_HANDLE;
	/* A close that fails still gives the handle back, as DOS does. */
	host_fd[handle] = -1;
	if (close(fd))
		return dos_error_from_errno(errno);
	return 0;
}

int files_read(int handle, void *buf, unsigned n, unsigned *done)
{
	int fd = file_fd(handle);
	ssize_t got;

	*done = 0;
	if (fd < 0)
		return ERROR_INVALID_HANDLE;
	do
		got = read(fd, buf, n);
	while (got < 0 && errno == EINTR);
	if (got < 0)
		return dos_error_from_errno(errno);
	*done = (unsigned)got;
	return 0;
}

int files_write(int handle, const void *buf, unsigned n, unsigned *done)
{
	const u8 *p = (const u8 *)buf;
	int fd = file_fd(handle);

	*done = 0;
	if (fd < 0)
		return ERROR_INVALID_HANDLE;
	/* A short count without an error is how DOS reports a full disk. */
	while (*done < n) {
		ssize_t put = write(fd, p + *done, n - *done);

		if (put < 0 && errno == EINTR)
			continue;
		if (put < 0)
			return errno == ENOSPC ? 0 : dos_error_from_errno(errno);
		if (put == 0)
			break;
		*done += (unsigned)put;
	}
	return 0;
}

int files_seek(int handle, u32 offset)
{
	int fd = file_fd(handle);

	if (fd < 0)
		return ERROR_INVALID_HANDLE;
	return lseek(fd, (off_t)offset, SEEK_SET) < 0 ? dos_error_from_errno(errno) : 0;
}

/*
 * A DOS time and date, which are local time two seconds a step, as host
 * time. The last one is kept: an archive's files often share their time,
 * and each mktime looks at the zone's file again.
 */
static time_t host_time_of(u16 time, u16 date)
{
	static u32 last_dos = 0;
	static time_t last_host = (time_t)-1;
	u32 dos = (u32)date << 16 | time;
	struct tm tm = {};

	if (dos == last_dos && last_host != (time_t)-1)
		return last_host;
	tm.tm_year = (date >> 9) + 80;
	tm.tm_mon = ((date >> 5) & 15) - 1;
	tm.tm_mday = date & 31;
	tm.tm_hour = time >> 11;
	tm.tm_min = (time >> 5) & 63;
	tm.tm_sec = (time & 31) * 2;
	tm.tm_isdst = -1;
	last_dos = dos;
	last_host = mktime(&tm);
	return last_host;
}

int files_set_time(int handle, u16 time, u16 date)
{
	int fd = file_fd(handle);
	struct timespec times[2];

	if (fd < 0)
		return ERROR_INVALID_HANDLE;
	times[0].tv_sec = times[1].tv_sec = host_time_of(time, date);
	times[0].tv_nsec = times[1].tv_nsec = 0;
	if (times[0].tv_sec == (time_t)-1)
		return ERROR_GENERAL_FAILURE;
	return futimens(fd, times) ? dos_error_from_errno(errno) : 0;
}

int files_find_deletable(const char *path, Resolved *r)
{
	int err = resolve_path(path, r);

	if (err)
		return err;
	if (names_device(*r))
		return ERROR_ACCESS_DENIED;
	if (!r->exists)
		return ERROR_FILE_NOT_FOUND;
	return r->kind != ENTRY_FILE ? ERROR_ACCESS_DENIED : 0;
}

int files_delete(const Resolved &r, long long *freed)
{
	struct stat st;

	*freed = 0;
	if (fstatat(r.dir, r.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW))
		return dos_error_from_errno(errno);
	/* DOS deletes no read-only file: one nobody may write, here. */
	if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
		return ERROR_ACCESS_DENIED;
	if (unlinkat(r.dir, r.entry.c_str(), 0))
		return dos_error_from_errno(errno);
	folder_entry_removed(r, r.entry);
	/* Another name keeps the file, and its room. */
	if (st.st_nlink == 1)
		*freed = st.st_size;
	return 0;
}

int files_find_existing(const char *path, Resolved *r)
{
	int err = resolve_path(path, r);

	if (err)
		return err;
	if (!r->exists)
		return ERROR_FILE_NOT_FOUND;
	return r->kind == ENTRY_FILE || r->is_dir ? 0 : ERROR_ACCESS_DENIED;
}

/*
 * A file is read-only while nobody may write it. A directory keeps nothing:
 * read-only on DOS still lets files be made in it, where the host's would not.
 */
int files_set_attributes(const Resolved &r, u8 attributes)
{
	struct stat st;
	mode_t mode = 0;
	int err = 0, fd;

	if (r.is_dir)
		return 0;
	if ((fd = open_regular(r, O_RDONLY, &err)) < 0)
		return err;
	/* Another name of the same file would change with it: DOS files have one. */
	if (fstat(fd, &st))
		err = dos_error_from_errno(errno);
	else if (st.st_nlink > 1)
		err = ERROR_ACCESS_DENIED;
	else
		mode = attributes & ATTR_READ_ONLY ? st.st_mode & 07555
						   : (st.st_mode & 07777) | S_IWUSR;
	/* A mode that is already right is left alone, since the walls refuse a change of mode. */
	if (!err && mode != (st.st_mode & 07777) && fchmod(fd, mode))
		err = dos_error_from_errno(errno);
	close(fd);
	return err;
}

/* A host time as DOS keeps it: local time, two seconds a step, 1980 at the earliest. */
static void dos_time_of(time_t t, u16 *time, u16 *date)
{
	struct tm tm;

	if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
		*time = 0;
		*date = 1 << 5 | 1;
		return;
	}
	*date = (u16)((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
	*time = (u16)(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

int files_get_time(int handle, u16 *time, u16 *date)
{
	int fd = file_fd(handle);
	struct stat st;

	*time = *date = 0;
	if (fd < 0)
		return ERROR_INVALID_HANDLE;
	if (fstat(fd, &st))
		return dos_error_from_errno(errno);
	dos_time_of(st.st_mtime, time, date);
	return 0;
}

/*
 * Directory searches. The entries a find first matched are kept here, one
 * slot per search; the DTA's state bytes name the slot and the next entry,
 * as DOS keeps its place in the directory there. A slot is given back once
 * its search has found everything.
 */
struct Found {
	std::string name;
	u8 attribute;
	u16 time, date;
	u32 size;
};
static std::vector<std::vector<Found>> searches;
static std::vector<bool> search_used;
static u8 *dta;
static unsigned names_hidden;
enum { DTA_SLOT = DTA_STATE, DTA_NEXT = DTA_STATE + 4, DTA_MAGIC = DTA_STATE + 8 };
static const u8 search_magic[4] = {'H', 'F', 'N', 'D'};

/* A name or pattern as the 11 characters of a directory entry, '*' spelled out as '?'. */
static std::string fcb_form(const std::string &name)
{
	std::string out(11, ' ');
	size_t dot = name == "." || name == ".." ? std::string::npos : name.find('.');
	std::string base = name.substr(0, dot),
		    ext = dot == std::string::npos ? "" : name.substr(dot + 1);

	for (int part = 0; part < 2; part++) {
		const std::string &src = part ? ext : base;
		unsigned at = part ? 8 : 0, width = part ? 3 : 8;

		for (unsigned i = 0, n = 0; i < src.size() && n < width; i++) {
			char c = src[i];

			if (c == '*') {
				while (n < width)
					out[at + n++] = '?';
				break;
			}
			out[at + n++] = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
		}
	}
	return out;
}

static bool matches(const std::string &mask, const std::string &name)
{
	std::string m = fcb_form(mask), n = fcb_form(name);

	for (unsigned i = 0; i < 11; i++)
		if (m[i] != '?' && m[i] != n[i])
			return false;
	return true;
}

static void put_word(unsigned at, u32 v, unsigned bytes)
{
	for (unsigned i = 0; i < bytes; i++)
		dta[at + i] = (u8)(v >> (8 * i));
}

static u32 get_word(unsigned at, unsigned bytes)
{
	u32 v = 0;

	for (unsigned i = 0; i < bytes; i++)
		v |= (u32)dta[at + i] << (8 * i);
	return v;
}

/* The next entry of the search the DTA holds, into the DTA. */
static int next_found(void)
{
	u32 slot = get_word(DTA_SLOT, 4), next = get_word(DTA_NEXT, 4);

	if (!dta || std::memcmp(dta + DTA_MAGIC, search_magic, 4) || slot >= searches.size() ||
	    !search_used[slot])
		return ERROR_NO_MORE_FILES;
	if (next >= searches[slot].size()) {
		searches[slot].clear();
		search_used[slot] = false;
		return ERROR_NO_MORE_FILES;
	}
	const Found &f = searches[slot][next];
	put_word(DTA_NEXT, next + 1, 4);
	dta[DTA_ATTRIBUTE] = f.attribute;
	put_word(DTA_TIME, f.time, 2);
	put_word(DTA_DATE, f.date, 2);
	put_word(DTA_SIZE_FIELD, f.size, 4);
	std::memset(dta + DTA_NAME, 0, DTA_END - DTA_NAME);
	std::memcpy(dta + DTA_NAME, f.name.c_str(), f.name.size());
	return 0;
}

void files_set_dta(u8 *area)
{
	dta = area;
}

/* A host name in a notice: bytes that are no printable ASCII as \xNN. */
static std::string printable(const std::string &name)
{
	std::string out;

	for (unsigned char c : name) {
		char hex[8];

		if (c >= ' ' && c < 0x7f) {
			out += (char)c;
			continue;
		}
		snprintf(hex, sizeof(hex), "\\x%02X", c);
		out += hex;
	}
	return out;
}

/*
 * The names of a folder that DOS cannot hold (long, with a blank or a
 * control byte, a case twin of another) are hidden from its searches, as
 * DOS would never see them; the user is told once per folder, so that a
 * vendor packing it knows what a DOS program misses there.
 */
static void tell_hidden(const Resolved &r, const struct stat &st,
			const std::vector<std::string> &hidden)
{
	static std::set<std::pair<dev_t, ino_t>> told;
	enum { NAMES_SHOWN = 2 };

	if (hidden.empty() || !told.insert(std::make_pair(st.st_dev, st.st_ino)).second)
		return;
	std::string line = std::string(1, (char)('A' + r.drive)) + ":" + r.dos + ": " +
			   std::to_string(hidden.size()) +
			   (hidden.size() == 1 ? " name" : " names") +
			   " DOS cannot hold, hidden from DOS:";
	for (size_t i = 0; i < hidden.size() && i < NAMES_SHOWN; i++)
		line += (i ? ", \"" : " \"") + printable(hidden[i]) + "\"";
	if (hidden.size() > NAMES_SHOWN)
		line += ", ...";
	stdout_flush();
	fprintf(stderr, "%s: %s\n", machine.program_name ? machine.program_name : "DOS",
		line.c_str());
}

/* Where a search names a device (no wildcard, a device's base), DOS finds the device itself. */
enum { ATTR_DEVICE = 0x40 };

static bool device_found(const std::string &mask, Found *f)
{
	std::string name = dos_name(mask), base = name.substr(0, name.find('.'));

	if (name.empty() || mask.find_first_of("*?") != std::string::npos ||
	    !dos_device_name(base.c_str()))
		return false;
	*f = {base, ATTR_DEVICE, 0, 0, 0};
	dos_time_of(time(0), &f->time, &f->date);
	return true;
}

int files_find_first(const char *pattern, u8 attributes)
{
	std::string p = pattern, dir_part, mask;
	size_t cut = p.find_last_of("\\/:");
	Resolved r;
	int err, fd;

	names_hidden = 0;
	if (!dos_path_fits(pattern))
		return ERROR_PATH_NOT_FOUND;
	dir_part = cut == std::string::npos ? "" : p.substr(0, cut + 1);
	mask = p.substr(dir_part.size());
	if (dir_part.empty() || dir_part.back() == ':')
		dir_part += ".";
	if ((err = resolve_path(dir_part.c_str(), &r)))
		return err;
	if (!r.is_dir)
		return ERROR_PATH_NOT_FOUND;
	if ((fd = open_resolved_dir(r)) < 0)
		return ERROR_PATH_NOT_FOUND;
	DIR *d = fdopendir(fd);
	if (!d) {
		close(fd);
		return ERROR_PATH_NOT_FOUND;
	}
	std::vector<Found> dots;
	struct stat st, folder_st;
	bool seen = !fstat(fd, &folder_st);
	/* DOS lists the directory itself and its parent in every directory but the root. */
	if (r.dos != "\\" && seen)
		for (const char *name : {".", ".."}) {
			Found f = {name, ATTR_DIRECTORY, 0, 0, 0};

			dos_time_of(folder_st.st_mtime, &f.time, &f.date);
			dots.push_back(f);
		}
	if (!seen)
		folder_st = {};
	/* Each DOS name with its host name; only the names a search matches are looked at. */
	std::vector<std::pair<std::string, std::string>> names;
	std::vector<std::string> hidden;
	while (struct dirent *e = readdir(d)) {
		std::string entry = e->d_name, name = dos_name(entry), upper = entry;

		for (char &c : upper)
			if (c >= 'a' && c <= 'z')
				c = (char)(c - 'a' + 'A');
		/* What DOS cannot name on this machine (paths.cpp) it cannot list either. */
		if (entry == "." || entry == "..")
			continue;
		if (name.empty() || name != upper)
			hidden.push_back(entry);
		else
			names.push_back({name, entry});
	}
	/*
	 * In name order, as a freshly written FAT directory of these names
	 * would hold them. Of case twins the host name that sorts first stays,
	 * the one a lookup of the DOS name opens.
	 */
	std::sort(names.begin(), names.end());
	size_t kept = 0;
	for (size_t i = 0; i < names.size(); i++)
		if (kept && names[kept - 1].first == names[i].first)
			hidden.push_back(names[i].second);
		else
			names[kept++] = names[i];
	names.resize(kept);
	std::sort(hidden.begin(), hidden.end());
	tell_hidden(r, folder_st, hidden);
	names_hidden = (unsigned)hidden.size();
	std::vector<Found> hits;
	Found device;
	if (device_found(mask, &device)) {
		hits.push_back(device);
	} else {
		for (const Found &f : dots)
			if (matches(mask, f.name) && (attributes & ATTR_DIRECTORY))
				hits.push_back(f);
		for (const auto &name : names) {
			if (!matches(mask, name.first) ||
			    fstatat(dirfd(d), name.second.c_str(), &st, AT_SYMLINK_NOFOLLOW))
				continue;
			/* A link is no file of DOS's: left out, and counted with the names. */
			if (S_ISLNK(st.st_mode)) {
				names_hidden++;
				continue;
			}
			if (S_ISDIR(st.st_mode) && !(attributes & ATTR_DIRECTORY))
				continue;
			bool is_dir = S_ISDIR(st.st_mode);
			/* Read-only is the host's write permission; 4 GB and more shows as FAT's most. */
			u8 attribute = is_dir			? ATTR_DIRECTORY
				       : (st.st_mode & S_IWUSR) ? ATTR_ARCHIVE
								: ATTR_ARCHIVE | ATTR_READ_ONLY;
			Found f = {name.first, attribute, 0, 0,
				   is_dir ? 0 : (u32)std::min<off_t>(st.st_size, 0xffffffff)};

			dos_time_of(st.st_mtime, &f.time, &f.date);
			hits.push_back(f);
		}
	}
	closedir(d);
	if (hits.empty())
		return ERROR_NO_MORE_FILES;
	size_t slot = 0;
	while (slot < search_used.size() && search_used[slot])
		slot++;
	if (slot == search_used.size()) {
		searches.emplace_back();
		search_used.push_back(false);
	}
	searches[slot] = hits;
	search_used[slot] = true;
	std::memcpy(dta + DTA_MAGIC, search_magic, 4);
	put_word(DTA_SLOT, (u32)slot, 4);
	put_word(DTA_NEXT, 0, 4);
	return next_found();
}

int files_find_next(void)
{
	return next_found();
}

unsigned files_names_hidden(void)
{
	return names_hidden;
}
