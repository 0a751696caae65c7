// Figures of the DOS programs, printed: each kit program's size against its budget, the least free
// memory it does its job in, and the memory the installer leaves to the programs it runs, all
// measured in DOSBox.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dosbox.h"
#include "keys.h"
#include "program_budgets.h"
#include "../../pack/pack.h"

namespace fs = std::filesystem;

namespace {

// The block RECORD.COM got, from the first line of its record.
long recorded_block(const DosRun &run)
{
	long bytes = -1;

	if (sscanf(run.records.c_str(), "block %ld", &bytes) != 1)
		fprintf(stderr, "no record from RECORD.COM:\n%s\n", run.dosbox_output.c_str());
	return bytes;
}

// One job of a program: its command tail and the exit code with which it is done.
struct Job {
	const char *program;
	const char *label;
	const char *args;
	int done;
	int goal_kb; // the most free memory the job may need, where it has a goal
};

// The jobs whose memory is measured: each program of the kit at its ordinary work, on C: (files
// to read), D: (where it writes) and A: (the sample set's disk 1).
const Job JOBS[] = {
	{"INSTALL.COM", "INSTALL.COM, to its first prompt", "", 0},
	{"FPUPROBE.COM", "FPUPROBE.COM", "", 1},
	{"LHA.EXE", "LHA.EXE T of an -lh5- archive", "T A:\\ANIMATOR.LZH", 0},
	{"LHAPACK.EXE", "LHAPACK.EXE /M5", "/M5 D:\\OUT.LZH C:\\SRC", 0, 200},
	{"LHAPACK.EXE", "LHAPACK.EXE /M6", "/M6 D:\\OUT.LZH C:\\SRC", 0, 256},
	{"LHAPACK.EXE", "LHAPACK.EXE /M7", "/M7 D:\\OUT.LZH C:\\SRC", 0, 320},
	{"LHAPACK.EXE", "LHAPACK.EXE /M7 /B", "/M7 /B D:\\OUT.LZH C:\\SRC", 0, 448},
	{"CHECKSET.EXE", "CHECKSET.EXE of the sample set", "C:\\SET", 0},
	{"MORVTEST.COM", "MORVTEST.COM", "1", 0},
};

// DOSBox's LOADFIX -N holds N KB until LOADFIX -F: a program started then has free what
// RECORD.COM measured with nothing held, less N KB and what LOADFIX's blocks cost beside
// (offset, measured once).
struct Memory {
	long free = -1;	  // the largest block with nothing held, in bytes
	long offset = -1; // bytes that LOADFIX keeps beside the N KB
	int held_for(int kb) const
	{
		return (int)((free - offset) / 1024) - kb;
	}
};

// The kilobytes from first to last by step that the job was done in: one DOSBox session runs
// them all, each success a line of L:\MEM.TXT.
std::vector<int> done_at(const DosboxDrives &base, const Memory &m, const Job &job, int first,
			 int last, int step)
{
	DosboxDrives dos = base;
	std::ostringstream batch;

	dos.timeout = 300;
	if (job.done == 0)
		dos.tools = {"FPUPROBE.COM"};
	std::vector<int> kbs;

	for (int kb = first; kb <= last; kb += step)
		kbs.push_back(kb);
	if (kbs.empty() || kbs.back() != last)
		kbs.push_back(last);
	for (int kb : kbs) {
		int held = m.held_for(kb);

		// LOADFIX without a program keeps its block until LOADFIX -F gives it back; it
		// leaves ERRORLEVEL 0, which FPUPROBE.COM (3 KB) makes 1, so that a program
		// DOS cannot start is not taken for one that ended with 0.
		if (held > 0)
			batch << "loadfix -" << held << " >NUL\n";
		batch << (job.done == 0 ? "P:\\FPUPROBE.COM\n" : "") << "P:\\" << job.program << " "
		      << job.args << " <L:\\KEYS.BIN >NUL\n"
		      << "if errorlevel " << job.done << " if not errorlevel " << job.done + 1
		      << " echo " << kb << " >>L:\\MEM.TXT\n"
		      << (held > 0 ? "loadfix -f >NUL\n" : "");
	}
	dos.batch = batch.str();
	run_in_dosbox(dos, job.program, ESC, false);

	std::vector<int> done;
	std::istringstream in(read_file(dos.dir + "/L/MEM.TXT"));
	for (int kb; in >> kb;)
		done.push_back(kb);
	return done;
}

// The least free memory, in KB, in which the job is done: found 64 KB at a time, then 8, then
// to the KB, up to all that DOS has; from 4 KB up where FPUPROBE.COM (3 KB) runs before it.
int least_kb(const DosboxDrives &dos, const Memory &m, const Job &job)
{
	int least = -1;

	for (int step : {64, 8, 1}) {
		int first = least < 0 ? step : least - 8 * step + step;
		int last = least < 0 ? m.held_for(0) : least;
		std::vector<int> done = done_at(dos, m, job, std::max(first, job.done == 0 ? 4 : 1),
						last, step);

		if (done.empty())
			return least;
		least = done[0];
	}
	return least;
}

// The drives of the jobs: the sample set's disk 1 on A:, a file to pack and the sample set on C:.
DosboxDrives job_drives()
{
	DosboxDrives dos = dosbox_drives(scratch_dir("bench/memory"), "ACD");

	dos.umb = false;
	std::string text;

	for (int i = 0; i < 300; i++)
		text += "line " + std::to_string(i) + " of a text that the packer packs\r\n";
	fs::create_directories(dos.drive('C') + "/SRC");
	fs::create_directories(dos.drive('C') + "/SET");
	write_file(dos.drive('C') + "/SRC/TEXT.TXT", text);
	for (int n = 1; fs::exists(std::string(SAMPLE_BUILT) + "/disk" + std::to_string(n)); n++) {
		std::string disk = std::string(SAMPLE_BUILT) + "/disk" + std::to_string(n);
		fs::copy(disk, dos.drive('C') + "/SET/DISK" + std::to_string(n),
			 fs::copy_options::recursive);
		if (n == 1)
			fs::copy(disk, dos.drive('A'), fs::copy_options::recursive);
	}
	return dos;
}

// The entries LHAPACK.EXE's name store holds at once with all of DOS's free memory beside what
// /M5 takes where it has room (its least, and more hash heads), in blocks of 512 entries an
// 8 KB, and that figure tried: a folder of a few entries less packs, one of a few more is
// refused.
static void print_packer_entries(long free_bytes, int least_m5_kb)
{
	long more_kb = (long)(pack_work_most_paragraphs(PACK_LH5) -
			      pack_work_paragraphs(PACK_DEFAULT, PACK_LH5)) /
		       64;
	long entries = 512 * (1 + (free_bytes / 1024 - least_m5_kb - more_kb) / 8);
	DosboxDrives many = dosbox_drives(scratch_dir("bench/lhapack_entries"), "C");
	const long near[] = {entries - 64, entries + 64};
	char name[24];

	printf("  LHAPACK.EXE /M5 with %ld KB free holds %ld entries at once\n", free_bytes / 1024,
	       entries);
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
	run_in_dosbox(many, "LHAPACK.EXE", "", false);
	std::string packed = read_file(many.dir + "/L/PACKED.TXT");
	printf("  LHAPACK.EXE /M5 in DOSBox: a folder of %ld entries %s, one of %ld %s\n", near[0],
	       packed.find("F0") != std::string::npos ? "packs" : "DOES NOT pack", near[1],
	       packed.find("F1") != std::string::npos ? "PACKS too" : "is refused");
}

} // namespace

