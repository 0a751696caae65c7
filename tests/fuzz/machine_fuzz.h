// The emulated PC for the fuzz targets: a drive in the build's scratch folder, the program's end caught.
#ifndef TESTS_FUZZ_MACHINE_FUZZ_H
#define TESTS_FUZZ_MACHINE_FUZZ_H

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "../../platform/host/machine.h"

struct ProgramEnded {
	int code;
};

inline void throw_end(int code)
{
	throw ProgramEnded{code};
}

// The scratch folder: FUZZ_SCRATCH when set (the long run puts it on a RAM disk), else the build's.
inline std::string fuzz_scratch_root()
{
	const char *root = getenv("FUZZ_SCRATCH");

	return root && *root ? root : SCRATCH_ROOT;
}

// Boots once with drive C: in scratch/name.PID (parallel jobs each have their own) and returns that folder.
inline const std::string &fuzz_machine(const char *name)
{
	static std::string folder;

	if (folder.empty()) {
		std::string why;

		folder = fuzz_scratch_root() + "/" + name + "." + std::to_string(getpid());
		std::filesystem::create_directories(folder);
		setenv("DOS_DRIVE_C", folder.c_str(), 1);
		if (machine_boot(&why))
			abort();
		machine.exit_hook = throw_end;
	}
	return folder;
}

#endif
