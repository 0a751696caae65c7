/* MS-DOS services (INT 21h): keys, drives, directories, files, programs, the end. */
#include "intr.h"
#include "machine.h"
#include "../backend.h"
#include "../str.h"
#include "../far.h"

enum { KEY_INPUT_ENDED = 3 };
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
 * INT 21h with AX, BX, CX and DX (SI and DI 0), the registers handed back in
 * *r: 0, or with carry set the error code from AX. One call site for all
 * keeps the program small.
 */
static int __attribute__((noinline)) dos(u16 ax, u16 bx, u16 cx, u16 dx, Regs *r)
{
	r->ax = ax;
	r->bx = bx;
	r->cx = cx;
	r->dx = dx;
	r->si = r->di = 0;
	intr(DOS_SERVICE, r);
	return (r->flags & FLAG_CARRY) ? r->ax : 0;
}

/* 1 when standard input is a file rather than the console. */
static int stdin_is_file(void)
{
	static u8 known, is_file;

	if (!known) {
		Regs r;

		/* Bit 7 is set for a device. */
		is_file = !dos(0x4400, DOS_STDIN, 0, 0, &r) &&	/* 4400h: get device information */
			  !(r.dx & 0x80);
		known = 1;
	}
	return is_file;
}

static void __attribute__((noreturn)) key_input_ended(void)
{
	static const char msg[] = "key input ended\r\n";
	unsigned done;

	/* After the last snapshot, so that the log shows the screen as the host's does. */
	screen_log_exit(KEY_INPUT_ENDED);
	dos_write(DOS_STDERR, msg, sizeof(msg) - 1, &done);
	dos_end(KEY_INPUT_ENDED);
}

int dos_read_key(void)
{
	Regs r;

	screen_log_snapshot(0);
	/* On a file 08h hands out stale bytes at its end; 3Fh says 0 there. */
	if (stdin_is_file()) {
		u8 key;
		unsigned done;

		if (dos_read(DOS_STDIN, &key, 1, &done) || !done)
			key_input_ended();
		return key;
	}
	dos(0x0800, 0, 0, 0, &r);	/* 08h: character input without echo */
	return r.ax & 0xff;
}

int dos_key_waiting(void)
{
	Regs r;

	dos(0x0b00, 0, 0, 0, &r);	/* 0Bh: check standard input status */
	return (r.ax & 0xff) ? 1 : 0;
}

int dos_current_drive(void)
{
	Regs r;

	dos(0x1900, 0, 0, 0, &r);	/* 19h: get current drive */
	return r.ax & 0xff;
}

void dos_select_drive(int drive)
{
	Regs r;

	dos(0x0e00, 0, 0, (u16)drive, &r);	/* 0Eh: select disk */
}

/* The functions that take an ASCIZ path in DS:DX. */
static int path_call(u16 ax, const char *path, Regs *r)
{
	return dos(ax, 0, 0, offset_of(path), r);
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

int dos_create(const char *path, int *handle)
{
	Regs r;
	int err = path_call(0x3c00, path, &r);	/* 3Ch: create file, no attributes */

	if (!err)
		*handle = r.ax;
	return err;
}

int dos_open(const char *path, int *handle)
{
	Regs r;
	int err = path_call(0x3d00, path, &r);	/* 3Dh: open file, read access */

	if (!err)
		*handle = r.ax;
	return err;
}

int dos_append(const char *path, int *handle)
{
	Regs r;
	int err = path_call(0x3d01, path, &r);	/* 3Dh: open file, write access */

	/* Only a missing file is created: any other refusal must not empty it. */
	if (err == DOS_ERROR_FILE_NOT_FOUND)
		return dos_create(path, handle);
	if (err)
		return err;
	*handle = r.ax;
	err = dos(0x4202, (u16)*handle, 0, 0, &r);	/* 42h: move file pointer, from the end */
	if (err)
		dos_close(*handle);
	return err;
}

int dos_close(int handle)
{
	Regs r;

	return dos(0x3e00, (u16)handle, 0, 0, &r);	/* 3Eh: close file */
}

/* 3Fh and 40h: at most 64 KB - 1 bytes a call, which the streams never reach. */
static int transfer(u16 ax, int handle, const void *buf, unsigned n,
		    unsigned *done)
{
	Regs r;
	int err;

	/* 40h with no bytes would cut the file short at its position. */
	*done = 0;
	if (!n)
		return 0;
	err = dos(ax, (u16)handle, (u16)n, offset_of(buf), &r);
	*done = err ? 0 : r.ax;
	return err;
}

int dos_read(int handle, void *buf, unsigned n, unsigned *done)
{
	return transfer(0x3f00, handle, buf, n, done);	/* 3Fh: read */
}

int dos_write(int handle, const void *buf, unsigned n, unsigned *done)
{
	return transfer(0x4000, handle, buf, n, done);	/* 40h: write */
}

int dos_resize_block(u16 paragraphs)
{
	Regs r;

	return dos(0x4a00, paragraphs, 0, 0, &r);	/* 4Ah: resize memory block at ES */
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
		return DOS_ERROR_BAD_FORMAT;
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
	err = dos(0x4b00, offset_of(&block), 0, offset_of(path), &r);	/* 4B00h: load and execute */
	if (err)
		return err;
	dos(0x4d00, 0, 0, 0, &r);	/* 4Dh: get return code of child */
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

void dos_end(int code)
{
	Regs r;

	dos((u16)(0x4c00 | (code & 0xff)), 0, 0, 0, &r);	/* 4Ch: terminate with return code */
	for (;;)
		;
}

void dos_end_untidy(int code)
{
	Regs r = {};

	r.ax = (u16)(0x4c00 | (code & 0xff));	/* 4Ch: terminate with return code */
	intr_untidy(DOS_SERVICE, &r);
	for (;;)
		;
}

void dos_exit(int code)
{
	if (program_exit_hook)
		program_exit_hook(code);
	dos_end(code);
}

int far_alloc(u16 paragraphs, FarBlock *block, u16 *largest)
{
	Regs r;
	int err;

	/* DOS gave the program all memory: it keeps only its own first. */
	err = dos_resize_block((u16)(__UINTPTR_TYPE__)__program_paragraphs);
	if (err)
		return err;
	err = dos(0x4800, paragraphs, 0, 0, &r);	/* 48h: allocate memory */
	if (err) {
		*largest = r.bx;
		return err;
	}
	*block = r.ax;
	return 0;
}

void far_free(FarBlock block)
{
	Regs r = {};

	/* 49h takes its segment in ES, which the wrapper does not load: not yet reachable. */
	(void)block;
	(void)r;
}
