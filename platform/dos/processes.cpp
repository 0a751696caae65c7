/* MS-DOS process services (INT 21h): the program's PSP, memory and environment, EXEC, the end. */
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

int dos_resize_block(u16 paragraphs)
{
	Regs r;

	dos_regs(&r, 0x4a00);
	r.bx = paragraphs;
	return dos_call(&r); /* 4Ah: resize memory block at ES */
}

u16 dos_free_memory(void)
{
	Regs r;

	/* DOS gave the program all memory: only what it does not keep is free. */
	if (dos_resize_block((u16)(__UINTPTR_TYPE__)__program_paragraphs))
		return 0;
	dos_regs(&r, 0x4800);
	r.bx = 0xffff;
	dos_call(&r); /* 48h: allocate memory, more than there is: BX the largest block */
	return r.bx;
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
	err = dos_call(&r); /* 48h: allocate memory */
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
	dos_call(&r); /* 49h: free memory block at ES */
}

/* The parameter block of EXEC: far pointers as offset, then segment. */
struct ExecBlock {
	u16 environment; /* 0: a copy of the program's own */
	u16 tail_offset, tail_segment;
	u16 fcb1_offset, fcb1_segment;
	u16 fcb2_offset, fcb2_segment;
};

int dos_exec(const char *path, const char *tail, u16 *status)
{
	static u8 command_tail[PSP_TAIL_SIZE];
	static ExecBlock block;
	unsigned n = str_len(tail);
	u16 seg = program_segment();
	Regs r;
	int err;

	if (n > COMMAND_TAIL_LENGTH)
		return ERROR_BAD_FORMAT;
	command_tail[0] = (u8)n;
	str_copy((char *)command_tail + 1, tail, COMMAND_TAIL_SIZE);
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
	err = dos_call(&r); /* 4B00h: load and execute, ES:BX the block */
	if (err)
		return err;
	dos_regs(&r, 0x4d00);
	intr(DOS_SERVICE, &r, &r); /* 4Dh: get return code of child */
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
	u8 psp_tail[PSP_TAIL_SIZE];
	unsigned n, i;

	far_read(program_segment(), PSP_TAIL, psp_tail, sizeof(psp_tail));
	n = psp_tail[0] > COMMAND_TAIL_LENGTH ? (unsigned)COMMAND_TAIL_LENGTH : psp_tail[0];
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
	intr(DOS_SERVICE, &r, &r); /* 4Ch: terminate with return code */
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
	intr(DOS_SERVICE, &r, &r); /* 4Ch: terminate with return code */
	for (;;)
		;
}
