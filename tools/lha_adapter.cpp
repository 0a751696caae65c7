/*
 * LHA.EXE of the sample distribution on the emulated PC: "X archive
 * destination" decoded by Debian's liblhasa and written through the
 * machine's own file services, so that the drive walls, the DOS names and
 * DOS_FAULTS hold for it as for any program over the machine. Both names
 * are DOS paths: the archive from the current directory, where the
 * installer runs it.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <lhasa.h>
}

#include "../platform/backend.h"
#include "../platform/host/machine.h"

enum { EXIT_OK = 0, EXIT_ENTRY_FAILED = 1, EXIT_BAD_ARCHIVE = 2 };

static int fail(const std::string &why, int code)
{
	fprintf(stderr, "LHA: %s\n", why.c_str());
	return code;
}

/*
 * The archive through the DOS read service in blocks of 32 KB, as a DOS
 * archiver buffers it: liblhasa asks for a few bytes at a time.
 */
struct Archive {
	int handle;
	unsigned pos, len;
	unsigned char buf[32768];
};

static int archive_read(void *data, void *out, size_t n)
{
	Archive *a = (Archive *)data;
	unsigned char *p = (unsigned char *)out;
	size_t given = 0;

	while (given < n) {
		if (a->pos == a->len) {
			a->pos = 0;
			if (dos_read(a->handle, a->buf, sizeof(a->buf), &a->len))
				return given ? (int)given : -1;
			if (!a->len)
				break;
		}
		size_t take = std::min(n - given, (size_t)(a->len - a->pos));
		memcpy(p + given, a->buf + a->pos, take);
		a->pos += (unsigned)take;
		given += take;
	}
	return (int)given;
}

static const LHAInputStreamType archive_stream = {archive_read, 0, 0};

/*
 * The stored name as a DOS path under dest: no root, no drive, no "." or
 * ".." to climb with, each part an 8.3 name. "" when nothing is left.
 */
static std::string dos_path(const std::string &dest, const char *dir, const char *file)
{
	std::string stored = std::string(dir ? dir : "") + "/" + (file ? file : ""), path;

	for (const std::string &part : split_setting(stored, '/')) {
		std::string name = dos_name(part.substr(part.find(':') + 1));

		if (name.empty() || name == "." || name == "..")
			continue;
		path += "\\" + name;
	}
	return path.empty() ? "" : dest + path;
}

/* The directories of path made where missing, path itself too when whole is set. */
static void make_dirs(const std::string &path, bool whole)
{
	for (size_t at = path.find('\\', 3); at != std::string::npos;
	     at = path.find('\\', at + 1))
		dos_make_dir(path.substr(0, at).c_str());
	if (whole)
		dos_make_dir(path.c_str());
}

/* CRC-16 as LHA stores it: polynomial 0x8005, reflected, from 0; a byte at a time by table. */
static unsigned crc16(unsigned crc, const unsigned char *p, size_t n)
{
	static unsigned short table[256];

	if (!table[1])
		for (unsigned b = 0; b < 256; b++) {
			unsigned c = b;

			for (int bit = 0; bit < 8; bit++)
				c = c & 1 ? (c >> 1) ^ 0xa001 : c >> 1;
			table[b] = (unsigned short)c;
		}
	while (n--)
		crc = (crc >> 8) ^ table[(crc ^ *p++) & 0xff];
	return crc;
}

/* One file unpacked to path: 0, or -1 with a message. */
static int unpack_file(LHAReader *reader, const LHAFileHeader *h, const std::string &path)
{
	std::vector<unsigned char> buf(32768);
	unsigned crc = 0, done;
	size_t got;
	int handle, err;

	make_dirs(path, false);
	if ((err = dos_create(path.c_str(), &handle)))
		return fail(path + ": cannot be created (DOS error " + std::to_string(err) + ")", -1);
	while ((got = lha_reader_read(reader, buf.data(), buf.size())) > 0) {
		crc = crc16(crc, buf.data(), got);
		if ((err = host_file_write(handle, buf.data(), (unsigned)got, &done)) ||
		    done != got) {
			dos_close(handle);
			return fail(path + (err ? ": a write failed" : ": the disk is full"), -1);
		}
	}
	if ((err = dos_close(handle)))
		return fail(path + ": the close failed", -1);
	if (crc != h->crc)
		return fail(path + ": CRC error", -1);
	printf("%s - Melted\n", path.c_str());
	return 0;
}

int main(int argc, char **argv)
{
	static Archive archive;
	std::string why, dest;
	int status = EXIT_OK;
	LHAFileHeader *h;

	if (argc != 4 || (std::string(argv[1]) != "X" && std::string(argv[1]) != "x"))
		return fail("usage: LHA X archive destination", EXIT_BAD_ARCHIVE);
	if (machine_boot(&why))
		return fail(why, EXIT_CANNOT_START);
	dest = argv[3];
	if (dest.size() < 3 || dest[1] != ':' || dest[2] != '\\')
		return fail("no destination " + dest, EXIT_BAD_ARCHIVE);
	if (dos_open(argv[2], &archive.handle))
		return fail(std::string("no archive ") + argv[2], EXIT_BAD_ARCHIVE);
	make_dirs(dest, true);

	LHAInputStream *in = lha_input_stream_new(&archive_stream, &archive);
	LHAReader *reader = in ? lha_reader_new(in) : 0;
	if (!reader)
		return fail("no memory", EXIT_BAD_ARCHIVE);
	while ((h = lha_reader_next_file(reader))) {
		std::string path = dos_path(dest, h->path, h->filename);

		if (lha_reader_current_is_fake(reader))
			continue;
		/* DOS has no links: a stored one is passed over, wherever it points. */
		if (h->symlink_target) {
			fprintf(stderr, "LHA: %s: a link, not unpacked\n",
				h->filename ? h->filename : "");
			continue;
		}
		if (path.empty()) {
			status = EXIT_ENTRY_FAILED;
			continue;
		}
		if (std::string(h->compress_method) == LHA_COMPRESS_TYPE_DIR)
			make_dirs(path, true);
		else if (unpack_file(reader, h, path))
			status = EXIT_ENTRY_FAILED;
	}
	lha_reader_free(reader);
	lha_input_stream_free(in);
	dos_close(archive.handle);
	return status;
}
