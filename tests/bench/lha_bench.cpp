// Figures of the kit's archiver, printed: against lhasa on the same archives, its size and memory, its speed in DOSBox.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "dosbox.h"
#include "lzh_builder.h"
#include "program_budgets.h"
#include "../../lha/lha.h"

extern char **environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Best of this many passes of each, the order alternating: ours first, then lhasa first.
const int PASSES = 5, SMALL_FILE_PASSES = 3;
const size_t BIG_BYTES = 8 << 20, DOS_BYTES = 1 << 20;
const int SMALL_FILE_COUNTS[] = {1000, 10000, 100000};

// Words from a fixed seed over lines: text that packs to about a third of its size.
std::string model_text(size_t size)
{
	static const char *const words[] = {"MODEL", "FRAME", "LIGHT", "CAMERA", "SPLINE",
					    "KEY",   "TWEEN", "SHADE", "MESH",	 "VERTEX"};
	unsigned seed = 1;
	std::string text;

	while (text.size() < size) {
		seed = seed * 1103515245u + 12345u;
		text += words[(seed >> 16) % 10] + std::to_string((seed >> 8) % 10000);
		text += (seed & 7) ? ' ' : '\n';
	}
	text.resize(size);
	return text;
}

/*
 * A model file's kind of bytes: vertices as floats on smooth curves with a
 * little noise, triangles as 16-bit indices that mostly climb, and texture
 * rows of palette indices with runs. It packs to about three quarters of its size.
 */
std::string model_binary(size_t size)
{
	unsigned seed = 7;
	std::string out;
	auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };

	for (unsigned part = 0; out.size() < size; part++) {
		for (int i = 0; i < 2048; i++) {
			float v[3] = {(float)(100 * std::sin((part * 2048 + i) * 0.001)),
				      (float)(50 * std::cos((part * 2048 + i) * 0.0017)),
				      (float)(next() % 1000) / 100.0f};

			out.append((const char *)v, sizeof(v));
		}
		for (unsigned i = 0, at = 0; i < 3072; i++) {
			unsigned short index = (unsigned short)(at + next() % 4);

			at += next() % 3 == 0;
			out.append((const char *)&index, sizeof(index));
		}
		for (int i = 0; i < 4096;) {
			char colour = (char)(next() % 24);

			for (unsigned run = 1 + next() % 6; run-- && i < 4096; i++)
				out += colour;
		}
	}
	out.resize(size);
	return out;
}

// Every figure stands beside its goal, and this says whether it was reached.
const char *verdict(bool met)
{
	return met ? "met" : "OVER";
}

// Runs args in folder with env (0: this one), its output discarded; the seconds it took.
double timed_run(const std::vector<std::string> &args, const std::string &folder,
		 const std::vector<std::string> *env)
{
	std::vector<char *> argv, envp;
	posix_spawn_file_actions_t actions;
	pid_t pid;
	int status;

	for (const std::string &a : args)
		argv.push_back((char *)a.c_str());
	argv.push_back(0);
	if (env) {
		for (const std::string &e : *env)
			envp.push_back((char *)e.c_str());
		envp.push_back(0);
	}
	Clock::time_point start = Clock::now();
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
	if (posix_spawnp(&pid, argv[0], &actions, 0, argv.data(), env ? envp.data() : environ)) {
		fprintf(stderr, "cannot run %s\n", argv[0]);
		exit(1);
	}
	posix_spawn_file_actions_destroy(&actions);
	waitpid(pid, &status, 0);
	if (!WIFEXITED(status) || WEXITSTATUS(status)) {
		fprintf(stderr, "%s failed in %s\n", args[0].c_str(), folder.c_str());
		exit(1);
	}
	return std::chrono::duration<double>(Clock::now() - start).count();
}

/*
 * One archive in dir/A/ARC.LZH, unpacked (or listed) by LHA.EXE on the
 * emulated PC into C:\OUT and by lhasa into dir/lhasa; each a fresh folder
 * every pass, made before the clock starts.
 */
struct Race {
	std::string dir;
	bool list = false;
	double ours = 1e9, theirs = 1e9;

	double run_ours()
	{
		std::vector<std::string> env = {"DOS_DRIVE_A=" + dir + "/A",
						"DOS_DRIVE_C=" + dir + "/C", "DOS_START_DRIVE=A"};

		fs::remove_all(dir + "/C");
		fs::create_directories(dir + "/C");
		if (list)
			return timed_run({LHA_BIN, "L", "ARC.LZH"}, dir + "/A", &env);
		return timed_run({LHA_BIN, "X", "ARC.LZH", "C:\\OUT"}, dir + "/A", &env);
	}

