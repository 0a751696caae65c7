/* MS-DOS file and directory services (INT 21h): directories, handles, transfers, dates, attributes. */
#include "intr.h"
#include "dos.h"

/* The functions that take an ASCIZ path in DS:DX. */
static int __attribute__((noinline)) path_call(u16 ax, const char *path, Regs *r)
{
	dos_regs(r, ax);
	r->dx = offset_of(path);
	return dos_call(r);
}

int dos_change_dir(const char *path)
{
	Regs r;

	return path_call(0x3b00, path, &r); /* 3Bh: set current directory */
}

int dos_make_dir(const char *path)
{
	Regs r;

	return path_call(0x3900, path, &r); /* 39h: create subdirectory */
}

static int handle_call(u16 ax, const char *path, int *handle)
{
	Regs r;
	int err = path_call(ax, path, &r);

	if (!err)
		*handle = r.ax;
	return err;
}

/* A plain file needs nothing in CX: this shorter call keeps INSTALL.COM as small as it was. */
int dos_create(const char *path, int *handle)
{
	return handle_call(0x3c00, path, handle); /* 3Ch: create file, no attributes */
}

int dos_create_as(const char *path, u8 attributes, int *handle)
{
	Regs r;
	int err;

	dos_regs(&r, 0x3c00);
	r.cx = attributes;
	r.dx = offset_of(path);
	err = dos_call(&r); /* 3Ch: create file */
	if (!err)
		*handle = r.ax;
	return err;
}

int dos_open(const char *path, int *handle)
{
	return handle_call(0x3d00, path, handle); /* 3Dh: open file, read access */
}

int dos_append(const char *path, int *handle)
{
	Regs r;
	int err = handle_call(0x3d01, path, handle); /* 3Dh: open file, write access */

	/* Only a missing file is created: any other refusal must not empty it. */
	if (err == ERROR_FILE_NOT_FOUND)
		return dos_create(path, handle);
	if (err)
		return err;
	dos_regs(&r, 0x4202);
	r.bx = (u16)*handle;
	err = dos_call(&r); /* 42h: move file pointer, from the end */
	if (err)
		dos_close(*handle);
	return err;
}

int dos_close(int handle)
{
	Regs r;

	dos_regs(&r, 0x3e00);
	r.bx = (u16)handle;
	return dos_call(&r); /* 3Eh: close file */
}

/* 3Fh and 40h with DS:DX at segment:offset: at most 64 KB - 1 bytes a call. */
static int transfer(u16 ax, int handle, u16 segment, u16 offset, unsigned n, unsigned *done)
{
	Regs r;
	int err;

	/* 40h with no bytes would cut the file short at its position. */
	*done = 0;
	if (!n)
		return 0;
	dos_regs(&r, ax);
	r.bx = (u16)handle;
	r.cx = (u16)n;
	r.ds = segment;
	r.dx = offset;
	err = dos_call(&r);
	*done = err ? 0 : r.ax;
	return err;
}

int dos_read(int handle, void *buf, unsigned n, unsigned *done)
{
	return transfer(0x3f00, handle, program_segment(), offset_of(buf), n, done); /* 3Fh: read */
}

int dos_write(int handle, const void *buf, unsigned n, unsigned *done)
{
	return transfer(0x4000, handle, program_segment(), offset_of(buf), n,
			done); /* 40h: write */
}

int dos_read_far(int handle, FarBlock block, u16 offset, unsigned n, unsigned *done)
{
	return transfer(0x3f00, handle, block, offset, n, done); /* 3Fh: read */
}

int dos_write_far(int handle, FarBlock block, u16 offset, unsigned n, unsigned *done)
{
	return transfer(0x4000, handle, block, offset, n, done); /* 40h: write */
}

int dos_seek(int handle, u32 offset)
{
	Regs r;

	dos_regs(&r, 0x4200);
	r.bx = (u16)handle;
	r.cx = (u16)(offset >> 16);
	r.dx = (u16)offset;
	return dos_call(&r); /* 42h: move file pointer, from the start */
}

int dos_set_file_time(int handle, u16 time, u16 date)
{
	Regs r;

	dos_regs(&r, 0x5701);
	r.bx = (u16)handle;
	r.cx = time;
	r.dx = date;
	return dos_call(&r); /* 5701h: set file date and time */
}

int dos_delete(const char *path)
{
	Regs r;

	return path_call(0x4100, path, &r); /* 41h: delete file */
}

int dos_set_attributes(const char *path, u8 attributes)
{
	Regs r;

	dos_regs(&r, 0x4301);
	r.cx = attributes;
	r.dx = offset_of(path);
	return dos_call(&r); /* 4301h: set file attributes */
}

int dos_device_info(int handle)
{
	Regs r;

	dos_regs(&r, 0x4400);
	r.bx = (u16)handle;
	return dos_call(&r) ? -1 : r.dx; /* 4400h: get device information */
}

int dos_get_file_time(int handle, u16 *time, u16 *date)
{
	Regs r;
	int err;

	dos_regs(&r, 0x5700);
	r.bx = (u16)handle;
	err = dos_call(&r); /* 5700h: get file date and time */
	*time = r.cx;
	*date = r.dx;
	return err;
}

void dos_set_dta(u8 *dta)
{
	Regs r;

	dos_regs(&r, 0x1a00);
	r.dx = offset_of(dta);
	intr(DOS_SERVICE, &r, &r); /* 1Ah: set disk transfer address */
}

int dos_find_first(const char *pattern, u8 attributes)
{
	Regs r;

	dos_regs(&r, 0x4e00);
	r.cx = attributes;
	r.dx = offset_of(pattern);
	return dos_call(&r); /* 4Eh: find first matching file */
}

int dos_find_next(void)
{
	Regs r;

	dos_regs(&r, 0x4f00);
	return dos_call(&r); /* 4Fh: find next matching file */
}

/* Every entry DOS finds is a name of its own. */
unsigned dos_names_hidden(void)
{
	return 0;
}
