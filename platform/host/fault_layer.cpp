/*
 * The DOS file services as the programs get them: each call first counted by
 * the fault switches (faults.cpp), a write-protected drive refusing every
 * change, the disk room taken and given back, then files.cpp does the work.
 * Writes to the standard devices go to the screen or the host instead.
 */
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "files.h"
#include "../backend.h"

/* Between finding a path and changing the disk: a write-protected drive refuses. */
static int changeable(int err, const Resolved &r)
{
	if (!err && machine.drives[r.drive].write_protected)
		return ERROR_WRITE_PROTECTED;
	return err;
}

int dos_change_dir(const char *path)
{
	int err = fault_call(FAULT_CHANGE_DIR);

	return err ? err : files_change_dir(path);
}

int dos_make_dir(const char *path)
{
	Resolved r;
	int err = fault_call(FAULT_MAKE_DIR);

	if (err || (err = changeable(files_find_new_dir(path, &r), r)))
		return err;
	return files_make_dir(r);
}

static int open_file(const char *path, bool create, u8 attributes, int *handle)
{
	Resolved r;
	long long freed;
	int err = fault_call(create ? FAULT_CREATE : FAULT_OPEN);

	if (err || (err = files_find_file(path, create, &r)))
		return err;
	if (create && (err = changeable(0, r)))
		return err;
	err = files_open(r, create, attributes, handle, &freed);
	fault_freed(freed);
	return err;
}

int dos_create(const char *path, int *handle)
{
	return open_file(path, true, 0, handle);
}

/* A new file is made read-only from the start, as a FAT disk keeps it from its creation. */
int dos_create_as(const char *path, u8 attributes, int *handle)
{
	return open_file(path, true, attributes, handle);
}

int dos_open(const char *path, int *handle)
{
	return open_file(path, false, 0, handle);
}

int dos_delete(const char *path)
{
	Resolved r;
	long long freed;
	int err = fault_call(FAULT_DELETE);

	if (err || (err = changeable(files_find_deletable(path, &r), r)))
		return err;
	err = files_delete(r, &freed);
	fault_freed(freed);
	return err;
}

int dos_set_attributes(const char *path, u8 attributes)
{
	Resolved r;
	int err = changeable(files_find_existing(path, &r), r);

	return err ? err : files_set_attributes(r, attributes);
}

int dos_close(int handle)
{
	int err = fault_call(FAULT_CLOSE), closed = files_close(handle);

	/* A close that is to fail still closes the file. */
	return closed ? closed : err;
}

int dos_read(int handle, void *buf, unsigned n, unsigned *done)
{
	int err = fault_call(FAULT_READ);

	*done = 0;
	return err ? err : files_read(handle, buf, n, done);
}

int dos_read_far(int handle, FarBlock block, u16 offset, unsigned n, unsigned *done)
{
	return dos_read(handle, block + offset, n, done);
}

static int file_write(int handle, const void *buf, unsigned n, unsigned *done)
{
	int err = fault_call(FAULT_WRITE);

	*done = 0;
	if (err)
		return err == FAULT_FULL ? 0 : err;
	err = files_write(handle, buf, fault_room(n), done);
	fault_took(*done);
	return err;
}

/*
 * A program without a screen writes its standard output to the host's a
 * line at a time: what it wrote is out before it reads a key, runs a
 * program, writes to standard error or ends, and a program killed loses at
 * most the line it had not finished.
 */
void stdout_flush(void)
{
	if (machine.stdout_to_host)
		fflush(stdout);
}

/*
 * The null device keeps nothing, so that a line there need not go out as it
 * ends: a program run for its files alone writes no line of its listing in
 * a call of its own. Asked once, at the first line.
 */
static bool stdout_kept(void)
{
	static int kept = -1;
	struct stat st;

	if (kept < 0)
		kept = fstat(STDOUT_FILENO, &st) || !S_ISCHR(st.st_mode) ||
		       st.st_rdev != makedev(1, 3);
	return kept;
}

int dos_device_info(int handle)
{
	return files_device_info(handle);
}

int dos_write(int handle, const void *buf, unsigned n, unsigned *done)
{
	const u8 *p = (const u8 *)buf;

	*done = 0;
	/* The platform's own messages go to the host's standard error as host text. */
	if (handle == DOS_STDERR) {
		stdout_flush();
		for (unsigned i = 0; i < n; i++)
			if (p[i] != '\r')
				fputc(p[i], stderr);
		*done = n;
		return 0;
	}
	if (handle == DOS_STDOUT && machine.stdout_to_host) {
		*done = (unsigned)fwrite(buf, 1, n, stdout);
		if (memchr(buf, '\n', n) && stdout_kept())
			fflush(stdout);
		return 0;
	}
	if (handle == DOS_STDOUT) {
		for (unsigned i = 0; i < n; i++)
			screen_teletype(p[i]);
		*done = n;
		return 0;
	}
	return file_write(handle, buf, n, done);
}

int dos_write_far(int handle, FarBlock block, u16 offset, unsigned n, unsigned *done)
{
	return dos_write(handle, block + offset, n, done);
}

int dos_seek(int handle, u32 offset)
{
	int err = fault_call(FAULT_SEEK);

	return err ? err : files_seek(handle, offset);
}

int dos_set_file_time(int handle, u16 time, u16 date)
{
	int err = fault_call(FAULT_SET_TIME);

	return err ? err : files_set_time(handle, time, date);
}

int dos_get_file_time(int handle, u16 *time, u16 *date)
{
	return files_get_time(handle, time, date);
}

/* Searches change no disk: nothing to refuse in front of them. */
void dos_set_dta(u8 *dta)
{
	files_set_dta(dta);
}

int dos_find_first(const char *pattern, u8 attributes)
{
	return files_find_first(pattern, attributes);
}

int dos_find_next(void)
{
	return files_find_next();
}

unsigned dos_names_hidden(void)
{
	return files_names_hidden();
}
