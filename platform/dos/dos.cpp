/* MS-DOS services (INT 21h): keys, drives, directories, files, memory, programs, the end. */
#include "intr.h"
#include "dos.h"
#include "../far.h"
#include "../str.h"

enum {
	PSP_BLOCK_END = 0x02,
	PSP_ENVIRONMENT = 0x2c,
	PSP_FCB1 = 0x5c,
	PSP_FCB2 = 0x6c,
	PSP_TAIL = 0x80,
};

/* The PSP lies at offset 0 of the segment, where gcc sees null pointers: read it as far memory. */
static u16 psp_word(u16 offset)
{
	u16 w;

	far_read(program_segment(), offset, &w, 2);
	return w;
}

/*
 * INT 21h with the registers of *r, handed back in *r: 0, or with carry set
 * the error code from AX. Only for the functions that report by carry.
 */
static int __attribute__((noinline)) dos_call(Regs *r)
{
	intr(DOS_SERVICE, r, r);
	return (r->eflags & FLAG_CARRY) ? r->ax : 0;
}

/* A fresh record with AH set, for the call sites below. */
static void __attribute__((noinline)) dos_regs(Regs *r, u16 ax)
{
	initregs(r);
	r->ax = ax;
}

/* 1 when standard input is a file rather than the console. */
static int stdin_is_file(void)
{
	static u8 known, is_file;

	if (!known) {
		Regs r;

		dos_regs(&r, 0x4400);
		r.bx = DOS_STDIN;
		/* Bit 7 is set for a device. */
		is_file = !dos_call(&r) && !(r.dl & 0x80);	/* 4400h: get device information */
		known = 1;
	}
	return is_file;
}

int dos_read_key(void)
{
	Regs r;

	/* On a file 08h hands out stale bytes at its end; 3Fh says 0 there. */
	if (stdin_is_file()) {
		u8 key;
		unsigned done;

		if (dos_read(DOS_STDIN, &key, 1, &done) || !done)
			return -1;
		return key;
	}
	dos_regs(&r, 0x0800);
	intr(DOS_SERVICE, &r, &r);	/* 08h: character input without echo */
	return r.al;
}

int dos_key_waiting(void)
{
	Regs r;

	dos_regs(&r, 0x0b00);
	intr(DOS_SERVICE, &r, &r);	/* 0Bh: check standard input status */
	return r.al ? 1 : 0;
}

int dos_current_drive(void)
{
	Regs r;

	dos_regs(&r, 0x1900);
	intr(DOS_SERVICE, &r, &r);	/* 19h: get current drive */
	return r.al;
}

void dos_select_drive(int drive)
{
	Regs r;

	dos_regs(&r, 0x0e00);
	r.dl = (u8)drive;
	intr(DOS_SERVICE, &r, &r);	/* 0Eh: select disk */
}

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

	return path_call(0x3b00, path, &r);	/* 3Bh: set current directory */
}

int dos_make_dir(const char *path)
{
	Regs r;

	return path_call(0x3900, path, &r);	/* 39h: create subdirectory */
}

static int handle_call(u16 ax, const char *path, int *handle)
{
	Regs r;
	int err = path_call(ax, path, &r);

	if (!err)
		*handle = r.ax;
	return err;
}

int dos_create(const char *path, int *handle)
{
	return handle_call(0x3c00, path, handle);	/* 3Ch: create file, no attributes */
}

int dos_open(const char *path, int *handle)
{
	return handle_call(0x3d00, path, handle);	/* 3Dh: open file, read access */
}

int dos_append(const char *path, int *handle)
{
	Regs r;
	int err = handle_call(0x3d01, path, handle);	/* 3Dh: open file, write access */

	/* Only a missing file is created: any other refusal must not empty it. */
	if (err == ERROR_FILE_NOT_FOUND)
		return dos_create(path, handle);
	if (err)
		return err;
	dos_regs(&r, 0x4202);
	r.bx = (u16)*handle;
	err = dos_call(&r);	/* 42h: move file pointer, from the end */
	if (err)
		dos_close(*handle);
	return err;
}

