// Figures of the kit's archiver, printed: against lhasa on the same archives, its size and memory, its speed in DOSBox.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "dosbox.h"
#include "program_budgets.h"
#include "../../lha/lha.h"

extern char **environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const int ARCHIVES = 200, PASSES = 3;
const long TEXT_BYTES = 1 << 20;

// A megabyte of words from a fixed seed: text that packs to about a third of its size.
std::string model_text()
{
	static const char *const words[] = {"MODEL", "FRAME", "LIGHT", "CAMERA", "SPLINE",
					    "KEY", "TWEEN", "SHADE", "MESH", "VERTEX"};
	unsigned seed = 1;
	std::string text;

	while ((long)text.size() < TEXT_BYTES) {
		seed = seed * 1103515245u + 12345u;
		text += words[(seed >> 16) % 10] + std::to_string((seed >> 8) % 10000);
		text += (seed & 7) ? ' ' : '\n';
	}
	text.resize(TEXT_BYTES);
	return text;
}

// Runs argv in folder with env (0: this one), its output discarded; the seconds it took.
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

// 200 copies of one archive of the text, made with jlha's options; our runs and lhasa's, best pass.
void against_lhasa(const std::string &method, const std::string &options, const std::string &text)
{
	std::string dir = scratch_dir("lha_bench/" + method);
	std::vector<double> ours, theirs;

	write_file(dir + "/src/MODEL.TXT", text);
	if (std::system(("cd '" + dir + "/src' && lha " + options + "q ../BASE.LZH MODEL.TXT").c_str())) {
		fprintf(stderr, "cannot pack with lha (Debian package jlha-utils)\n");
		exit(1);
	}
	fs::create_directories(dir + "/A");
	for (int i = 0; i < ARCHIVES; i++)
		fs::copy_file(dir + "/BASE.LZH", dir + "/A/ARC" + std::to_string(i) + ".LZH");
	std::vector<std::string> env = {"DOS_DRIVE_A=" + dir + "/A", "DOS_DRIVE_C=" + dir + "/C",
					"DOS_START_DRIVE=A"};

	for (int pass = 0; pass < 2 * PASSES; pass++) {
		bool lhasa = pass % 4 == 1 || pass % 4 == 2;	// the order alternates
		double wall = 0;

		fs::remove_all(dir + "/C");
		fs::remove_all(dir + "/lhasa");
		fs::create_directories(dir + "/C");
		for (int i = 0; i < ARCHIVES; i++) {
			std::string n = std::to_string(i), archive = "ARC" + n + ".LZH";

			if (lhasa) {
				std::string out = dir + "/lhasa/D" + n;

				fs::create_directories(out);
				wall += timed_run({"lhasa", "xq1f", dir + "/A/" + archive}, out, 0);
			} else {
				wall += timed_run({LHA_BIN, "X", archive, "C:\\D" + n}, dir + "/A", &env);
			}
		}
		(lhasa ? theirs : ours).push_back(wall);
		if (!lhasa && read_file(dir + "/C/D199/MODEL.TXT") != text) {
			fprintf(stderr, "%s: what LHA.EXE unpacked differs from the text\n",
				method.c_str());
			exit(1);
		}
	}
	double a = *std::min_element(ours.begin(), ours.end());
	double b = *std::min_element(theirs.begin(), theirs.end());
	printf("%s  %d archives of %ld bytes: LHA %.3f s, lhasa %.3f s, ratio %.3f (goal at most 0.5)"
	       "  %.0f MB/s against %.0f\n",
	       method.c_str(), ARCHIVES, (long)fs::file_size(dir + "/BASE.LZH"), a, b, a / b,
	       ARCHIVES * (TEXT_BYTES / 1048576.0) / a, ARCHIVES * (TEXT_BYTES / 1048576.0) / b);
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

// LHA.EXE unpacking the megabyte in DOSBox at a fixed speed, less DOSBox's own start and end.
void in_dosbox(const std::string &text)
{
	std::string missing = dosbox_missing();

	if (!missing.empty()) {
		printf("DOSBox: not measured: %s\n", missing.c_str());
		return;
	}
	std::string dir = scratch_dir("lha_bench/dosbox");
	write_file(dir + "/src/MODEL.TXT", text);
	if (std::system(("cd '" + dir + "/src' && lha a1o5q ../MODEL.LZH MODEL.TXT").c_str()))
		exit(1);

	double times[2];
	for (int unpack = 0; unpack < 2; unpack++) {
		DosboxDrives dos = dosbox_drives(dir + (unpack ? "/unpack" : "/idle"), "C");

		fs::copy_file(dir + "/MODEL.LZH", dos.drive('C') + "/MODEL.LZH");
		dos.cycles = "fixed 20000";
		// The idle run lists the archive: DOSBox's start, the program's load, no decoding.
		dos.args = unpack ? "X MODEL.LZH C:\\OUT" : "L MODEL.LZH";
		Clock::time_point start = Clock::now();
		DosRun r = run_in_dosbox(dos, "LHA.EXE", "", false);
		times[unpack] = std::chrono::duration<double>(Clock::now() - start).count();
		if (r.status != 0) {
			fprintf(stderr, "LHA.EXE in DOSBox ended with %d\n%s\n", r.status,
				r.dosbox_output.c_str());
			exit(1);
		}
		if (unpack && read_file(dos.drive('C') + "/OUT/MODEL.TXT") != text) {
			fprintf(stderr, "LHA.EXE in DOSBox unpacked something else\n");
			exit(1);
		}
	}
	printf("LHA.EXE in DOSBox at 20000 cycles: %ld KB of -lh5- in %.2f s, %.0f KB/s\n",
	       TEXT_BYTES / 1024, times[1] - times[0], TEXT_BYTES / 1024 / (times[1] - times[0]));
}

} // namespace

int main()
{
	std::string text = model_text();
	long size = (long)fs::file_size(dos_program("LHA.EXE"));
	long image = image_bytes(std::string(DOS_PROGRAMS_DIR) + "/bin/LHA.elf");

	printf("LHA.EXE %ld bytes (goal at most %ld)%s\n", size, (long)LHA_EXE_BUDGET,
	       size > LHA_EXE_BUDGET ? "  OVER" : "");
	printf("memory: the program keeps %ld bytes (image, data, stack); beyond it %d bytes, the "
	       "64 KB window and %d bytes of buffers (goal: window plus 8 KB)\n",
	       image, LHA_BLOCK_PARAGRAPHS * 16, LHA_BUFFER_SIZE);
	against_lhasa("-lh5-", "a1o5", text);
	against_lhasa("-lh6-", "a1o6", text);
	against_lhasa("-lh7-", "a1o7", text);
	in_dosbox(text);
	return 0;
}
