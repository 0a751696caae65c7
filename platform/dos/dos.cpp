/* MS-DOS services (INT 21h): the calls every service file makes, keys, drives. */
#include "intr.h"
#include "dos.h"

int __attribute__((noinline)) dos_call(Regs *r)
{
	intr(DOS_SERVICE, r, r);
	return (r->eflags & FLAG_CARRY) ? r->ax : 0;
}

void __attribute__((noinline)) dos_regs(Regs *r, u16 ax)
{
	initregs(r);
	r->ax = ax;
}

/* 1 when standard input is a file rather than the console. */
static int stdin_is_file(void)
{
	static u8 known, is_file;

	if (!known) {
		is_file = !(dos_device_info(DOS_STDIN) & DEVICE_INFO_CHARACTER);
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
	intr(DOS_SERVICE, &r, &r); /* 08h: character input without echo */
	return r.al;
}

int dos_key_waiting(void)
{
	Regs r;

	dos_regs(&r, 0x0b00);
	intr(DOS_SERVICE, &r, &r); /* 0Bh: check standard input status */
	return r.al ? 1 : 0;
}

int dos_current_drive(void)
{
	Regs r;

	dos_regs(&r, 0x1900);
	intr(DOS_SERVICE, &r, &r); /* 19h: get current drive */
	return r.al + 1;
}

void dos_select_drive(int drive)
{
	Regs r;

	dos_regs(&r, 0x0e00);
	r.dl = (u8)(drive - 1);
	intr(DOS_SERVICE, &r, &r); /* 0Eh: select disk */
}
