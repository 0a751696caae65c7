/*
 * The emulated PC's file services (files.cpp) beneath the fault layer
 * (fault_layer.cpp): each answers 0 or the DOS error code. A service that
 * changes a disk comes in two steps, finding the path and answering what
 * DOS refuses first, then the change, so that the layer in front can refuse
 * between them as a write-protected disk does.
 */
#ifndef HOST_FILES_H
#define HOST_FILES_H

#include "machine.h"

int files_change_dir(const char *path);

/* A directory to be made: the path may not exist yet. */
int files_find_new_dir(const char *path, Resolved *r);
int files_make_dir(const Resolved &r);

/* A file to be opened for reading, or created (emptied when it exists). */
int files_find_file(const char *path, bool create, Resolved *r);
/* *freed: what an emptied file held, given back to the disk. */
int files_open(const Resolved &r, bool create, u8 attributes, int *handle, long long *freed);

/* A file to be deleted; *freed: the room the disk gets back. */
int files_find_deletable(const char *path, Resolved *r);
int files_delete(const Resolved &r, long long *freed);
/* A file or directory whose attributes are to be set. */
int files_find_existing(const char *path, Resolved *r);
/* Read-only as the file's write permission: the host has no place for hidden and system. */
int files_set_attributes(const Resolved &r, u8 attributes);

/* 4400h: DEVICE_INFO_CHARACTER for the console, 0 for a file, -1 for no handle. */
int files_device_info(int handle);
int files_close(int handle);
int files_read(int handle, void *buf, unsigned n, unsigned *done);
/* A short count without an error is a full disk, as DOS reports it. */
int files_write(int handle, const void *buf, unsigned n, unsigned *done);
int files_seek(int handle, u32 offset);
int files_set_time(int handle, u16 time, u16 date);
int files_get_time(int handle, u16 *time, u16 *date);

/* Directory searches, into the disk transfer area that files_set_dta names. */
void files_set_dta(u8 *area);
int files_find_first(const char *pattern, u8 attributes);
int files_find_next(void);
/* The host names the last find first left out: none DOS could hold as they stand. */
unsigned files_names_hidden(void);

#endif
