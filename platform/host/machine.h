/*
 * The emulated PC: its drives, screen, keyboard and coprocessor, set up from
 * the environment (DOS_DRIVE_A..Z, DOS_START_DRIVE, DOS_CWD_A..Z, DOS_FPU,
 * DOS_FAULTS, DOS_SCREEN_LOG). The backend files share this state; tests
 * reach it through the same calls.
 */
#ifndef HOST_MACHINE_H
#define HOST_MACHINE_H

#include <sys/types.h>
#include <string>
#include <vector>

#include "../exit_codes.h"
#include "../key_codes.h"
#include "../sizes.h"
#include "../types.h"

enum { SCREEN_ROWS = 25, SCREEN_COLS = 80 };

struct Drive {
	bool mapped;
	std::string folder;		/* host folder that is the drive's root */
	std::string cwd;		/* current directory, from the root: "\" or "\MRV" */
	bool write_protected;		/* faults: creation is refused */
	std::vector<std::string> disks; /* a floppy drive's disks; folder is one */
	unsigned disk;			/* the disk in the drive */
};

struct Machine {
	Drive drives[26];
	int current; /* the drives index of the current drive: its letter less A */
	u16 cells[SCREEN_ROWS * SCREEN_COLS]; /* attribute << 8 | character */
	u8 cursor_row, cursor_col;
	const char *fpu; /* DOS_FPU, or 0 for the host's own x87 */
	std::string screen_log;
	void (*exit_hook)(int code);   /* tests: called in place of exit */
	std::vector<std::string> args; /* the program's arguments, for its command tail */
	const char *program_name;      /* for the machine's notices on standard error */
	/*
	 * A program without a screen of its own (the archiver, the system
	 * test) writes its standard output to the host's, which is what the
	 * program that started it shows on its screen.
	 */
	bool stdout_to_host;
	long power_off_after; /* faults: the power fails when this many programs have ended; 0 never */
	long programs_ended;
};

extern Machine machine;

/*
 * Reads the settings from the environment. Returns 0, or -1 with a message
 * naming the setting in *why when one is unusable: the program must not run.
 */
int machine_boot(std::string *why);

/*
 * The disk-change key (key_codes.h), kept by the machine: every drive that
 * holds a list of disks takes the next one, after the last the first again.
 */
void machine_change_disks(void);

/* The coprocessor models DOS_FPU names (fpu.cpp), and their list for a message. */
bool fpu_model_known(const char *name);
std::string fpu_model_list(void);

/* Keys for a test: each byte one key code, then the end of the input. */
void machine_feed_keys(const std::string &keys);

/* Standard output at the hardware cursor, as the BIOS teletype shows it. */
void screen_teletype(u8 ch);

/* Host terminal, used only while standard input is one. */
bool terminal_active(void);
/* 0, or EXIT_CANNOT_START with a message in *why when the terminal cannot show the screen. */
int terminal_start(std::string *why);
void terminal_stop(void);
void terminal_draw(void);
/* 1 when the terminal has room for the PC's screen. */
bool terminal_fits(void);
/* After the terminal changed its size: the screen again, or the notice to enlarge it. */
void terminal_resized(void);

/*
 * What a name stands for in a drive's folder. A symbolic link is no DOS
 * file: it is seen as absent, wherever it points, and a file or directory
 * made under its name replaces the link. FIFOs, sockets and devices are
 * files DOS cannot open.
 */
enum EntryKind { ENTRY_NONE, ENTRY_FILE, ENTRY_DIR, ENTRY_LINK, ENTRY_OTHER };

/*
 * A DOS path found through the drive map, beneath the drive's folder: every
 * folder on the way was opened without following a link, so the operations
 * on the last component (through dir and entry, with the *at calls) cannot
 * reach outside the drive.
 */
struct Resolved {
	std::string dos;  /* as DOS names it, from the drive's root, upper case */
	std::string host; /* the host path, for programs started there */
	int drive;
	int dir;       /* the open folder that holds the last component */
	dev_t dir_dev; /* its device and inode, for its name map */
	ino_t dir_ino;
	std::string entry; /* its host name there: as found, or the DOS name */
	EntryKind kind;	   /* the root is a directory, entry "." */
	bool exists;	   /* a file, a directory or another kind of file */
	bool is_dir;

	Resolved()
	    : drive(0), dir(-1), dir_dev(0), dir_ino(0), kind(ENTRY_NONE), exists(false),
	      is_dir(false)
	{
	}
	~Resolved();
	Resolved(const Resolved &) = delete;
	Resolved &operator=(const Resolved &) = delete;
};

/* The path is no longer than DOS takes it (dos_names.h), from the current directory of its drive. */
bool dos_path_fits(const char *path);
/*
 * The machine watches its folders (inotify) only from this many lookups on:
 * a watch saves a look or two at a folder each lookup, and the kernel takes
 * milliseconds to tear the watches down when the program ends. A short run
 * looks each time and never sets one up.
 */
enum { LOOKUPS_BEFORE_WATCHING = 2048 };
/* Resolves a DOS path through the drive map: 0, or the DOS error code. */
int resolve_path(const char *path, Resolved *r);
/* The resolved directory itself, opened for reading: a descriptor, or -1. */
int open_resolved_dir(const Resolved &r);
/* Standard output, when it goes to the host's, written out now (fault_layer.cpp). */
void stdout_flush(void);
/*
 * The machine's own changes to the folder that a Resolved holds, after
 * they are made: its name map (paths.cpp) follows them rather than reading
 * the folder again.
 */
void folder_entry_added(const Resolved &r, const std::string &entry);
void folder_entry_removed(const Resolved &r, const std::string &entry);
/* The 8.3 upper-case name DOS gives a component, or "" when it is invalid. */
std::string dos_name(const std::string &component);

/* The items of a setting, separated by separator: "a:b" gives a and b, "" one empty item. */
std::vector<std::string> split_setting(const std::string &setting, char separator);

/*
 * Faults for tests, from DOS_FAULTS (faults.cpp): drives that refuse
 * creation, a disk room that runs out, the Nth call of a kind failing, the
 * power cut when the Nth program run has ended. A program started over the
 * machine shares the counts and the room with the program that started it.
 */
enum FaultKind {
	FAULT_CREATE,
	FAULT_OPEN,
	FAULT_READ,
	FAULT_WRITE,
	FAULT_CLOSE,
	FAULT_MAKE_DIR,
	FAULT_CHANGE_DIR,
	FAULT_EXEC,
	FAULT_SEEK,
	FAULT_SET_TIME,
	FAULT_DELETE,
	FAULT_KINDS
};
int faults_parse(const char *setting, std::string *why);
/*
 * Counts one call of kind: 0, the DOS error with which it is to fail, or
 * for a write FAULT_FULL: it is to come up short, as on a full disk.
 */
enum { FAULT_FULL = -1 };
int fault_call(FaultKind kind);
/*
 * Of n bytes to write, how many the disks still take; taken is what they
 * took, freed what a file emptied or deleted gives back, as on a disk.
 */
unsigned fault_room(unsigned n);
void fault_took(unsigned taken);
void fault_freed(long long freed);
/* The environment entry that shares the fault state with a child, or "". */
std::string fault_child_setting(void);
/* At the end of the first program: a countdown that was never reached is told. */
void faults_report(void);

/* Host errors to DOS error codes, in this one place (files.cpp). */
int dos_error_from_errno(int err);

#endif