int dos_close(int handle)
{
	Regs r;

	dos_regs(&r, 0x3e00);
	r.bx = (u16)handle;
	return dos_call(&r);	/* 3Eh: close file */
}

/* 3Fh and 40h with DS:DX at segment:offset: at most 64 KB - 1 bytes a call. */
static int transfer(u16 ax, int handle, u16 segment, u16 offset, unsigned n,
		    unsigned *done)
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
	return transfer(0x3f00, handle, program_segment(), offset_of(buf), n,
			done);	/* 3Fh: read */
}

int dos_write(int handle, const void *buf, unsigned n, unsigned *done)
{
	return transfer(0x4000, handle, program_segment(), offset_of(buf), n,
			done);	/* 40h: write */
}

int dos_read_far(int handle, FarBlock block, u16 offset, unsigned n,
		 unsigned *done)
{
	return transfer(0x3f00, handle, block, offset, n, done);	/* 3Fh: read */
}

int dos_write_far(int handle, FarBlock block, u16 offset, unsigned n,
		  unsigned *done)
{
	return transfer(0x4000, handle, block, offset, n, done);	/* 40h: write */
}

int dos_seek(int handle, u32 offset)
{
	Regs r;

	dos_regs(&r, 0x4200);
	r.bx = (u16)handle;
	r.cx = (u16)(offset >> 16);
	r.dx = (u16)offset;
	return dos_call(&r);	/* 42h: move file pointer, from the start */
}

int dos_set_file_time(int handle, u16 time, u16 date)
{
	Regs r;

	dos_regs(&r, 0x5701);
	r.bx = (u16)handle;
	r.cx = time;
	r.dx = date;
	return dos_call(&r);	/* 5701h: set file date and time */
}

int dos_get_file_time(int handle, u16 *time, u16 *date)
{
	Regs r;
	int err;

	dos_regs(&r, 0x5700);
	r.bx = (u16)handle;
	err = dos_call(&r);	/* 5700h: get file date and time */
	*time = r.cx;
	*date = r.dx;
	return err;
}

void dos_set_dta(u8 *dta)
{
	Regs r;

	dos_regs(&r, 0x1a00);
	r.dx = offset_of(dta);
	intr(DOS_SERVICE, &r, &r);	/* 1Ah: set disk transfer address */
}

int dos_find_first(const char *pattern, u8 attributes)
{
	Regs r;

	dos_regs(&r, 0x4e00);
	r.cx = attributes;
	r.dx = offset_of(pattern);
	return dos_call(&r);	/* 4Eh: find first matching file */
}

int dos_find_next(void)
{
	Regs r;

	dos_regs(&r, 0x4f00);
	return dos_call(&r);	/* 4Fh: find next matching file */
}

int dos_delete(const char *path)
{
	Regs r;

	return path_call(0x4100, path, &r);	/* 41h: delete file */
}

int dos_resize_block(u16 paragraphs)
{
	Regs r;

	dos_regs(&r, 0x4a00);
	r.bx = paragraphs;
	return dos_call(&r);	/* 4Ah: resize memory block at ES */
}

int far_alloc(u16 paragraphs, FarBlock *block, u16 *largest)
{
	Regs r;
	int err;

	/* DOS gave the program all memory: it keeps only its own first. */
	err = dos_resize_block((u16)(__UINTPTR_TYPE__)__program_paragraphs);
	if (err)
		return err;
	dos_regs(&r, 0x4800);
	r.bx = paragraphs;
	err = dos_call(&r);	/* 48h: allocate memory */
	if (err) {
		*largest = r.bx;
		return err;
	}
	*block = r.ax;
	return 0;
}

void far_free(FarBlock block)
{
	Regs r;

	dos_regs(&r, 0x4900);
	r.es = block;
	dos_call(&r);	/* 49h: free memory block at ES */
}

