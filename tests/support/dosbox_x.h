// The DOSBox-X harness: the genuine DOS programs in DOSBox-X under Node, keys typed and disks changed while they run.
#ifndef TESTS_DOSBOX_X_H
#define TESTS_DOSBOX_X_H

#include <string>
#include <vector>

#include "dosbox.h"
#include "harness.h"

// Empty when DOSBox-X can run here (Node, and the emulators package that make test installs
// under build/node); otherwise why not.
std::string dosbox_x_missing();

struct DosboxXOptions {
	// Keys typed at the keyboard, each once the program has logged the screen of its read;
	// false: from a file on standard input, as in DOSBox.
	bool typed = true;
	// The disk changes, in turn, once the screen shows each of these texts, instead of at the
	// disk-change keys (which are then left out).
	std::vector<std::string> change_on_screens;
	// With those, the snapshots whose keys are typed right after the key before: reads that come
	// only once a key waits, as the path entry's do (elsewhere the driver finds them itself).
	std::vector<int> typed_ahead;
	bool screen_log = true;
	int seconds = 60;
	// DOSBox-X's machine setting: empty for its VGA card, "hercules" or "mda" for a mono adapter.
	std::string machine;
};

// The emulated PC's keys as DOSBox-X's scenario gets them: each byte one key read, 0 and a scan
// code one key read twice (the program reads the 0, then the code), the disk-change key a change
// before the next read. A key goes with the snapshot of its read, counted from 1.
struct TypedKeys {
	std::vector<std::pair<int, std::string>> keys; // snapshot, the key's bytes
	std::vector<int> changes;		       // before the key of that snapshot
};
TypedKeys typed_keys(const std::string &keys);

// Runs build/dos/PROGRAM on the machine's drives and images, as run_in_dosbox does; the
// drives' folders hold what the run left on them afterwards. DosboxDrives::console_keys is
// DOSBox's; here opt.typed decides.
DosRun run_in_dosbox_x(const DosboxDrives &m, const std::string &program, const std::string &keys,
		       const DosboxXOptions &opt = {});

// How the row that a scroll brings in is filled: light grey on black, as the emulated PC, DOSBox
// and DOS with ANSI.SYS do it, or with the attribute at the cursor, as IBM's BIOS teletype
// does it under a DOS without ANSI.SYS, and DOSBox-X with it.
enum ScrollFill { GREY_SCROLL_FILL, BIOS_SCROLL_FILL };

// The same screen log snapshot for snapshot, cell by cell with the attributes, and the same
// cursor. BIOS_SCROLL_FILL: a row that is light grey on black throughout on the emulated PC (one
// a scroll brought in) may have any one attribute throughout.
void expect_same_screens(const DosRun &real, const RunResult &host,
			 ScrollFill fill = GREY_SCROLL_FILL);

#endif
