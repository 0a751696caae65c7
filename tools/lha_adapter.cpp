/*
 * LHA.EXE of the sample distribution on the emulated PC: "X archive
 * destination" unpacked by Debian's lhasa. The destination is a DOS path,
 * found through the DOS_DRIVE_x folders as the machine finds names; the
 * archive is named from the current directory, where the installer runs it.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "../platform/host/machine.h"

/* Extract, one line a file, overwriting: the benchmark makes the same runs. */
#define LHASA_COMMAND "xq1f"

static int fail(const std::string &why)
{
	fprintf(stderr, "LHA: %s\n", why.c_str());
	return 2;
}

/* The host file of a name relative to the host folder here, each part looked up as DOS does. */
static bool find_relative(const std::string &name, std::string *host)
{
	std::string folder = ".";
	size_t start = 0;

	while (start <= name.size()) {
		size_t end = name.find_first_of("\\/", start);
		std::string part = name.substr(start, end == std::string::npos ?
							      std::string::npos :
							      end - start), entry;

		if (!part.empty() &&
		    !find_entry(folder, dos_name(part), &entry))
			return false;
		if (!part.empty())
			folder += "/" + entry;
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	*host = folder;
	return true;
}

/* The host folder of a DOS path, made under the name DOS gives it when missing. */
static bool make_folder(const std::string &path, std::string *host)
{
	Resolved r;

	if (resolve_path(path.c_str(), &r))
		return false;
	*host = r.host;
	if (!r.exists && mkdir(host->c_str(), 0777))
		return false;
	return r.exists ? r.is_dir : true;
}

/* The host folder of a DOS destination "D:\PATH", made with its parents when missing. */
static bool destination_folder(const std::string &dest, std::string *host)
{
	if (dest.size() < 3 || dest[1] != ':' || dest[2] != '\\')
		return false;
	for (size_t at = dest.find('\\', 3); at != std::string::npos;
	     at = dest.find('\\', at + 1))
		if (!make_folder(dest.substr(0, at), host))
			return false;
	return make_folder(dest, host);
}

int main(int argc, char **argv)
{
	std::string why, archive, folder;
	char *full;

	if (argc != 4 || (strcmp(argv[1], "X") && strcmp(argv[1], "x")))
		return fail("usage: LHA X archive destination");
	if (machine_boot(false, &why))
		return fail(why);
	if (!find_relative(argv[2], &archive) || !(full = realpath(archive.c_str(), 0)))
		return fail(std::string("no archive ") + argv[2]);
	archive = full;
	free(full);
	if (!destination_folder(argv[3], &folder))
		return fail(std::string("no destination ") + argv[3]);
	if (chdir(folder.c_str()))
		return fail(std::string("cannot enter ") + argv[3]);
	/*
	 * Unpacked in place, so that its messages name the files only; one
	 * line a file (q1), without the progress dots, each of which would be
	 * a write of its own to the installer's screen.
	 */
	execlp("lhasa", "lhasa", LHASA_COMMAND, archive.c_str(), (char *)0);
	return fail("cannot run lhasa (Debian package lhasa)");
}
