/*
 * The emulated PC: its drives, screen, keyboard and coprocessor, set up from
 * the environment (DOS_DRIVE_A..Z, DOS_START_DRIVE, DOS_FPU, DOS_SCREEN_LOG).
 * The backend files share this state; tests reach it through the same calls.
 */
#ifndef HOST_MACHINE_H
#define HOST_MACHINE_H

#include <string>
#include <vector>

#include "../types.h"

enum { SCREEN_ROWS = 25, SCREEN_COLS = 80 };

struct Drive {
	bool mapped;
	std::string folder;	/* host folder that is the drive's root */
	std::string cwd;	/* current directory, from the root: "\" or "\MRV" */
	bool write_protected;	/* faults: creation is refused */
	std::vector<std::string> disks;	/* a floppy drive's disks; folder is one */
	unsigned disk;		/* the disk in the drive */
};

struct Machine {
	Drive drives[26];
	int current;		/* 0 = A: */
	u16 cells[SCREEN_ROWS * SCREEN_COLS];	/* attribute << 8 | character */
	u8 cursor_row, cursor_col;
	const char *fpu;	/* DOS_FPU, or 0 for the host's own x87 */
	std::string screen_log;
	void (*exit_hook)(int code);	/* tests: called in place of exit */
	long disk_room;		/* faults: bytes the disks still take, -1 without limit */
	std::vector<std::string> args;	/* the program's arguments, for its command tail */
	/*
	 * A program without a screen of its own (the archiver, the system
	 * test) writes its standard output to the host's, which is what the
	 * program that started it shows on its screen.
	 */
	bool stdout_to_host;
	long power_off_after;	/* faults: the power fails when this many programs have ended; 0 never */
	long programs_ended;
};

extern Machine machine;

/*
 * Reads the settings from the environment. Returns 0, or 2 with a message in
 * *why when they are unusable. A program that uses no drive (need_drive
 * false) starts on any drive map.
 */
int machine_boot(bool need_drive, std::string *why);

/*
 * The disk-change key, kept by the machine: every drive that holds a list of
 * disks takes the next one, after the last the first again.
 */
enum { DISK_CHANGE_SCAN = 0x61 };	/* Ctrl-F4 */
void machine_change_disks(void);

/* Keys for a test: each byte one key code, then the end of the input. */
void machine_feed_keys(const std::string &keys);

/* Standard output at the hardware cursor, as the BIOS teletype shows it. */
void screen_teletype(u8 ch);

/* Host terminal, used only while standard input is one. */
bool terminal_active(void);
/* 0, or the exit status (255) with a message in *why when the terminal cannot show the screen. */
int terminal_start(std::string *why);
void terminal_stop(void);
void terminal_draw(void);
/* The codes of the next key (one, or 0 and a scan code): their count, 0 when none came within wait_ms (-1: wait). */
int terminal_key(int wait_ms, int codes[2]);

/* A DOS path found through the drive map. */
struct Resolved {
	std::string host;	/* the host path */
	std::string dos;	/* as DOS names it, from the drive's root, upper case */
	int drive;
	bool exists;		/* the last component need not exist */
	bool is_dir;
};

/* Resolves a DOS path through the drive map: 0, or the DOS error code. */
int resolve_path(const char *path, Resolved *r);
/* The entry of folder that DOS calls name (an 8.3 upper-case name), if any. */
bool find_entry(const std::string &folder, const std::string &name,
		std::string *found);
/* The 8.3 upper-case name DOS gives a component, or "" when it is invalid. */
std::string dos_name(const std::string &component);

/* The items of a setting, separated by separator: "a:b" gives a and b, "" one empty item. */
std::vector<std::string> split_setting(const std::string &setting, char separator);

/*
 * Faults for tests, from DOS_FAULTS: "write-protect=AC" refuses creation on
 * those drives, "disk-full=N" lets the disks take N more bytes in all,
 * "power-off=N" cuts the power when the Nth program run has ended.
 */
int faults_parse(const char *setting, std::string *why);

/* Host errors to DOS error codes, in this one place. */
int dos_error_from_errno(int err);

#endif
