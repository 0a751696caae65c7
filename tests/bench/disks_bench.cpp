// Benchmark of the disk stage: 200 archives installed against the same LHA.EXE runs made directly, and long manifests.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"
#include "keys.h"
#include "../../install/console.h"
#include "../../install/stages.h"
#include "../../platform/backend.h"
#include "../../platform/host/machine.h"
#include "../../platform/host/sandbox.h"
#include "../../platform/platform.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern char **environ;

namespace {

// The manifest and archive names print the index with three digits, and the check for folder D199
// is the last of these 200, so that check must change with ARCHIVES. SOURCE_KB is the size of one
// source file; an archive holds four, 1024 KB unpacked.
const int ARCHIVES = 200, ROUNDS = 4, SOURCE_KB = 256;

// The default installation without the system test: only the disk stage runs programs.
const std::string KEYS = Keys().without_tests().all();

// The fastest pass is the one least disturbed by the rest of the machine. The vector must not be
// empty, since the iterator is dereferenced unchecked.
double least(const std::vector<double> &v)
{
	return *std::min_element(v.begin(), v.end());
}

// User and system time of every child waited for so far.
double children_cpu()
{
	struct rusage u;

	// The total only grows and takes in a child once it has been waited for, so callers read it
	// before and after a pass and subtract.
	getrusage(RUSAGE_CHILDREN, &u);
	return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
	       (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double seconds_since(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

// Four model files of words, from a fixed seed: text that packs to about a third of its size.
void write_sources(const std::string &folder)
{
	static const char *const words[] = {"MODEL", "FRAME", "LIGHT", "CAMERA", "SPLINE",
					    "KEY",   "TWEEN", "SHADE", "MESH",	 "VERTEX"};
	unsigned seed = 1;

	for (int f = 0; f < 4; f++) {
		std::string text;

		while (text.size() < SOURCE_KB * 1024) {
			seed = seed * 1103515245u + 12345u;
			text += words[(seed >> 16) % 10] + std::to_string((seed >> 8) % 10000);
			text += (seed & 7) ? ' ' : '\n';
		}
		write_file(folder + "/PART" + std::to_string(f) + ".DAT", text);
	}
}

// The program that ends at once, for a start alone: the system's, dynamic as most are.
const char *const TRUE_BIN = "/bin/true";

// One run of the archiver alone, as the installer runs it: A: current, its output discarded.
// Without an archive, a run of the program that ends at once.
double direct_lha(const std::string &dir, const std::string &archive, const std::string &dest)
{
	const char *program = archive.empty() ? TRUE_BIN : LHA_BIN;
	const char *argv[] = {program, "X", archive.c_str(), dest.c_str(), 0};

	if (archive.empty())
		argv[1] = 0;
	std::string a = "DOS_DRIVE_A=" + dir + "/A", c = "DOS_DRIVE_C=" + dir + "/C";
	const char *envp[] = {a.c_str(), c.c_str(), "DOS_START_DRIVE=A", 0};
	posix_spawn_file_actions_t actions;
	pid_t pid;
	int status;

	Clock::time_point start = Clock::now();
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addchdir_np(&actions, (dir + "/A").c_str());
	if (posix_spawn(&pid, program, &actions, 0, (char *const *)argv, (char *const *)envp)) {
		fprintf(stderr, "cannot run %s\n", program);
		exit(1);
	}
	posix_spawn_file_actions_destroy(&actions);
	waitpid(pid, &status, 0);
	return seconds_since(start);
}

// The archives' folder, for what follows.
std::string bench_archives(double *own_ms)
{
	std::string dir = scratch_dir("disks_bench.archives"), manifest;

	write_sources(dir + "/src");
	if (std::system(("cd '" + dir + "/src' && lha aq ../BASE.LZH *").c_str())) {
		fprintf(stderr, "cannot pack with lha (Debian package jlha-utils)\n");
		exit(1);
	}
	fs::create_directories(dir + "/A");
	fs::copy_file(LHA_BIN, dir + "/A/LHA.EXE");
	for (int i = 0; i < ARCHIVES; i++) {
		char name[16], entry[64];

		snprintf(name, sizeof(name), "ARC%03d.LZH", i);
		snprintf(entry, sizeof(entry), "%s \\D%03d Part%03d\r\n", name, i, i);
		fs::copy_file(dir + "/BASE.LZH", dir + "/A/" + name);
		manifest += entry;
	}
	write_file(dir + "/A/DDISK001.ID", manifest + "LAST\r\n");
	write_file(dir + "/C/AUTOEXEC.BAT", "@ECHO OFF\r\n");

	// Wall and processor time (the children's, user and system) of each pass.
	std::vector<double> direct_wall, direct_cpu, install_wall, install_cpu;
	for (int pass = 0; pass < 2 * ROUNDS; pass++) {
		bool direct = pass % 4 == 0 || pass % 4 == 3; // the order alternates

		// Each pass starts with nothing left to write back.
		fs::remove_all(dir + "/C/DIRECT");
		fs::remove_all(dir + "/C/MRV");
		sync();
		double cpu = children_cpu(), wall = 0;
		if (direct) {
			for (int i = 0; i < ARCHIVES; i++) {
				char name[16];

				snprintf(name, sizeof(name), "ARC%03d.LZH", i);
				wall += direct_lha(dir, name, "C:\\DIRECT\\D" + std::to_string(i));
			}
			direct_wall.push_back(wall);
			direct_cpu.push_back(children_cpu() - cpu);
			continue;
		}
		Clock::time_point start = Clock::now();
		RunResult r = run_program(
			INSTALL_BIN, {{"DOS_DRIVE_C", dir + "/C"}, {"DOS_DRIVE_A", dir + "/A"}},
			KEYS, dir);
		wall = seconds_since(start);
		if (r.status != 0 || !fs::exists(dir + "/C/MRV/D199")) {
			fprintf(stderr, "the installation failed (status %d): %s\n", r.status,
				r.err.c_str());
			exit(1);
		}
		install_wall.push_back(wall);
		install_cpu.push_back(children_cpu() - cpu);
	}

	printf("%d archives of %ld bytes (%d KB unpacked each), %d passes of each kind\n", ARCHIVES,
	       (long)fs::file_size(dir + "/BASE.LZH"), 4 * SOURCE_KB, ROUNDS);
	for (size_t i = 0; i < (size_t)ROUNDS; i++)
		printf("  round %zu: LHA.EXE run directly %.3f s, the installation %.3f s, ratio %.3f\n",
		       i + 1, direct_wall[i], install_wall[i], install_wall[i] / direct_wall[i]);
	double lha = least(direct_wall), install = least(install_wall);
	printf("  LHA.EXE run directly, sum of the runs %7.3f s (best pass)\n", lha);
	printf("  the whole installation               %8.3f s (best pass)\n", install);
	printf("  the installer's own cost             %8.3f s (%.2f ms an archive)\n",
	       install - lha, (install - lha) * 1000 / ARCHIVES);
	*own_ms = (install - lha) * 1000 / ARCHIVES;
	printf("  installation / LHA.EXE, wall time    %8.3f (goal under 1.05: %s)\n",
	       install / lha, install / lha < 1.05 ? "met" : "OVER");
	printf("  installation / LHA.EXE, processor time %6.3f (%.3f s over %.3f s)\n",
	       least(install_cpu) / least(direct_cpu), least(install_cpu), least(direct_cpu));
	return dir;
}

// The machine of this process booted over dir's A and C, without a screen log.
void boot_over(const std::string &dir)
{
	std::string why;

	unsetenv("DOS_SCREEN_LOG");
	setenv("DOS_DRIVE_C", (dir + "/C").c_str(), 1);
	setenv("DOS_DRIVE_A", (dir + "/A").c_str(), 1);
	if (machine_boot(&why)) {
		fprintf(stderr, "%s\n", why.c_str());
		exit(1);
	}
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

// The start of one LHA.EXE by the machine, in this process, into C:\Kkind\Dn; without an
// archive, of the program that ends at once (A:\TRUE.EXE).
double machine_lha(const char *archive, int kind, int n)
{
	char tail[64] = "";
	u16 status = 0xffff;

	if (*archive)
		snprintf(tail, sizeof(tail), " X %s C:\\K%d\\D%d", archive, kind, n);
	Clock::time_point start = Clock::now();
	int err = dos_exec(*archive ? "A:\\LHA.EXE" : "A:\\TRUE.EXE", tail, &status);
	double took = seconds_since(start);
	if (err || status) {
		fprintf(stderr, "LHA.EXE could not run over the machine (error %d, status %d)\n",
			err, status);
		exit(1);
	}
	return took;
}

/*
 * What each part of the walls costs a child: the machine's starts with each
 * left out, beside the same run made directly, for one archive unpacked and
 * for a start alone (a program that ends at once and, unlike LHA.EXE, watches
 * no folder, whose teardown at the end would hide the walls' costs). The kinds take turns run by run, so that a busy moment
 * of the host falls on all of them, and each kind's figure is the median of
 * its runs. It gives back what the walls together cost a child: every wall
 * over none.
 */
double bench_walls_per_child(const std::string &dir, bool unpack)
{
	const int RUNS = ARCHIVES * 2;
	const struct {
		const char *what;
		unsigned left_out;
	} kinds[] = {
		{"every wall", 0},
		{"Landlock", WALL_LANDLOCK},
		{"the seccomp filter", WALL_SECCOMP},
		{"dropping capabilities", WALL_CAPABILITIES},
		{"ending the leftovers", WALL_LEFTOVERS},
		{"no wall", WALL_LANDLOCK | WALL_SECCOMP | WALL_CAPABILITIES | WALL_LEFTOVERS},
	};
	const int KINDS = sizeof(kinds) / sizeof(kinds[0]);
	std::vector<std::vector<double>> took(KINDS + 1);
	double ms[KINDS + 1];

	fs::copy_file(TRUE_BIN, dir + "/A/TRUE.EXE", fs::copy_options::overwrite_existing);
	boot_over(dir);
	select_drive(1);
	for (int k = 0; k <= KINDS; k++)
		fs::remove_all(dir + "/C/K" + std::to_string(k));
	for (int i = 0; i < RUNS; i++)
		for (int k = 0; k <= KINDS; k++) {
			int kind = (k + i) % (KINDS + 1);
			char name[16] = "";

			if (unpack)
				snprintf(name, sizeof(name), "ARC%03d.LZH", i % ARCHIVES);
			if (kind == KINDS) {
				took[kind].push_back(direct_lha(dir, name,
								"C:\\K" + std::to_string(kind) +
									"\\D" + std::to_string(i)));
				continue;
			}
			sandbox_leave_out(kinds[kind].left_out);
			took[kind].push_back(machine_lha(name, kind, i));
		}
	sandbox_leave_out(0);
	for (int k = 0; k <= KINDS; k++)
		ms[k] = median(took[k]) * 1000;
	printf("the walls, per child, %s over the machine in this process, median of %d runs\n",
	       unpack ? "LHA.EXE unpacking one archive" : "a start alone (/bin/true)", RUNS);
	printf("  run directly                              %7.3f ms\n", ms[KINDS]);
	printf("  over the machine, every wall              %7.3f ms (%.3f of direct)\n", ms[0],
	       ms[0] / ms[KINDS]);
	printf("  over the machine, no wall                 %7.3f ms (%.3f of direct)\n",
	       ms[KINDS - 1], ms[KINDS - 1] / ms[KINDS]);
	printf("  the walls together                        %+7.3f ms a child (every wall over none)\n",
	       ms[0] - ms[KINDS - 1]);
	for (int k = 1; k < KINDS - 1; k++)
		printf("  %-41s %+7.3f ms a child (what leaving it out saves)\n", kinds[k].what,
		       ms[0] - ms[k]);
	return ms[0] - ms[KINDS - 1];
}

// What every child shares, built once an installation (the thread that starts the children,
// holding the seccomp filter, the bounding set emptied and the secure bits locked): the median
// of its builds, in milliseconds.
double bench_set_up()
{
	std::vector<double> took;

	for (int i = 0; i < 50; i++) {
		sandbox_renew();
		Clock::time_point start = Clock::now();
		if (int err = sandbox_set_up()) {
			fprintf(stderr, "the walls cannot be set up: %s\n", strerror(err));
			exit(1);
		}
		took.push_back(seconds_since(start));
	}
	return median(took) * 1000;
}

long max_rss_kb()
{
	struct rusage u;

	getrusage(RUSAGE_SELF, &u);
	// Linux gives this in kilobytes. It is the peak of the process so far and never falls.
	return u.ru_maxrss;
}

// The stage over one manifest of count archive entries; no LHA.EXE, so that reading is what is timed.
// The seconds an entry.
double bench_manifest(int count)
{
	std::string dir = scratch_dir("disks_bench.manifest");
	FILE *f;

	fs::create_directories(dir + "/C/MRV");
	fs::create_directories(dir + "/A");
	f = fopen((dir + "/A/DDISK001.ID").c_str(), "wb");
	for (int i = 0; i < count; i++)
		fprintf(f, "ARC%05d.LZH \\D%05d Part%05d\r\n", i, i, i);
	fputs("LAST\r\n", f);
	fclose(f);
	long bytes = (long)fs::file_size(dir + "/A/DDISK001.ID");

	boot_over(dir);
	// A key for each entry's notice that its archive could not be unpacked.
	machine_feed_keys(std::string((size_t)count, ' '));
	InstallContext ctx = {"C:", "\\MRV", "A:", 1, 3, 0};
	select_drive(1);
	set_background(0);
	set_foreground(14);

	Clock::time_point start = Clock::now();
	process_distribution_disks(&ctx);
	double took = seconds_since(start);
	printf("  %6d entries, %8ld bytes  %7.3f s  %6.2f us an entry  %5.1f ns a byte  max RSS %ld KB\n",
	       count, bytes, took, took * 1e6 / count, took * 1e9 / (double)bytes, max_rss_kb());
	return took / count;
}

} // namespace

int main()
{
	double own_ms;
	std::string archives = bench_archives(&own_ms);
	bench_walls_per_child(archives, false);
	double walls_ms = bench_walls_per_child(archives, true);
	printf("the walls' share of the installer's own cost: %.3f ms a child of %.2f ms an archive,\n"
	       "  and their set-up once an installation: %.3f ms\n",
	       walls_ms, own_ms, bench_set_up());
	printf("manifests read by the stage (the archiver missing, each entry still cleared, shown, started and told)\n");
	double first = 0;
	for (int count : {25000, 50000, 100000}) {
		double each = bench_manifest(count);

		if (!first) {
			first = each;
			continue;
		}
		printf("  %6d entries: %5.1f%% of the 25,000 entries' time an entry (goal at most "
		       "110%%)  %s\n",
		       count, each / first * 100, each / first <= 1.10 ? "met" : "OVER");
	}
	return 0;
}
