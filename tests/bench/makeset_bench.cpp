// makeset's time for a whole set against one lhapack over the same tree, at 5, 20 and 100 MB, and its time per megabyte; prints figures, passes nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "harness.h"
#include "lha_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// A product of ordinary files: 150 a megabyte, about 7 KB each, two of three text, the rest
// bytes no packer shrinks, in 2 folders a megabyte under 8 archives' folders (or one archive's,
// which packs on one processor alone).
const int FILES_PER_MB = 150, FOLDERS_PER_MB = 2, ARCHIVES = 8;
const double RATIO_GOAL = 1.5, FLAT_GOAL = 1.1;

struct Product {
	int files = 0;
	size_t bytes = 0;
};

Product make_tree(const std::string &root, int megabytes, int archives)
{
	Product t;
	int folders = FOLDERS_PER_MB * megabytes, files = FILES_PER_MB * megabytes;
	std::string set = "DISK-SIZE 1440\n";

	for (int a = 0; a < archives; a++)
		set += "ARCHIVE PART" + std::to_string(a) + ".LZH tree/part" + std::to_string(a) +
		       " \\PART" + std::to_string(a) + " Part\n";
	write_file(root + "/SET.TXT", set);
	for (int i = 0; i < files; i++) {
		int folder = i % folders;
		size_t size = 1000 + (size_t)(i * 7919 % 12000);
		char name[96];

		snprintf(name, sizeof(name), "/tree/part%d/dir%03d/f%05d.%s", folder % archives,
			 folder, i, i % 3 == 2 ? "bin" : "txt");
		write_file(root + name, i % 3 == 2 ? random_bytes(size, (unsigned)i)
						   : words_text(size, (unsigned)i));
		t.files++;
		t.bytes += size;
	}
	return t;
}

double seconds_of(const std::string &command)
{
	Clock::time_point start = Clock::now();

	if (system(command.c_str()) != 0) {
		fprintf(stderr, "failed: %s\n", command.c_str());
		exit(1);
	}
	return std::chrono::duration<double>(Clock::now() - start).count();
}

// One lhapack over the whole tree, the archive on another drive.
double lhapack_seconds(const std::string &root)
{
	std::string out = root + "/lhapack.out";

	system(("rm -rf '" + out + "' && mkdir -p '" + out + "'").c_str());
	return seconds_of("DOS_DRIVE_C='" + root + "/tree' DOS_DRIVE_D='" + out +
			  "' DOS_START_DRIVE=C '" LHAPACK_BIN "' 'D:\\ALL.LZH' 'C:\\' >/dev/null");
}

// makeset of the whole set, images and its check included.
double makeset_seconds(const std::string &root, bool images)
{
	return seconds_of("rm -rf '" + root +
			  "/set' && '" MAKESET_BIN "' --kit '" DOS_PROGRAMS_DIR "' " +
			  (images ? "" : "--no-images ") + "'" + root + "/SET.TXT' '" + root +
			  "/set' >/dev/null 2>&1");
}

} // namespace

int main()
{
	bool images = system("command -v mformat >/dev/null 2>&1") == 0;
	double first_per_mb = 0, worst_flat = 0;

	printf("makeset against one lhapack over the same tree (%s, %u processors):\n",
	       images ? "floppy images included" : "no mtools: without images",
	       std::max(1u, (unsigned)sysconf(_SC_NPROCESSORS_ONLN)));
	const struct {
		int megabytes, archives;
	} sets[] = {{5, ARCHIVES}, {20, ARCHIVES}, {100, ARCHIVES}, {20, 1}};

	for (const auto &set : sets) {
		std::string root = scratch_dir("makeset_bench/" + std::to_string(set.megabytes));
		Product t = make_tree(root, set.megabytes, set.archives);
		// Twice each, the order turned round, the better of the two runs kept.
		double pack = lhapack_seconds(root), make = makeset_seconds(root, images);

		make = std::min(make, makeset_seconds(root, images));
		pack = std::min(pack, lhapack_seconds(root));
		double ratio = make / pack, per_mb = make / set.megabytes;

		// The time a megabyte is compared over the sets of 8 archives only.
		if (set.archives == ARCHIVES) {
			if (!first_per_mb)
				first_per_mb = per_mb;
			worst_flat = std::max(worst_flat, per_mb / first_per_mb);
		}
		printf("  %3d MB in %5d files, %d archive%s: makeset %6.2f s, lhapack %6.2f s: %.2f "
		       "(goal at most %.1f) %s; %.3f s a MB\n",
		       set.megabytes, t.files, set.archives, set.archives > 1 ? "s" : " ", make,
		       pack, ratio, RATIO_GOAL, ratio <= RATIO_GOAL ? "met" : "OVER", per_mb);
		std::string cleanup = "rm -rf '" + root + "'";
		system(cleanup.c_str());
	}
	printf("  makeset's time a MB at 20 and 100 MB, at most over 5 MB's: %.2f (goal at most %.1f) "
	       "%s\n",
	       worst_flat, FLAT_GOAL, worst_flat <= FLAT_GOAL ? "met" : "OVER");
	return 0;
}
