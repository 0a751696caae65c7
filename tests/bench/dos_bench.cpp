// Figures of the DOS programs, printed: their sizes, and the conventional memory the installer
// leaves to the programs it runs, measured in DOSBox by RECORD.COM.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

// LHAPACK.EXE's least free memory for each method at each effort, found in steps of 8 KB by
// LOWMEM.COM in one DOSBox session, beside its goal; and the entries its name store holds once
// that least is exceeded by all the rest of free (a block of 1,024 entries a 16 KB).
static void print_packer_memory(long free_bytes)
{
	const struct {
		const char *name, *switches;
		long goal_kb;
	} cases[] = {{"/M5", "/M5", 200},
		     {"/M6", "/M6", 256},
		     {"/M7", "/M7", 320},
		     {"/M7 /B", "/M7 /B", 448}};
	const int least_kb = 96, most_kb = 640, step_kb = 8;
	DosboxDrives dos = dosbox_drives(scratch_dir("bench/lhapack_memory"), "C");
	std::string batch;

	write_file(dos.drive('C') + "/IN/TEXT.TXT", std::string(20000, 'x') + "a text to pack\r\n");
	dos.tools = {"LOWMEM.COM"};
	dos.timeout = 600;
	for (size_t c = 0; c < std::size(cases); c++)
		for (int kb = most_kb; kb >= least_kb; kb -= step_kb)
			batch += "P:\\LOWMEM.COM " + std::to_string(kb) + " P:\\LHAPACK.EXE " +
				 cases[c].switches +
				 " C:\\T.LZH IN >NUL\nif not errorlevel 1 echo " +
				 std::to_string(c) + " " + std::to_string(kb) + " >>L:\\MEM.TXT\n";
	dos.batch = batch;
	DosRun run = run_in_dosbox(dos, "LHAPACK.EXE", "", false);
	if (run.status < 0) {
		printf("LHAPACK.EXE memory: not measured: DOSBox did not run\n%s\n",
		       run.dosbox_output.c_str());
		return;
	}
	std::vector<long> least(std::size(cases), -1);
	std::istringstream in(read_file(dos.dir + "/L/MEM.TXT"));
	size_t c;
	long kb;
	while (in >> c >> kb)
		if (c < least.size() && (least[c] < 0 || kb < least[c]))
			least[c] = kb;
	for (c = 0; c < std::size(cases); c++) {
		if (least[c] < 0) {
			printf("LHAPACK.EXE %-7s does not pack with %d KB free\n", cases[c].name,
			       most_kb);
			continue;
		}
		printf("LHAPACK.EXE %-7s packs with %4ld KB free   (goal at most %ld KB)%s\n",
		       cases[c].name, least[c], cases[c].goal_kb,
		       least[c] > cases[c].goal_kb ? "  OVER" : "  met");
	}
	if (least[0] < 0)
		return;
	long entries = 1024 * (1 + (free_bytes / 1024 - least[0]) / 16);
	printf("LHAPACK.EXE /M5 with %ld KB free holds %ld entries at once\n", free_bytes / 1024,
	       entries);
	// The figure tried: a folder of a few entries less packs, one of a few more is refused.
	DosboxDrives many = dosbox_drives(scratch_dir("bench/lhapack_entries"), "C");
	const long near[] = {entries - 64, entries + 64};
	char name[24];
	for (int k = 0; k < 2; k++) {
		std::string folder = "F" + std::to_string(k);

		// The folder's own entry is one of them.
		for (long i = 0; i + 1 < near[k]; i++) {
			snprintf(name, sizeof(name), "/%05ld.TXT", i);
			write_file(many.drive('C') + "/" + folder + name, "");
		}
		many.batch += "P:\\LHAPACK.EXE /M5 C:\\" + folder + ".LZH " + folder +
			      " >NUL\nif not errorlevel 1 echo " + folder + " >>L:\\PACKED.TXT\n";
	}
	many.timeout = 600;
	run = run_in_dosbox(many, "LHAPACK.EXE", "", false);
	std::string packed = read_file(many.dir + "/L/PACKED.TXT");
	printf("LHAPACK.EXE /M5 in DOSBox: a folder of %ld entries %s, one of %ld %s\n", near[0],
	       packed.find("F0") != std::string::npos ? "packs" : "DOES NOT pack", near[1],
	       packed.find("F1") != std::string::npos ? "PACKS too" : "is refused");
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
	print_packer_memory(before);
	printf("largest free block before the installer starts  %7ld bytes\n", before);
	printf("largest block its child gets                    %7ld bytes\n", child);
	// What the installer keeps while its child runs: at most what its file may have.
	printf("kept by the installer                           %7ld bytes  (goal at most %ld)%s\n",
	       before - child, (long)INSTALL_COM_BUDGET,
	       before - child > INSTALL_COM_BUDGET ? "  OVER" : "");
	return 0;
}