/* The parameter block of EXEC: far pointers as offset, then segment. */
struct ExecBlock {
	u16 environment;	/* 0: a copy of the program's own */
	u16 tail_offset, tail_segment;
	u16 fcb1_offset, fcb1_segment;
	u16 fcb2_offset, fcb2_segment;
};

int dos_exec(const char *path, const char *tail, u16 *status)
{
	static u8 command_tail[128];
	static ExecBlock block;
	unsigned n = str_len(tail);
	u16 seg = program_segment();
	Regs r;
	int err;

	if (n > 126)
		return ERROR_BAD_FORMAT;
	command_tail[0] = (u8)n;
	str_copy((char *)command_tail + 1, tail, 127);
	command_tail[1 + n] = '\r';
	block.environment = 0;
	block.tail_offset = offset_of(command_tail);
	block.fcb1_offset = PSP_FCB1;
	block.fcb2_offset = PSP_FCB2;
	block.tail_segment = block.fcb1_segment = block.fcb2_segment = seg;

	/* DOS gave the program all memory: without this EXEC fails with 8. */
	err = dos_resize_block((u16)(__UINTPTR_TYPE__)__program_paragraphs);
	if (err)
		return err;
	dos_regs(&r, 0x4b00);
	r.bx = offset_of(&block);
	r.dx = offset_of(path);
	err = dos_call(&r);	/* 4B00h: load and execute, ES:BX the block */
	if (err)
		return err;
	dos_regs(&r, 0x4d00);
	intr(DOS_SERVICE, &r, &r);	/* 4Dh: get return code of child */
	*status = r.ax;
	return 0;
}

static char env_char(u16 env, u16 off)
{
	return (char)far_peek(env, off);
}

int dos_getenv(const char *name, char *value, unsigned size)
{
	u16 env = psp_word(PSP_ENVIRONMENT);
	unsigned len = str_len(name);
	u16 off = 0;

	if (!env || !size)
		return 0;
	/* NAME=value strings, each ended by a NUL, the last by a second NUL. */
	while (env_char(env, off) && off < 0x8000) {
		unsigned i = 0, n = 0;
		char c;

		while (i < len && env_char(env, off) == name[i]) {
			i++;
			off++;
		}
		if (i == len && env_char(env, off) == '=') {
			while ((c = env_char(env, ++off)) && n + 1 < size)
				value[n++] = c;
			value[n] = 0;
			return 1;
		}
		while (env_char(env, off))
			off++;
		off++;
	}
	return 0;
}

void dos_command_tail(char *tail)
{
	u8 psp_tail[128];
	unsigned n, i;

	far_read(program_segment(), PSP_TAIL, psp_tail, sizeof(psp_tail));
	n = psp_tail[0] > 126 ? 126 : psp_tail[0];
	for (i = 0; i < n && psp_tail[1 + i] != '\r'; i++)
		tail[i] = (char)psp_tail[1 + i];
	tail[i] = 0;
}

u32 dos_block_bytes(void)
{
	u16 end = psp_word(PSP_BLOCK_END);

	return (u32)(u16)(end - program_segment()) * 16;
}

void dos_exit(int code)
{
	Regs r;

	dos_regs(&r, (u16)(0x4c00 | (code & 0xff)));
	intr(DOS_SERVICE, &r, &r);	/* 4Ch: terminate with return code */
	for (;;)
		;
}

void dos_exit_untidy(int code)
{
	Regs r;

	dos_regs(&r, (u16)(0x4c00 | (code & 0xff)));
	/* Garbage where a careful program leaves nothing of its own. */
	r.hax = r.hbx = r.hcx = r.hdx = r.hsi = r.hdi = r.hbp = 0x5a5a;
	r.fs = r.gs = 0x5a5a;
	intr(DOS_SERVICE, &r, &r);	/* 4Ch: terminate with return code */
	for (;;)
		;
}