	double run_lhasa()
	{
		fs::remove_all(dir + "/lhasa");
		fs::create_directories(dir + "/lhasa");
		return timed_run({"lhasa", list ? "l" : "xqf", dir + "/A/ARC.LZH"}, dir + "/lhasa",
				 0);
	}

	void run(int passes)
	{
		for (int pass = 0; pass < passes; pass++) {
			if (pass % 2) {
				theirs = std::min(theirs, run_lhasa());
				ours = std::min(ours, run_ours());
			} else {
				ours = std::min(ours, run_ours());
				theirs = std::min(theirs, run_lhasa());
			}
		}
	}
};

std::string race_dir(const std::string &name, const std::string &archive)
{
	std::string dir = scratch_dir("lha_bench/" + name);

	fs::create_directories(dir + "/A");
	write_file(dir + "/A/ARC.LZH", archive);
	return dir;
}

// One file of data packed by jlha with options ("a1o5" and the like, "a1z" stores it).
std::string jlha_archive(const std::string &dir, const std::string &options,
			 const std::string &data)
{
	write_file(dir + "/src/MODEL.DAT", data);
	fs::remove(dir + "/packed.lzh");
	if (std::system(("cd '" + dir + "/src' && lha " + options + "q ../packed.lzh MODEL.DAT")
				.c_str())) {
		fprintf(stderr, "cannot pack with lha (Debian package jlha-utils)\n");
		exit(1);
	}
	return read_file(dir + "/packed.lzh");
}

void big_file(const char *kind, const std::string &data, const char *method, const char *options,
	      double goal)
{
	std::string name = std::string(kind) + method;
	std::string dir = scratch_dir("lha_bench/" + name);
	std::string archive = jlha_archive(dir, options, data);
	Race race = {race_dir(name, archive)};

	race.run(PASSES);
	// lhasa writes the upper-case name of an MS-DOS archiver in lower case.
	if (read_file(race.dir + "/C/OUT/MODEL.DAT") != data ||
	    read_file(race.dir + "/lhasa/model.dat") != data) {
		fprintf(stderr, "%s %s: what was unpacked differs from the data\n", kind, method);
		exit(1);
	}
	printf("%-6s %-5s %8zu packed  LHA %6.3f s  lhasa %6.3f s  ratio %5.3f (goal at most %.2f)  %s"
	       "  %4.0f MB/s against %3.0f\n",
	       kind, method, archive.size(), race.ours, race.theirs, race.ours / race.theirs, goal,
	       verdict(race.ours / race.theirs <= goal), data.size() / 1048576.0 / race.ours,
	       data.size() / 1048576.0 / race.theirs);
}

// An archive of count small stored files in one folder, the names as DOS has them.
std::string small_files_archive(int count)
{
	std::string archive, text = model_text(1 << 16);
	char name[16];

	for (int i = 0; i < count; i++) {
		snprintf(name, sizeof(name), "F%07d.TXT", i);
		archive += level2(file(name, text.substr((size_t)(i * 37) % 60000, 40 + i % 200)));
	}
	return archive + '\0';
}

/*
 * A case is skipped, saying so, when what the one before it took, grown as
 * it grew from the one before that, foretells more than this: the cost of
 * a file that grows with the folder must not hold the benchmark up for an hour.
 */
double max_seconds()
{
	const char *s = getenv("LHA_BENCH_MAX_SECONDS");

	return s ? atof(s) : 300;
}

void small_files()
{
	double per_file[3] = {0, 0, 0};

	for (int c = 0; c < 3; c++) {
		int count = SMALL_FILE_COUNTS[c];

		if (c >= 2 && per_file[c - 1] > 0) {
			double growth = std::max(1.0, per_file[c - 1] / per_file[c - 2]);
			double foretold = per_file[c - 1] * growth * count * SMALL_FILE_PASSES;

			if (foretold > max_seconds()) {
				printf("%6d small files: skipped: the passes would take about %.0f s at "
				       "%.0f us a file (LHA_BENCH_MAX_SECONDS=%.0f; set it higher to run them)\n",
				       count, foretold, per_file[c - 1] * growth * 1e6,
				       max_seconds());
				continue;
			}
		}
		Race race = {race_dir("small" + std::to_string(count), small_files_archive(count))};

		char last[32];

		race.run(SMALL_FILE_PASSES);
		snprintf(last, sizeof(last), "/C/OUT/F%07d.TXT", count - 1);
		if (!fs::exists(race.dir + last) || !fs::exists(race.dir + "/lhasa" + (last + 6))) {
			fprintf(stderr, "%d small files: the last was not unpacked\n", count);
			exit(1);
		}
		per_file[c] = race.ours / count;
		printf("%6d small files, one folder: LHA %7.3f s  lhasa %6.3f s  ratio %6.3f (goal at most "
		       "1.0)  %s  %6.1f us a file against %.1f\n",
		       count, race.ours, race.theirs, race.ours / race.theirs,
		       verdict(race.ours / race.theirs <= 1.0), per_file[c] * 1e6,
		       race.theirs / count * 1e6);
		if (c && per_file[0] > 0)
			printf("%6d small files: %5.1f%% of the 1,000 files' cost a file (goal at most "
			       "105%%)  %s\n",
			       count, per_file[c] / per_file[0] * 100,
			       verdict(per_file[c] / per_file[0] <= 1.05));
	}
}

