// Figures of the DOS programs, printed: their sizes, and the conventional memory the installer
// leaves to the programs it runs, measured in DOSBox by RECORD.COM.
#include <cstdio>
#include <filesystem>
#include <string>

#include "dosbox.h"
#include "keys.h"

namespace fs = std::filesystem;

// The block RECORD.COM got, from the first line of its record.
static long recorded_block(const DosRun &run)
{
	long bytes = -1;

	if (sscanf(run.records.c_str(), "block %ld", &bytes) != 1)
		fprintf(stderr, "no record from RECORD.COM:\n%s\n", run.dosbox_output.c_str());
	return bytes;
}

int main()
{
	const long KB = 1024;
	std::string missing = dosbox_missing();

	for (const char *name : {"INSTALL.COM", "FPUPROBE.COM"}) {
		long goal = name[0] == 'I' ? 24 * KB : KB;
		long size = (long)fs::file_size(dos_program(name));

		printf("%-13s %6ld bytes  (goal at most %ld)%s\n", name, size, goal,
		       size > goal ? "  OVER" : "");
	}
	if (!missing.empty()) {
		printf("memory: not measured: %s\n", missing.c_str());
		return 0;
	}

	DosboxDrives alone = dosbox_drives(scratch_dir("bench/alone"), "C");
	long before = recorded_block(run_in_dosbox(alone, "RECORD.COM", "", false));

	// The default installation with the system test: RECORD.COM stands in for it.
	DosboxDrives dos = dosbox_drives(scratch_dir("bench/child"), "AC");
	fs::copy_file(dos_program("RECORD.COM"), dos.drive('A') + "/MORVTEST.EXE");
	std::string keys = Keys().up_to(CONTINUE_AFTER_TESTS) + ESC;
	long child = recorded_block(run_in_dosbox(dos, "INSTALL.COM", keys, false));

	if (before < 0 || child < 0)
		return 1;
	printf("largest free block before the installer starts  %7ld bytes\n", before);
	printf("largest block its child gets                    %7ld bytes\n", child);
	printf("kept by the installer                           %7ld bytes  (goal at most %ld)%s\n",
	       before - child, 24 * KB, before - child > 24 * KB ? "  OVER" : "");
	return 0;
}
