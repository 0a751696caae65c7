/* makeset: a vendor's product tree and a set description into a distribution set that installs. */

/*
 * makeset is a host program, not a kit program: it reads the vendor's host folders under their host
 * names (so that it can refuse, by name, what DOS cannot hold), packs with LHAPACK and checks with
 * CHECKSET over the emulated PC, and writes floppy images with mtools.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "kit_folder.h"
#include "makeset.h"

static const char USAGE[] =
	"usage: makeset [--kit DIR] [--host-kit DIR] [--no-images] [--accept-warnings]\n"
	"               DESCRIPTION OUTPUT\n"
	"  Builds the distribution set that DESCRIPTION describes (its folders are\n"
	"  read from DESCRIPTION's own folder) into OUTPUT: disk1, disk2, ... and\n"
	"  disk1.img, disk2.img, ... The kit's DOS programs LHA.EXE and MORVTEST.COM\n"
	"  (or MORVTEST.EXE) come from DIR (default: the kit's beside makeset, installed\n"
	"  or built). --no-images leaves the images out. --host-kit DIR also\n"
	"  writes OUTPUT/host/disk1, ... for the emulated PC, with DIR's lha and\n"
	"  morvtest in their place. --accept-warnings ends with 0 when CHECKSET\n"
	"  warns. SOURCE_DATE_EPOCH, when set, dates the set.\n"
	"  Exit 0 built and sound, 1 refused (nothing written), 2 built but CHECKSET\n"
	"  found problems, 3 built but CHECKSET warned, 4 failed (a program makeset\n"
	"  runs, or the host).\n";

/* A folder of OUTPUT that holds this marker was made by makeset, and may be made again. */
static const char MARKER[] = ".makeset";

/*
 * SOURCE_DATE_EPOCH, when it is set, dates the set: its seconds since 1970, as the convention of
 * reproducible builds has it. 0: not set; -1: set, but no such count (refused).
 */
static int source_date(time_t *stamp)
{
	const char *v = getenv("SOURCE_DATE_EPOCH");
	char *end;

	if (!v)
		return 0;
	errno = 0;
	long long seconds = strtoll(v, &end, 10);

	/* DOS dates run from 1980 to 2107. */
	if (!*v || *end || errno || seconds < 315532800 || seconds > 4354819199LL) {
		refusals.push_back(std::string("SOURCE_DATE_EPOCH is no date DOS holds, as seconds "
					       "since 1970 from 1980 to 2107: ") +
				   v);
		return -1;
	}
	*stamp = (time_t)seconds;
	return 1;
}

static int build(const Description &d, const fs::path &kit, const fs::path &host_kit,
		 const fs::path &output, bool images, bool accept_warnings)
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
	time_t stamp = 0;
	int dated = source_date(&stamp);
	std::vector<std::vector<Member>> packed(d.items.size());
	std::error_code ec;

	if (fs::exists(output, ec) && !fs::is_empty(output, ec) && !fs::exists(output / MARKER, ec))
		refusals.push_back(output.string() +
				   " holds files that makeset did not make: give an empty or new "
				   "folder");
	/* Without SOURCE_DATE_EPOCH the newest packed file dates the set, not the description. */
	for (size_t i = 0; i < d.items.size(); i++) {
		if (d.items[i].kind != Item::ARCHIVE)
			continue;
		packed[i] = members_of(d, d.items[i]);
		for (const Member &m : packed[i]) {
			struct stat st;

			if (!dated &&
			    stat((fs::path(d.folder) / d.items[i].source / m.host).c_str(), &st) ==
				    0 &&
			    st.st_mtime > stamp)
				stamp = st.st_mtime;
		}
	}
	if (!refusals.empty())
		return REFUSED;
	/*
	 * The entries are packed outside OUTPUT: a refusal found only once they are packed (a file
	 * too large for a disk) still leaves OUTPUT as it was.
	 */
	Scratch work;

	pack_archives(d, packed, work.path, dated ? &stamp : nullptr);
	Layout layout = lay_out(d, packed, lha, morvtest);

	if (!refusals.empty())
		return REFUSED;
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
	if (status == 1)
		return accept_warnings ? MADE : WARNINGS;
	if (status == 0)
		return MADE;
	if (status == 2)
		return PROBLEMS;
	fprintf(stderr, "makeset: CHECKSET could not check the set (exit %d)\n", status);
	return FAILED;
}

/* A host error in the kit's words: what it concerns, and why. */
static std::string host_error(const std::exception &e)
{
	const fs::filesystem_error *f = dynamic_cast<const fs::filesystem_error *>(&e);

	if (!f)
		return e.what();
	std::string what = f->path1().empty() ? "the host" : f->path1().string();

	return "cannot use " + what + ": " + reason(f->code().value());
}

static void tell_refusals()
{
	for (const std::string &r : refusals)
		fprintf(stderr, "makeset: %s\n", r.c_str());
	fprintf(stderr, "makeset: nothing written\n");
}

int main(int argc, char **argv)
{
	fs::path kit = default_kit_folder(), host_kit;
	bool images = true, accept_warnings = false;
	std::vector<std::string> args;

	for (int i = 1; i < argc; i++) {
		std::string a = argv[i];

		if (a == "--kit" && i + 1 < argc) {
			kit = argv[++i];
		} else if (a == "--host-kit" && i + 1 < argc) {
			host_kit = argv[++i];
		} else if (a == "--no-images") {
			images = false;
		} else if (a == "--accept-warnings") {
			accept_warnings = true;
		} else if (a == "--kit" || a == "--host-kit") {
			fprintf(stderr, "makeset: %s needs a folder\n", a.c_str());
			fputs(USAGE, stderr);
			return REFUSED;
		} else if (a.rfind("--", 0) == 0) {
			fprintf(stderr, "makeset: an unknown option: %s\n", a.c_str());
			fputs(USAGE, stderr);
			return REFUSED;
		} else {
			args.push_back(a);
		}
	}
	if (args.size() != 2) {
		fputs(USAGE, stderr);
		return REFUSED;
	}
	Description d;

	d.path = args[0];
	try {
		if (!read_description(d) || !refusals.empty()) {
			tell_refusals();
			return REFUSED;
		}
		int status = build(d, kit, host_kit, args[1], images, accept_warnings);

		if (status == REFUSED)
			tell_refusals();
		return status;
	} catch (const std::exception &e) {
		fprintf(stderr, "makeset: %s\n", host_error(e).c_str());
		return FAILED;
	}
}