void listing()
{
	int count = SMALL_FILE_COUNTS[2];
	Race race = {race_dir("list", small_files_archive(count)), true};

	race.run(PASSES);
	printf("L of %d entries: LHA %.3f s  lhasa %.3f s  ratio %.3f (goal at most 1.0)  %s\n",
	       count, race.ours, race.theirs, race.ours / race.theirs,
	       verdict(race.ours / race.theirs <= 1.0));
}

/*
 * The kit's short-lived programs on a small job, each against lhasa on the
 * same small archive: what a start and an end cost where the work is
 * little. Best of SHORT_PASSES, the order alternating; what a pass leaves
 * is cleared before the clock starts.
 */
const int SHORT_PASSES = 31;

struct ShortJob {
	const char *what;
	std::vector<std::string> ours, theirs;
	const char *theirs_what;
};

void short_jobs()
{
	std::string dir = scratch_dir("lha_bench/short");
	std::string archive = jlha_archive(dir, "a1o5", model_text(11 << 10));
	std::string set = dir + "/C/SET/DISK1";
	std::vector<std::string> env = {"DOS_DRIVE_A=" + dir + "/A", "DOS_DRIVE_C=" + dir + "/C",
					"DOS_START_DRIVE=A"};

	fs::create_directories(dir + "/A");
	fs::create_directories(set);
	write_file(dir + "/A/SMALL.LZH", archive);
	write_file(dir + "/A/MODEL.DAT", read_file(dir + "/src/MODEL.DAT"));
	write_file(dir + "/A/TINY.TXT", "hello, world\r\n");
	// A sound set of one disk: its manifest, the archive, the archiver and the system test.
	write_file(set + "/DDISK001.ID", "SMALL.LZH \\MODEL Model\r\nLAST\r\n");
	write_file(set + "/SMALL.LZH", archive);
	fs::copy_file(dos_program("LHA.EXE"), set + "/LHA.EXE");
	fs::copy_file(dos_program("MORVTEST.COM"), set + "/MORVTEST.EXE");

	std::string small = dir + "/A/SMALL.LZH";
	const ShortJob jobs[] = {
		{"lha X of 11 KB",
		 {LHA_BIN, "X", "SMALL.LZH", "C:\\OUT"},
		 {"lhasa", "xqf", small},
		 "xqf"},
		{"lha L", {LHA_BIN, "L", "SMALL.LZH"}, {"lhasa", "l", small}, "l"},
		{"lhapack of 11 KB",
		 {LHAPACK_BIN, "C:\\NEW.LZH", "MODEL.DAT"},
		 {"lhasa", "xqf", small},
		 "xqf"},
		{"lhapack of 14 bytes",
		 {LHAPACK_BIN, "C:\\NEW.LZH", "TINY.TXT"},
		 {"lhasa", "l", small},
		 "l"},
		{"checkset of 1 disk", {CHECKSET_BIN, "C:\\SET"}, {"lhasa", "t", small}, "t"},
		{"morvtest 1", {MORVTEST_BIN, "1"}, {"lhasa", "l", small}, "l"},
	};
	printf("short-lived programs on a small job against lhasa on the same archive, best of %d:\n",
	       SHORT_PASSES);
	for (const ShortJob &job : jobs) {
		double ours = 1e9, theirs = 1e9;

		for (int pass = 0; pass < SHORT_PASSES; pass++) {
			fs::remove_all(dir + "/C/OUT");
			fs::remove(dir + "/C/NEW.LZH");
			fs::remove_all(dir + "/lhasa");
			fs::create_directories(dir + "/lhasa");
			for (int turn = 0; turn < 2; turn++)
				if ((turn + pass) % 2)
					theirs = std::min(theirs,
							  timed_run(job.theirs, dir + "/lhasa", 0));
				else
					ours = std::min(ours,
							timed_run(job.ours, dir + "/A", &env));
		}
		printf("  %-20s %6.2f ms  lhasa %-3s %6.2f ms  ratio %5.3f (goal at most 1.0)  %s\n",
		       job.what, ours * 1e3, job.theirs_what, theirs * 1e3, ours / theirs,
		       verdict(ours / theirs <= 1.0));
	}
}

