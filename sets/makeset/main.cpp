/* makeset: a vendor's product tree and a set description into a distribution set that installs. */

/*
 * makeset is a host program, not a kit program: it reads the vendor's host folders under their host
 * names (so that it can refuse, by name, what DOS cannot hold), packs with LHAPACK and checks with
 * CHECKSET over the emulated PC, and writes floppy images with mtools.
 */
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "kit_folder.h"
#include "makeset.h"

static const char USAGE[] =
	"usage: makeset [--kit DIR] [--host-kit DIR] [--no-images] DESCRIPTION OUTPUT\n"
	"  Builds the distribution set that DESCRIPTION describes (its folders are\n"
	"  read from DESCRIPTION's own folder) into OUTPUT: disk1, disk2, ... and\n"
	"  disk1.img, disk2.img, ... The kit's DOS programs LHA.EXE and MORVTEST.COM\n"
	"  (or MORVTEST.EXE) come from DIR (default: the kit's beside makeset, installed\n"
	"  or built). --no-images leaves the images out. --host-kit DIR also\n"
	"  writes OUTPUT/host/disk1, ... for the emulated PC, with DIR's lha and\n"
	"  morvtest in their place. Exit 0 built and sound, 1 refused (nothing\n"
	"  written), 2 built but CHECKSET found problems.\n";

/* A folder of OUTPUT that holds this marker was made by makeset, and may be made again. */
static const char MARKER[] = ".makeset";

static int build(const Description &d, const fs::path &kit, const fs::path &host_kit,
		 const fs::path &output, bool images)
{
	std::string lha = slurp(kit / "LHA.EXE"), morvtest;

	if (lha.empty())
		throw std::runtime_error("no LHA.EXE in " + kit.string() +
					 ": name the kit's DOS programs with --kit DIR");
	if (d.morvtest) {
		fs::path p = fs::exists(kit / "MORVTEST.COM") ? kit / "MORVTEST.COM"
							      : kit / "MORVTEST.EXE";

		morvtest = slurp(p);
		if (morvtest.empty())
			throw std::runtime_error("no MORVTEST.COM or MORVTEST.EXE in " +
						 kit.string());
	}
	/* The newest date of the vendor's files dates the set's own files, images and all. */
	time_t stamp = 0;
	struct stat st;

	if (stat(d.path.c_str(), &st) == 0)
		stamp = st.st_mtime;
	std::vector<std::vector<Member>> packed(d.items.size());

	if (fs::exists(output) && !fs::is_empty(output) && !fs::exists(output / MARKER))
		throw std::runtime_error(output.string() +
					 " holds files that makeset did not make: "
					 "give an empty or new folder");
	for (size_t i = 0; i < d.items.size(); i++) {
		if (d.items[i].kind != Item::ARCHIVE)
			continue;
		packed[i] = members_of(d, d.items[i]);
		fs::path root = fs::path(d.folder) / d.items[i].source;

		for (const fs::directory_entry &e : fs::recursive_directory_iterator(root))
			if (stat(e.path().c_str(), &st) == 0 && st.st_mtime > stamp)
				stamp = st.st_mtime;
	}
	if (!refusals.empty())
		return 1;
	/*
	 * The entries are packed outside OUTPUT: a refusal found only once they are packed (a file
	 * too large for a disk) still leaves OUTPUT as it was.
	 */
	Scratch work;

	for (size_t i = 0; i < d.items.size(); i++)
		if (d.items[i].kind == Item::ARCHIVE)
			pack(d, d.items[i], packed[i], work.path);
	Layout layout = lay_out(d, packed, lha, morvtest);

	if (!refusals.empty())
		return 1;
	fs::create_directories(output);
	/* What an earlier run made goes first: a set of fewer disks leaves none of its own behind. */
	for (const fs::directory_entry &e : fs::directory_iterator(output)) {
		std::string n = e.path().filename().string();

		if (n.rfind("disk", 0) == 0 || n == "host")
			fs::remove_all(e.path());
	}
	spit(output / MARKER, "made by makeset from " + d.path + "\n");
	write_disks(d, layout, output, images, stamp);
	if (!host_kit.empty())
		write_host_disks(layout, host_kit, output, stamp);

	/* CHECKSET reads the set back as the installer will read it. */
	std::string report;
	int status = run({program_dir() + "/checkset", "C:\\"},
			 {{"DOS_DRIVE_C", fs::absolute(output).string()}, {"DOS_START_DRIVE", "C"}},
			 &report);
	report.erase(std::remove(report.begin(), report.end(), '\r'), report.end());
	printf("%s", report.c_str());
	return status >= 2 ? 2 : 0;
}

int main(int argc, char **argv)
{
	fs::path kit = default_kit_folder(), host_kit;
	bool images = true;
	std::vector<std::string> args;

	for (int i = 1; i < argc; i++) {
		std::string a = argv[i];

		if (a == "--kit" && i + 1 < argc)
			kit = argv[++i];
		else if (a == "--host-kit" && i + 1 < argc)
			host_kit = argv[++i];
		else if (a == "--no-images")
			images = false;
		else if (a.rfind("--", 0) == 0)
			args.resize(3); /* an option makeset does not know gets the usage */
		else
			args.push_back(a);
	}
	if (args.size() != 2) {
		fputs(USAGE, stderr);
		return 1;
	}
	Description d;

	d.path = args[0];
	try {
		if (!read_description(d) || !refusals.empty()) {
			for (const std::string &r : refusals)
				fprintf(stderr, "makeset: %s\n", r.c_str());
			fprintf(stderr, "makeset: nothing written\n");
			return 1;
		}
		int status = build(d, kit, host_kit, args[1], images);

		if (status == 1) {
			for (const std::string &r : refusals)
				fprintf(stderr, "makeset: %s\n", r.c_str());
			fprintf(stderr, "makeset: nothing written\n");
		}
		return status;
	} catch (const std::exception &e) {
		fprintf(stderr, "makeset: %s\n", e.what());
		return 1;
	}
}
