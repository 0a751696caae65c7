/* The emulated PC's settings: the drive map, the start drive, the coprocessor, the screen log. */
#include "machine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

		items.push_back(setting.substr(start, end == std::string::npos ? std::string::npos
									       : end - start));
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

/*
 * One parser a setting, in the order they are read: each gets the value (0
 * when unset) and, for a setting of each drive, the drive; 0, or -1 with a
 * message naming the setting in *why.
 */
typedef int (*SettingParser)(const std::string &name, const char *value, int drive,
			     std::string *why);

static std::string letter(int drive)
{
	return std::string(1, (char)('A' + drive));
}

/* A drive's folder, or its disks as folders separated by colons. */
static int parse_drive(const std::string &name, const char *folder, int d, std::string *why)
{
	Drive &drive = machine.drives[d];

	drive = Drive();
	drive.cwd = "\\";
	if (!folder || !*folder)
		return 0;
	std::vector<std::string> disks = split_setting(folder, ':');
	const std::string *missing = 0;
	for (const std::string &disk : disks)
		if (!missing && !is_folder(disk))
			missing = &disk;
	if (missing) {
		*why = name + "=" + folder + ": no such folder for drive " + letter(d) + ":";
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
	return 0;
}

/* One letter, its colon allowed: "C" or "C:", nothing after; by default C:, else the first drive. */
static int parse_start_drive(const std::string &name, const char *start, int, std::string *why)
{
	int first = -1, d;

	for (d = 25; d >= 0; d--)
		if (machine.drives[d].mapped)
			first = d;
	if (first < 0) {
		*why = "no drive is mapped: set DOS_DRIVE_C (or another "
		       "DOS_DRIVE_x) to a host folder";
		return -1;
	}
	machine.current = machine.drives[2].mapped ? 2 : first;
	if (!start)
		return 0;
	d = (start[0] & ~0x20) - 'A';
	if (d < 0 || d > 25 || (start[1] && (start[1] != ':' || start[2]))) {
		*why = name + "=" + start + ": not a drive letter";
		return -1;
	}
	if (!machine.drives[d].mapped) {
		*why = name + "=" + start + ": drive " + letter(d) + ": is not mapped";
		return -1;
	}
	machine.current = d;
	return 0;
}

/* A program started by another finds the directories its parent left current. */
static int parse_cwd(const std::string &name, const char *dir, int d, std::string *why)
{
	Resolved r;

	if (!dir || !*dir || !machine.drives[d].mapped)
		return 0;
	/*
	 * Taken from the root, as a path relative to it: a current directory
	 * may be one character longer than DOS takes a path from the root.
	 */
	if (dir[0] != '\\' || resolve_path((letter(d) + ":" + (dir + 1)).c_str(), &r) ||
	    !r.is_dir) {
		*why = name + "=" + dir + ": not a directory of drive " + letter(d) + ":";
		return -1;
	}
	machine.drives[d].cwd = r.dos;
	return 0;
}

static int parse_fpu(const std::string &name, const char *fpu, int, std::string *why)
{
	machine.fpu = fpu && *fpu ? fpu : 0;
	if (machine.fpu && !fpu_model_known(machine.fpu)) {
		*why = name + "=" + machine.fpu + ": say " + fpu_model_list();
		return -1;
	}
	return 0;
}

static int parse_faults(const std::string &, const char *faults, int, std::string *why)
{
	machine.power_off_after = 0;
	machine.programs_ended = 0;
	return faults_parse(faults, why) ? -1 : 0;
}

/*
 * The log must be a file that snapshots can be appended to: a FIFO would
 * hold the open for ever, and a folder or a device would take them unseen.
 */
static int parse_screen_log(const std::string &name, const char *log, int, std::string *why)
{
	struct stat st;
	std::string problem;

	machine.screen_log = log ? log : "";
	if (machine.screen_log.empty())
		return 0;
	if (stat(log, &st) == 0) {
		if (S_ISDIR(st.st_mode))
			problem = "a folder, not a file";
		else if (!S_ISREG(st.st_mode))
			problem = "not a regular file";
		else if (access(log, W_OK))
			problem = strerror(errno);
	} else if (errno == ENOENT) {
		size_t cut = machine.screen_log.rfind('/');
		std::string folder = cut == std::string::npos ? "."
				     : cut == 0		      ? "/"
							      : machine.screen_log.substr(0, cut);

		if (!is_folder(folder))
			problem = "no such folder";
		else if (access(folder.c_str(), W_OK | X_OK))
			problem = "its folder: " + std::string(strerror(errno));
	} else {
		problem = strerror(errno);
	}
	if (problem.empty())
		return 0;
	*why = name + "=" + log + ": " + problem;
	return -1;
}

/* The settings, as README.md's table of them reads; a name ending in "_" is one of each drive. */
static const struct {
	const char *name;
	SettingParser parse;
} settings[] = {
	{"DOS_DRIVE_", parse_drive},  {"DOS_START_DRIVE", parse_start_drive},
	{"DOS_CWD_", parse_cwd},      {"DOS_FPU", parse_fpu},
	{"DOS_FAULTS", parse_faults}, {"DOS_SCREEN_LOG", parse_screen_log},
};

int machine_boot(std::string *why)
{
	for (const auto &setting : settings) {
		std::string name = setting.name;
		bool each_drive = name.back() == '_';

		for (int d = 0; d < (each_drive ? 26 : 1); d++) {
			std::string full = each_drive ? name + letter(d) : name;

			if (setting.parse(full, getenv(full.c_str()), each_drive ? d : -1, why))
				return -1;
		}
	}

	/* The screen as DOS leaves it: blank, light grey on black. */
	for (unsigned i = 0; i < SCREEN_ROWS * SCREEN_COLS; i++)
		machine.cells[i] = 0x0720;
	machine.cursor_row = 0;
	machine.cursor_col = 0;
	return 0;
}