int main()
{
	// The goals are the budgets of programs.cmake, which the link checks.
	const struct {
		const char *name;
		long goal;
	} programs[] = {KIT_PROGRAM_BUDGETS};
	std::string missing = dosbox_missing();

	setvbuf(stdout, 0, _IOLBF, 0); // each figure as soon as it is had
	printf("size of each DOS program, against its budget in programs.cmake:\n");
	for (const auto &p : programs) {
		long size = (long)fs::file_size(dos_program(p.name));

		printf("  %-13s %6ld bytes  budget %6ld  %s\n", p.name, size, p.goal,
		       size > p.goal ? "OVER" : "met");
	}
	if (!missing.empty()) {
		printf("memory: not measured: %s\n", missing.c_str());
		return 0;
	}

	// The largest free block with nothing held, and with LOADFIX holding 100 KB.
	Memory m;
	DosboxDrives alone = dosbox_drives(scratch_dir("bench/alone"), "C");
	alone.umb = false;
	long before = recorded_block(run_in_dosbox(alone, "RECORD.COM", "", false));
	alone.batch = "loadfix -100 >NUL\nP:\\RECORD.COM\n";
	long held = recorded_block(run_in_dosbox(alone, "RECORD.COM", "", false));

	if (before < 0 || held < 0)
		return 1;
	m.free = before;
	m.offset = before - 100 * 1024 - held;
	printf("least free memory in which each does its job (in DOSBox, LOADFIX holding the rest):\n");
	DosboxDrives drives = job_drives();
	int packer_kb = -1;
	for (const Job &job : JOBS) {
		int kb = least_kb(drives, m, job);

		if (kb < 0)
			printf("  %-34s not done in all DOS has\n", job.label);
		else if (job.goal_kb)
			printf("  %-34s %4d KB  goal at most %d KB  %s\n", job.label, kb,
			       job.goal_kb, kb > job.goal_kb ? "OVER" : "met");
		else
			printf("  %-34s %4d KB\n", job.label, kb);
		if (std::string(job.label) == "LHAPACK.EXE /M5")
			packer_kb = kb;
	}
	if (packer_kb > 0)
		print_packer_entries(before, packer_kb);

	// The default installation with the system test: RECORD.COM stands in for it.
	DosboxDrives dos = dosbox_drives(scratch_dir("bench/child"), "AC");
	fs::copy_file(dos_program("RECORD.COM"), dos.drive('A') + "/MORVTEST.EXE");
	std::string keys = Keys().up_to(CONTINUE_AFTER_TESTS) + ESC;
	long child = recorded_block(run_in_dosbox(dos, "INSTALL.COM", keys, false));

	if (child < 0)
		return 1;
	printf("the installer's child:\n");
	printf("  largest free block before the installer starts  %7ld bytes\n", before);
	printf("  largest block its child gets                    %7ld bytes\n", child);
	// What the installer keeps while its child runs: at most what its file may have.
	printf("  kept by the installer                           %7ld bytes  goal at most %ld  %s\n",
	       before - child, (long)INSTALL_COM_BUDGET,
	       before - child > INSTALL_COM_BUDGET ? "OVER" : "met");
	return 0;
}
