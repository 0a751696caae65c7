// Figures of the DOS programs, printed: their sizes, and the conventional memory the installer
// leaves to the programs it runs, measured in DOSBox by RECORD.COM.
#include <cstdio>
#include <filesystem>
#include <string>

#include "dosbox.h"
#include "program_budgets.h"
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
	// The goals are the budgets of programs.cmake, which the link checks.
	const struct {
		const char *name;
		long goal;
	} programs[] = {{"INSTALL.COM", INSTALL_COM_BUDGET}, {"FPUPROBE.COM", FPUPROBE_COM_BUDGET}};
	std::string missing = dosbox_missing();

	for (const auto &p : programs) {
		const char *name = p.name;
		long goal = p.goal;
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
	// What the installer keeps while its child runs: at most what its file may have.
	printf("kept by the installer                           %7ld bytes  (goal at most %ld)%s\n",
	       before - child, (long)INSTALL_COM_BUDGET,
	       before - child > INSTALL_COM_BUDGET ? "  OVER" : "");
	return 0;
}
