/* makeset's disk writer: the FAT's arithmetic, the disks' folders, their images by mtools. */
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "makeset.h"
#include "../../install/manifest.h"

/* The standard floppy formats as mformat lays them out (checked against minfo). */
const Format FORMATS[FORMAT_COUNT] = {
	{360, "360", 1024, 354, 112},
	{720, "720", 1024, 713, 112},
	{1200, "1200", 512, 2371, 224},
	{1440, "1440", 512, 2847, 224},
};

static unsigned clusters(const Format &f, size_t bytes)
{
	return (unsigned)((bytes + f.cluster - 1) / f.cluster);
}

/*
 * The disk's files take whole clusters, the manifest's among them. The manifest closes with END
 * or LAST and its line end; END is the longer, so the room is counted for it.
 */
static unsigned used(const Format &f, const Disk &disk, size_t more_files, size_t more_manifest)
{
	size_t closing = strlen(manifest_keyword(MANIFEST_END)) + 2;
	unsigned n = clusters(f, disk.manifest.size() + more_manifest + closing);

	for (const DiskFile &file : disk.files)
		n += clusters(f, file.bytes.size());
	return n + (unsigned)more_files;
}

bool fits(const Format &f, const Disk &disk, size_t file_bytes, size_t manifest_bytes)
{
	/* The root holds the volume label, the manifest, the new file and those there already. */
	return used(f, disk, clusters(f, file_bytes), manifest_bytes) <= f.clusters &&
	       disk.files.size() + 3 <= f.root_entries;
}

/* The serial number comes from the bytes themselves, so that one set always gets the same. */
static unsigned serial_of(const std::string &bytes)
{
	unsigned h = 2166136261u;

	for (unsigned char c : bytes)
		h = (h ^ c) * 16777619u;
	return h;
}

static void write_image(const Format &f, const fs::path &folder, const fs::path &image,
			const std::vector<std::string> &names, int disk, time_t stamp)
{
	std::string all, out;
	char serial[16];
	std::map<std::string, std::string> env = {{"SOURCE_DATE_EPOCH", std::to_string(stamp)},
						  {"MTOOLS_NO_VFAT", "1"}};

	for (const std::string &n : names)
		all += n + slurp(folder / n);
	snprintf(serial, sizeof(serial), "%08X", serial_of(all));
	fs::remove(image);
	if (run({"mformat", "-C", "-f", f.mformat, "-N", serial, "-v",
		 "DISK" + std::to_string(disk), "-i", image.string(), "::"},
		env, &out))
		throw std::runtime_error("mformat failed for " + image.string() + ":\n" + out);
	for (const std::string &n : names)
		if (run({"mcopy", "-m", "-i", image.string(), (folder / n).string(), "::/" + n},
			env, &out))
			throw std::runtime_error("mcopy failed for " + n + " on " + image.string() +
						 ":\n" + out);
}

static std::string with_commas(size_t v)
{
	std::string s = std::to_string(v);

	for (int i = (int)s.size() - 3; i > 0; i -= 3)
		s.insert((size_t)i, ",");
	return s;
}

/*
 * Each disk becomes a folder of OUTPUT, its manifest first and every file dated stamp, and an
 * image beside it; the report gives each disk's files and room.
 */
void write_disks(const Description &d, Layout &layout, const fs::path &output, bool images,
		 time_t stamp)
{
	for (size_t n = 0; n < layout.disks.size(); n++) {
		Disk &disk = layout.disks[n];
		bool last = n + 1 == layout.disks.size();
		char id[MANIFEST_NAME_SIZE];
		fs::path folder = output / ("disk" + std::to_string(n + 1));
		std::vector<std::string> names;

		snprintf(id, sizeof(id), MANIFEST_NAME_FORMAT, (int)(n + 1));
		disk.files.insert(disk.files.begin(),
				  {id,
				   disk.manifest +
					   manifest_keyword(last ? MANIFEST_LAST : MANIFEST_END) +
					   "\r\n",
				   "the manifest"});
		fs::create_directories(folder);
		for (const DiskFile &file : disk.files) {
			struct timespec times[2] = {{stamp, 0}, {stamp, 0}};

			spit(folder / file.name, file.bytes);
			utimensat(AT_FDCWD, (folder / file.name).c_str(), times, 0);
			names.push_back(file.name);
		}
		if (images)
			write_image(*d.format, folder,
				    output / ("disk" + std::to_string(n + 1) + ".img"), names,
				    (int)n + 1, stamp);
		size_t bytes = 0;

		for (const DiskFile &file : disk.files)
			bytes += clusters(*d.format, file.bytes.size()) * (size_t)d.format->cluster;
		printf("disk %zu of %zu (%d KB):\n", n + 1, layout.disks.size(), d.format->kb);
		for (const DiskFile &file : disk.files)
			printf("  %-12s %9s bytes  %s\n", file.name.c_str(),
			       with_commas(file.bytes.size()).c_str(), file.note.c_str());
		printf("  %s bytes used, %s free\n", with_commas(bytes).c_str(),
		       with_commas((size_t)d.format->clusters * d.format->cluster - bytes).c_str());
	}
}

/* The emulated PC runs disks of the same files, with the host's programs in place of DOS's. */
void write_host_disks(const Layout &layout, const fs::path &host_kit, const fs::path &output,
		      time_t stamp)
{
	const std::map<std::string, std::string> programs = {{"LHA.EXE", "lha"},
							     {"MORVTEST.EXE", "morvtest"}};

	for (size_t n = 0; n < layout.disks.size(); n++) {
		fs::path folder = output / "host" / ("disk" + std::to_string(n + 1));

		fs::create_directories(folder);
		for (const DiskFile &file : layout.disks[n].files) {
			struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
			auto program = programs.find(file.name);

			if (program == programs.end()) {
				spit(folder / file.name, file.bytes);
				utimensat(AT_FDCWD, (folder / file.name).c_str(), times, 0);
			} else {
				fs::copy_file(host_kit / program->second, folder / file.name,
					      fs::copy_options::overwrite_existing);
			}
		}
	}
}
