// The DOSBox harness: the genuine DOS programs run headless on mounted scratch folders.
#ifndef TESTS_DOSBOX_H
#define TESTS_DOSBOX_H

#include <map>
#include <string>
#include <vector>

#include "harness.h"

// Empty when DOSBox can run here; otherwise why not.
std::string dosbox_missing();

// DOSBox's drives for one run, letters on folders of a scratch directory, and how the program starts there.
struct DosboxDrives {
	std::string dir;    // scratch; drive X: is dir + "/X"
	std::string drives; // the mapped letters, e.g. "AC"
	char start_drive = 'C';
	std::map<std::string, std::string> env; // set before the program runs
	// A command that starts the program (e.g. "loadfix -600"); the exit code is then its.
	std::string launcher;
	// Programs of build/dos put on P: beside the program, e.g. LOWMEM.COM for the launcher.
	std::vector<std::string> tools;
	// The program's command tail.
	std::string args;
	// Batch lines run in place of the program's own line (the program is still on P:), so that
	// one DOSBox session runs a whole table; the exit code is then the last command's.
	std::string batch;
	// How long DOSBox may take, in seconds.
	int timeout = 30;
	// DOSBox's cycles setting: "max", or "fixed 20000" for figures that do not vary.
	std::string cycles = "max";
	// DOSBox's upper memory blocks: off, a program has conventional memory alone, as on a PC
	// without a memory manager (DOSBox would start a program that does not fit below in them).
	bool umb = true;
	// Standard output to DosRun::output instead of the screen.
	bool capture_output = false;
	// The keys typed at the console (PRESS.COM, 15 at most) instead of a file on standard input.
	bool console_keys = false;
	// Drives mounted from floppy images instead of folders, the first image in the drive;
	// paths relative to dir, since DOSBox's command line is short.
	std::map<char, std::vector<std::string>> images;
	// Drives put on a 1.44 MB FAT image made from their folder with exactly this
	// many bytes free (whole clusters of 512), a filler file taking the rest: a disk that
	// fills up. After the run the folder holds the image's files again, the filler left out.
	std::map<char, unsigned> image_free;
	// Drives mounted as CD-ROM drives: DOS refuses every file and directory made there
	// (access denied), as on a write-protected disk.
	std::string read_only;
	std::string drive(char letter) const
	{
		return dir + "/" + letter;
	}
};

// Maps the letters onto dir/LETTER, made empty.
DosboxDrives dosbox_drives(const std::string &dir, const std::string &drives);

struct DosRun {
	int status = -1;	// the exit code, as ERRORLEVEL tells it; -1 when DOSBox failed
	std::string screen_log; // DOS_SCREEN_LOG, when asked for
	std::vector<Snapshot> snapshots;
	std::string records;	   // what RECORD.COM appended to RECORD_LOG
	std::string output;	   // standard output, when captured
	std::string dosbox_output; // DOSBox's own messages, to show on a failure
};

// Runs build/dos/PROGRAM (e.g. "INSTALL.COM") with keys from a file on standard input.
// The log drive L: holds the keys and the logs, outside the drives given.
DosRun run_in_dosbox(const DosboxDrives &dos, const std::string &program, const std::string &keys,
		     bool screen_log = true);

// The path of a DOS program the dos preset built.
std::string dos_program(const std::string &name);

// The emulated PC's twin of RECORD.COM: the same screen output and the same record of the tail.
extern const std::string HOST_RECORD;

#endif
