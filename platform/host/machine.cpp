/* The emulated PC's settings: the drive map, the start drive, the coprocessor, the screen log. */
#include "machine.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

Machine machine;

static bool is_folder(const std::string &path)
{
	struct stat st;

	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> split_setting(const std::string &setting, char separator)
{
	std::vector<std::string> items;
	size_t start = 0;

	for (;;) {
		size_t end = setting.find(separator, start);

		items.push_back(setting.substr(start, end == std::string::npos ?
							      std::string::npos :
							      end - start));
		if (end == std::string::npos)
			return items;
		start = end + 1;
	}
}

void machine_change_disks(void)
{
	/* Like a disk swapped by hand, the drive keeps its current directory. */
	for (Drive &drive : machine.drives)
		if (drive.mapped && drive.disks.size() > 1) {
			drive.disk = (drive.disk + 1) % drive.disks.size();
			drive.folder = drive.disks[drive.disk];
		}
}

int machine_boot(std::string *why)
{
	int first = -1;

	for (int d = 0; d < 26; d++) {
		char name[] = "DOS_DRIVE_A";
		const char *folder;
		Drive &drive = machine.drives[d];

		name[sizeof(name) - 2] = (char)('A' + d);
		folder = getenv(name);
		drive = Drive();
		drive.cwd = "\\";
		if (!folder || !*folder)
			continue;
		/* A drive's folder, or its disks as folders separated by colons. */
		std::vector<std::string> disks = split_setting(folder, ':');
		const std::string *missing = 0;
		for (const std::string &disk : disks)
			if (!missing && !is_folder(disk))
				missing = &disk;
		if (missing) {
			*why = std::string(name) + "=" + folder +
			       ": no such folder for drive " +
			       (char)('A' + d) + ":";
			if (disks.size() > 1)
				*why += " (\"" + *missing + "\")";
			return -1;
		}
		/* Absolute, so that a program started in another folder finds them too. */
		for (std::string &disk : disks) {
			char *full = realpath(disk.c_str(), 0);

			if (full)
				disk = full;
			free(full);
		}
		drive.mapped = true;
		drive.disks = disks;
		drive.disk = 0;
		drive.folder = disks[0];
		if (first < 0)
			first = d;
	}
	if (first < 0) {
		*why = "no drive is mapped: set DOS_DRIVE_C (or another "
		       "DOS_DRIVE_x) to a host folder";
		return -1;
	}
	machine.current = machine.drives[2].mapped ? 2 : first;
	if (const char *start = getenv("DOS_START_DRIVE")) {
		int d = (start[0] & ~0x20) - 'A';

		/* One letter, its colon allowed: "C" or "C:", nothing after. */
		if (d < 0 || d > 25 ||
		    (start[1] && (start[1] != ':' || start[2]))) {
			*why = std::string("DOS_START_DRIVE=") + start +
			       ": not a drive letter";
			return -1;
		}
		if (!machine.drives[d].mapped) {
			*why = std::string("DOS_START_DRIVE=") + start +
			       ": drive " + (char)('A' + d) + ": is not mapped";
			return -1;
		}
		machine.current = d;
	}

	/* A program started by another finds the directories its parent left current. */
	for (int d = 0; d < 26; d++) {
		char name[] = "DOS_CWD_A";
		const char *dir;
		Resolved r;

		name[sizeof(name) - 2] = (char)('A' + d);
		dir = getenv(name);
		if (!dir || !*dir || !machine.drives[d].mapped)
			continue;
		if (resolve_path((std::string(1, (char)('A' + d)) + ":" + dir).c_str(), &r) ||
		    !r.is_dir || dir[0] != '\\') {
			*why = std::string(name) + "=" + dir + ": not a directory of drive " +
			       (char)('A' + d) + ":";
			return -1;
		}
		machine.drives[d].cwd = r.dos;
	}

	machine.fpu = getenv("DOS_FPU");
	if (machine.fpu && !*machine.fpu)
		machine.fpu = 0;
	if (machine.fpu && strcmp(machine.fpu, "none") &&
	    strcmp(machine.fpu, "8087") && strcmp(machine.fpu, "80287") &&
	    strcmp(machine.fpu, "80387")) {
		*why = std::string("DOS_FPU=") + machine.fpu +
		       ": say none, 8087, 80287 or 80387";
		return -1;
	}

	machine.power_off_after = 0;
	machine.programs_ended = 0;
	if (faults_parse(getenv("DOS_FAULTS"), why))
		return -1;

	const char *log = getenv("DOS_SCREEN_LOG");
	machine.screen_log = log ? log : "";

	/* The screen as DOS leaves it: blank, light grey on black. */
	for (unsigned i = 0; i < SCREEN_ROWS * SCREEN_COLS; i++)
		machine.cells[i] = 0x0720;
	machine.cursor_row = 0;
	machine.cursor_col = 0;
	return 0;
}