// The paragraphs the program keeps of its block, from the linker's mark in its ELF twin.
long image_bytes(const std::string &elf)
{
	std::string cmd = "nm '" + elf + "' | awk '$3 == \"__program_paragraphs\" { print $1 }'";
	FILE *p = popen(cmd.c_str(), "r");
	char hex[32] = "";
	long paragraphs = -1;

	if (p && fgets(hex, sizeof(hex), p))
		paragraphs = strtol(hex, 0, 16);
	if (p)
		pclose(p);
	return paragraphs * 16;
}

/*
 * LHA.EXE unpacking a megabyte of -lh5- in DOSBox at a fixed speed, less
 * DOSBox's own start and end: of text, then of binary, each packed by jlha.
 */
void in_dosbox_kind(const char *kind, const std::string &data)
{
	std::string dir = scratch_dir(std::string("lha_bench/dosbox-") + kind);
	std::string archive = jlha_archive(dir, "a1o5", data);

	// Best of two of each: the idle run lists the archive (DOSBox's start, the program's load).
	double times[2] = {1e9, 1e9};
	for (int round = 0; round < 4; round++) {
		int unpack = round % 2;
		DosboxDrives dos = dosbox_drives(dir + "/run" + std::to_string(round), "C");

		write_file(dos.drive('C') + "/MODEL.LZH", archive);
		dos.cycles = "fixed 20000";
		dos.args = unpack ? "X MODEL.LZH C:\\OUT" : "L MODEL.LZH";
		Clock::time_point start = Clock::now();
		DosRun r = run_in_dosbox(dos, "LHA.EXE", "", false);
		times[unpack] = std::min(
			times[unpack], std::chrono::duration<double>(Clock::now() - start).count());
		if (r.status != 0) {
			fprintf(stderr, "LHA.EXE in DOSBox ended with %d\n%s\n", r.status,
				r.dosbox_output.c_str());
			exit(1);
		}
		if (unpack && read_file(dos.drive('C') + "/OUT/MODEL.DAT") != data) {
			fprintf(stderr, "LHA.EXE in DOSBox unpacked something else\n");
			exit(1);
		}
	}
	double kbs = data.size() / 1024 / (times[1] - times[0]);
	printf("LHA.EXE in DOSBox at fixed 20000 cycles: %zu KB of -lh5- %-6s (%7zu packed) in "
	       "%.2f s, %.0f KB/s (goal at least 450)  %s\n",
	       data.size() / 1024, kind, archive.size(), times[1] - times[0], kbs,
	       verdict(kbs >= 450));
}

void in_dosbox()
{
	std::string missing = dosbox_missing();

	if (!missing.empty()) {
		printf("DOSBox: not measured: %s\n", missing.c_str());
		return;
	}
	in_dosbox_kind("text", model_text(DOS_BYTES));
	in_dosbox_kind("binary", model_binary(DOS_BYTES));
}

bool wanted(const char *part)
{
	const char *only = getenv("LHA_BENCH_ONLY");

	return !only || strstr(only, part);
}

} // namespace

int main()
{
	long size = (long)fs::file_size(dos_program("LHA.EXE"));

	setvbuf(stdout, 0, _IOLBF, 0); // each figure as soon as it is had
	long image = image_bytes(std::string(DOS_PROGRAMS_DIR) + "/bin/LHA.elf");

	printf("LHA.EXE %ld bytes (goal at most %ld, its budget: %ld left)  %s\n", size,
	       (long)LHA_EXE_BUDGET, LHA_EXE_BUDGET - size, verdict(size <= LHA_EXE_BUDGET));
	printf("memory: the program keeps %ld bytes (image, data, stack); beyond it %d bytes, the "
	       "64 KB window and %d bytes of buffers (goal: window plus 8 KB)  %s\n",
	       image, LHA_DOS_BLOCK_PARAGRAPHS * 16, LHA_DOS_BUFFER_SIZE,
	       verdict(LHA_DOS_BLOCK_PARAGRAPHS * 16 <= 65536 + 8192));
	printf("LHA (host build, on the emulated PC) against lhasa, best of %d passes, the order "
	       "alternating:\n",
	       PASSES);
	if (wanted("big")) {
		static const struct {
			const char *method, *options;
			double goal;
		} methods[] = {{"-lh0-", "a1z", 0.5},
			       {"-lh5-", "a1o5", 0.25},
			       {"-lh6-", "a1o6", 0.25},
			       {"-lh7-", "a1o7", 0.25}};
		std::string text = model_text(BIG_BYTES), binary = model_binary(BIG_BYTES);

		for (const auto &m : methods) {
			big_file("text", text, m.method, m.options, m.goal);
			big_file("binary", binary, m.method, m.options, m.goal);
		}
	}
	if (wanted("short"))
		short_jobs();
	if (wanted("small"))
		small_files();
	if (wanted("list"))
		listing();
	if (wanted("dos"))
		in_dosbox();
	return 0;
}
