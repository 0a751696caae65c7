// LHAPACK.EXE's figures for make bench-pack: its size against its budget, its speed in DOSBox
// at a fixed cycle count by method and effort, less DOSBox's own start and end.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "dosbox.h"
#include "harness.h"
#include "lha_support.h"
#include "program_budgets.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char CYCLES[] = "fixed 20000";

// Text and a program file, 64 KB each: what a distribution set holds.
void make_inputs(const std::string &folder)
{
	std::string exe = read_file(DOS_PROGRAMS_DIR "/INSTALL.COM");

	write_file(folder + "/IN/TEXT.TXT", words_text(65536, 1));
	while (exe.size() < 65536)
		exe += read_file(DOS_PROGRAMS_DIR "/LHA.EXE");
	write_file(folder + "/IN/PROGRAM.BIN", exe.substr(0, 65536));
}

// One run of LHAPACK.EXE in DOSBox with args: its seconds, the archive it made.
double run(const std::string &dir, const std::string &args, std::string *archive)
{
	DosboxDrives dos = dosbox_drives(dir, "C");

	make_inputs(dos.drive('C'));
	dos.cycles = CYCLES;
	dos.args = args;
	dos.timeout = 900;
	Clock::time_point start = Clock::now();
	DosRun r = run_in_dosbox(dos, "LHAPACK.EXE", "", false);
	double seconds = std::chrono::duration<double>(Clock::now() - start).count();

	if (r.status == -1) {
		fprintf(stderr, "LHAPACK.EXE did not run in DOSBox\n%s\n", r.dosbox_output.c_str());
		exit(1);
	}
	if (archive)
		*archive = path_exists(dos.drive('C') + "/OUT.LZH")
				   ? read_file(dos.drive('C') + "/OUT.LZH")
				   : "";
	return seconds;
}

} // namespace

int main()
{
	long size = (long)fs::file_size(dos_program("LHAPACK.EXE"));

	printf("LHAPACK.EXE %ld bytes (goal at most %d)%s\n", size, LHAPACK_EXE_BUDGET,
	       size > LHAPACK_EXE_BUDGET ? "  OVER" : "");
	std::string missing = dosbox_missing();
	if (!missing.empty()) {
		printf("LHAPACK.EXE in DOSBox: not measured: %s\n", missing.c_str());
		return 0;
	}
	std::string dir = scratch_dir("lhapack_bench");
	// The idle run prints the usage: DOSBox's start, the program's load, no packing.
	double idle = run(dir + "/idle", "", nullptr);
	const char *const switches[] = {"/M5", "/M6", "/M7", "/M5 /B", "/M6 /B", "/M7 /B"};
	long input = 2 * 65536;

	for (const char *s : switches) {
		std::string archive;
		double t = run(dir + "/pack", std::string(s) + " OUT.LZH IN", &archive) - idle;

		if (archive.empty()) {
			fprintf(stderr, "LHAPACK.EXE %s made no archive in DOSBox\n", s);
			return 1;
		}
		printf("LHAPACK.EXE %-7s in DOSBox at %s cycles: %ld KB of text and program into "
		       "%zu bytes in %.2f s, %.1f KB/s\n",
		       s, CYCLES + 6, input / 1024, archive.size(), t, input / 1024.0 / t);
	}
	return 0;
}
