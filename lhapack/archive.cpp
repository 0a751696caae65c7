/* LHAPACK's archive writer: each entry's header, its data packed or stored, the header rewritten. */
#include "lhapack.h"
#include "../lzh/lzh.h"

struct Source {
	PackReader reader; /* first, as in Archive */
	int handle;
	int error; /* the DOS error of a failed read, else 0 */
};

int archive_flush(Archive *a)
{
	unsigned done;

	if (a->error || !a->fill)
		return a->error ? WRITE_FAILED : 0;
	if (file_write_far(a->handle, job.buffer, 0, a->fill, &done))
		a->error = dos_error;
	else if (done != a->fill)
		a->error = ERROR_DISK_FULL;
	a->pos += a->fill;
	a->fill = 0;
	return a->error ? WRITE_FAILED : 0;
}

int archive_write(PackWriter *writer, const u8 *data, u16 count)
{
	Archive *a = (Archive *)writer;

	if (a->pos + a->fill + count > a->limit)
		return STORE_IT;
	while (count--) {
		far_put(job.buffer, a->fill++, *data++);
		if (a->fill == BUFFER_SIZE && archive_flush(a))
			return WRITE_FAILED;
	}
	return a->error ? WRITE_FAILED : 0;
}

/* The archive's next bytes go at pos, so what waits in the buffer is written first. */
static int archive_seek(Archive *a, u32 pos)
{
	if (archive_flush(a))
		return WRITE_FAILED;
	if (file_seek(a->handle, pos)) {
		a->error = dos_error;
		return WRITE_FAILED;
	}
	a->pos = pos;
	return 0;
}

static u16 source_read(PackReader *reader, FarBlock block, u16 offset, u16 count)
{
	Source *s = (Source *)reader;
	unsigned done;

	if (s->error)
		return 0;
	if (file_read_far(s->handle, block, offset, count, &done)) {
		s->error = dos_error;
		return 0;
	}
	return (u16)done;
}

/* The file is stored as it is, from its start, and its length and CRC go into h. */
static void store(Source *s, Archive *a, EntryHeader *h)
{
	unsigned done;

	h->original = h->crc = 0;
	if (file_seek(s->handle, 0)) {
		s->error = dos_error;
		return;
	}
	while (!a->error && (done = source_read(&s->reader, job.buffer, 0, BUFFER_SIZE)) != 0) {
		h->crc = crc16_far(h->crc, job.buffer, 0, (u16)done);
		h->original += done;
		a->fill = (u16)done;
		archive_flush(a);
	}
	h->packed = h->original;
}

/* The header of h goes where the archive's next bytes go; *at keeps that place for its rewrite. */
static int put_header(const EntryHeader *h, u32 *at, unsigned *length)
{
	u8 bytes[HEADER_MAX];

	*at = job.archive.pos + job.archive.fill;
	*length = header_write(h, bytes);
	archive_write(&job.archive.writer, bytes, (u16)*length);
	return archive_flush(&job.archive);
}

static void init_header(EntryHeader *h, const char *stored, u16 time, u16 date, u8 attribute)
{
	h->directory = 0;
	h->attribute = attribute & KEPT_ATTRIBUTES;
	h->level = job.level;
	h->time = time;
	h->date = date;
	h->crc = 0;
	h->packed = h->original = 0;
	str_copy(h->method, "-lh0-", sizeof(h->method));
	str_copy(h->path, stored, sizeof(h->path));
}

int pack_directory_entry(const char *stored, u16 time, u16 date, u8 attribute)
{
	EntryHeader h;
	u32 at;
	unsigned n;

	init_header(&h, stored, time, date, attribute | ATTR_DIRECTORY);
	h.directory = 1;
	str_copy(h.method, "-lhd-", sizeof(h.method));
	if (put_header(&h, &at, &n))
		return failed(EXIT_NOT_WRITTEN, "cannot write ", job.name, job.archive.error);
	say_entry(&h);
	job.dirs++;
	return 0;
}

/* A file is packed by the method while that makes it smaller, and stored otherwise. */
int pack_file(const char *stored, u32 size, u8 attribute)
{
	EntryHeader h;
	PackResult result;
	Source src;
	u16 time, date;
	u32 at, end;
	unsigned n;
	int r = PACK_GREW;

	/* Stored, the file must still end where a 32-bit position can say. */
	if (size > NO_LIMIT - HEADER_MAX - (job.archive.pos + job.archive.fill)) {
		left_out(job.path, "too large for an archive");
		return 0;
	}
	if (file_open(job.path, &src.handle))
		return failed(EXIT_BAD_INPUT, "cannot open ", job.path, dos_error);
	src.reader.read = source_read;
	src.error = 0;
	if (file_get_time(src.handle, &time, &date))
		time = date = 0;
	init_header(&h, stored, time, date, attribute);
	if (job.method && size)
		h.method[3] = (char)('0' + job.method);
	if (put_header(&h, &at, &n)) {
		file_close(src.handle);
		return failed(EXIT_NOT_WRITTEN, "cannot write ", job.name, job.archive.error);
	}
	/* Packed data never takes more room than the file stored would. */
	job.archive.limit = at + n + size;
	if (job.method && size)
		r = pack_data(&job.work, job.method, &src.reader, &job.archive.writer, size,
			      &result);
	job.archive.limit = NO_LIMIT;
	if (r == PACK_OK) {
		h.packed = result.packed;
		h.original = result.original;
		h.crc = result.crc;
	} else if ((r == PACK_GREW || r == STORE_IT) && !src.error) {
		/* What the method wrote is dropped: the stored bytes take at least as much room. */
		job.archive.fill = 0;
		str_copy(h.method, "-lh0-", sizeof(h.method));
		if (!archive_seek(&job.archive, at + n))
			store(&src, &job.archive, &h);
	}
	file_close(src.handle);
	if (src.error)
		return failed(EXIT_BAD_INPUT, "cannot read ", job.path, src.error);
	/* The header is written again in its place, now that the data is known. */
	end = job.archive.pos + job.archive.fill;
	if (archive_seek(&job.archive, at) || put_header(&h, &at, &n) ||
	    archive_seek(&job.archive, end))
		return failed(EXIT_NOT_WRITTEN, "cannot write ", job.name, job.archive.error);
	say_entry(&h);
	job.files++;
	job.original += h.original;
	job.packed += h.packed;
	return 0;
}
