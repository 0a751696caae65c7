/* makeset's parts and the records they pass on: the description, the members, the disks. */
#ifndef SETS_MAKESET_MAKESET_H
#define SETS_MAKESET_MAKESET_H

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

/* A floppy format as mformat lays it out. */
struct Format {
	int kb;
	const char *mformat;   /* mformat -f */
	unsigned cluster;      /* bytes */
	unsigned clusters;     /* data clusters of an empty disk */
	unsigned root_entries; /* the root directory's slots, the volume label's among them */
};

enum { FORMAT_COUNT = 4, DEFAULT_FORMAT = 3 };
extern const Format FORMATS[FORMAT_COUNT];

struct Item {
	enum Kind { ARCHIVE, GENERIC, LARGE_EXAMPLES, NEW_DISK } kind;
	int line;
	std::string name, source, destination, title; /* an archive's words */
	std::vector<std::string> switches;	      /* LHAPACK's /M, /H, /B */
	std::string question;			      /* as the installer shows it */
};

struct Description {
	std::string path, folder;
	const Format *format = &FORMATS[DEFAULT_FORMAT];
	bool morvtest = false;
	std::vector<Item> items;
};

/* A file or directory of an archive's folder keeps its path under that folder, host and DOS. */
struct Member {
	std::string host, dos;
	bool directory;
	std::string entry; /* its packed entry, header and data */
	bool linked;	   /* reached through a symbolic link, which the packer's walk passes by */
};

struct DiskFile {
	std::string name, bytes;
	std::string note; /* for the report */
};

struct Disk {
	std::vector<DiskFile> files; /* in the order they go on the disk */
	size_t programs;	     /* the kit's programs among them, first */
	std::string manifest;	     /* DOS text, without its END or LAST */
};

struct Layout {
	std::vector<Disk> disks;
};

/* How makeset ends: a build script may stop on anything but MADE. */
enum {
	MADE = 0,     /* built, and CHECKSET found it sound (or only warned, as asked) */
	REFUSED = 1,  /* a bad command line or description: nothing written */
	PROBLEMS = 2, /* built, but CHECKSET found problems */
	WARNINGS = 3, /* built, but CHECKSET warned */
	FAILED = 4,   /* a program makeset runs, or the host, failed */
};

/* description.cpp: the set description read and checked line by line. */
extern std::vector<std::string> refusals;
void refuse(const Description &d, int line, const std::string &why);
std::string dos_name(const std::string &host);
bool read_description(Description &d);

/* members.cpp: an archive's folder walked in DOS order, each name checked. */
std::vector<Member> members_of(const Description &d, const Item &item);

/*
 * pack.cpp: each archive's folder packed by one LHAPACK run, the runs side by side, and cut
 * into its members' entries. With clamp, no entry is dated later than *clamp.
 */
void pack_archives(const Description &d, std::vector<std::vector<Member>> &packed,
		   const fs::path &work, const time_t *clamp);

/* layout.cpp: the archives laid out over the disks, split where a disk fills. */
Layout lay_out(const Description &d, const std::vector<std::vector<Member>> &packed,
	       const std::string &lha, const std::string &morvtest);

/* disks.cpp: the FAT's arithmetic, and the disks written as folders and images. */
bool fits(const Format &f, const Disk &disk, size_t file_bytes, size_t manifest_bytes);
void write_disks(const Description &d, Layout &layout, const fs::path &output, bool images,
		 time_t stamp);
void write_host_disks(const Layout &layout, const fs::path &host_kit, const fs::path &output,
		      time_t stamp);

/* host.cpp: the host's files, its temporary folder and the programs makeset runs. */
std::string slurp(const fs::path &p);
void spit(const fs::path &p, const std::string &bytes);
int run(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
	std::string *out);
std::string program_dir();
/* What an errno means, in the kit's words. */
std::string reason(int error);

/* A folder of the host's temporary ones lasts for as long as the build runs. */
struct Scratch {
	fs::path path;

	Scratch();
	~Scratch();
};

#endif
