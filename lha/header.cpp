/* Entry headers of levels 0 to 3, read as a stream with their checksum and CRC. */
#include "input.h"

/* A header's reading gathers these besides the record itself. */
struct Parse {
	LhaInput *in;
	u16 crc; /* over every byte of the header, its CRC field as zeros */
	u8 sum;	 /* the level 0 and 1 checksum, while summing is set */
	u8 summing;
	u8 crc_field; /* the bytes being read are the CRC's own */
	u8 cut;	      /* the file ended inside the header */
	u8 have_crc;
	u8 have_mode;
	u16 stored_crc;
	u16 mode;
	u32 count; /* bytes of the header read */
	char name[LHA_PATH_SIZE];
	char dir[LHA_PATH_SIZE];
	const char *link; /* a symbolic link's target in name, after its '|' */
};

static Parse p;

static u8 next(void)
{
	int c = input_byte(p.in);
	u8 b, counted;

	if (c < 0) {
		p.cut = 1;
		return 0;
	}
	b = (u8)c;
	counted = p.crc_field ? 0 : b;
	p.crc = crc16(p.crc, &counted, 1);
	if (p.summing)
		p.sum = (u8)(p.sum + b);
	p.count++;
	return b;
}

/* Reads a little-endian field, as every field of the format is. */
static u32 next_le(u8 bytes)
{
	u32 v = 0;
	u8 i;

	for (i = 0; i < bytes; i++)
		v |= (u32)next() << (8 * i);
	return v;
}

static void pass_over(u32 n)
{
	while (n && !p.cut) {
		next();
		n--;
	}
}

/* Reads a name field into buf; what does not fit is read, dropped and marked as cut. */
static void read_text(char *buf, u32 len, LhaHeader *h)
{
	u16 n = 0;

	while (len && !p.cut) {
		u8 c = next();

		if (n < LHA_PATH_SIZE - 1)
			buf[n++] = (char)c;
		else
			h->flags |= LHA_NAME_CUT;
		len--;
	}
	buf[n] = 0;
}

static void read_extension(u8 type, u32 len, LhaHeader *h)
{
	if (type == EXT_COMMON && len >= 2) {
		p.crc_field = 1;
		p.stored_crc = (u16)next_le(2);
		p.crc_field = 0;
		p.have_crc = 1;
		len -= 2;
	} else if (type == EXT_NAME) {
		read_text(p.name, len, h);
		len = 0;
	} else if (type == EXT_DIRECTORY) {
		read_text(p.dir, len, h);
		len = 0;
	} else if (type == EXT_ATTRIBUTE && len >= 2) {
		h->attribute = (u8)next_le(2);
		len -= 2;
	} else if (type == EXT_UNIX_MODE && len >= 2) {
		p.mode = (u16)next_le(2);
		p.have_mode = 1;
		len -= 2;
	}
	pass_over(len);
}

/*
 * Reads the chain of extended headers. Each ends in the next one's size (2
 * bytes, at level 3 4), and a size of 0 ends the chain. limit, when not 0,
 * is the header's whole size, which no extension may pass. The bytes the
 * chain took are added to *total. It gives 0, or LHA_BAD_HEADER.
 */
static int read_extensions(u32 size, u8 size_bytes, u32 limit, u32 *total, LhaHeader *h)
{
	while (size && !p.cut) {
		/* Even an empty extension has its type and the next size. */
		if (size < 1u + size_bytes)
			return LHA_BAD_HEADER;
		if (limit && size > limit - p.count)
			return LHA_BAD_HEADER;
		*total += size;
		read_extension(next(), size - 1 - size_bytes, h);
		size = next_le(size_bytes);
	}
	return 0;
}

/*
 * Appends src, its separators written as DOS writes them: '\' for '/' and
 * for separator, which is 0xFF in the directory field and '\' in names
 * (where 0xFF is a character of the name).
 */
static char *append_path(char *dst, char *end, const char *src, char separator, u8 *flags)
{
	for (; *src; src++) {
		char c = *src;

		if (c == '/' || c == separator)
			c = '\\';
		if (dst == end) {
			*flags |= LHA_NAME_CUT;
			break;
		}
		*dst++ = c;
	}
	return dst;
}

/* Makes the record's path from the directory and name fields, and its kind of entry. */
static void finish_names(LhaHeader *h)
{
	char *name = p.name, *link = 0, *d = h->path, *end = h->path + LHA_PATH_SIZE - 1;
	int lhd = h->method[1] == 'l' && h->method[2] == 'h' && h->method[3] == 'd';

	/* Unix LHA keeps a symbolic link's target after a '|' in the name of a -lhd- entry. */
	if (lhd)
		for (; *name; name++)
			if (*name == '|') {
				*name = 0;
				link = name + 1;
				break;
			}
	name = p.name;
	d = append_path(d, end, p.dir, (char)LZH_DIRECTORY_SEPARATOR, &h->flags);
	if (d != h->path && d[-1] != '\\' && *name && d != end)
		*d++ = '\\';
	d = append_path(d, end, name, '\\', &h->flags);
	*d = 0;
	p.link = link;
	/* Unix LHA stores links as -lhd- entries; other entries are files whatever their mode. */
	if (lhd && (link || (p.have_mode && (p.mode & UNIX_TYPE_MASK) == UNIX_SYMLINK)))
		h->flags |= LHA_SYMLINK;
	else if (lhd) {
		h->flags |= LHA_DIRECTORY;
		/* A directory is named without its closing separator. */
		d = h->path;
		while (*d)
			d++;
		if (d != h->path && d[-1] == '\\')
			d[-1] = 0;
	}
}

/* Reads levels 0 and 1, whose base header of size bytes sums from the third on to checksum. */
static int read_level01(LhaHeader *h, u16 size, u8 checksum, u32 *ext_total)
{
	u16 at = LZH_BASE_SIZE + 1;
	u32 first = 0;
	u8 len, tail = h->level ? 5 : 0;
	int err = 0;

	len = next();
	/* The name comes first, then level 1's CRC, OS and next size; level 0 may lack its CRC. */
	if (at + len + tail > size)
		return LHA_NOT_HEADER;
	read_text(p.name, len, h);
	at = (u16)(at + len);
	if (size - at >= 2) {
		h->crc = (u16)next_le(2);
		at += 2;
	}
	if (size - at >= (tail ? 3 : 1)) {
		h->os_id = next();
		at++;
	}
	if (!tail && h->os_id == LZH_OS_UNIX && size - at >= 7) {
		/* Unix LHA extends level 0 with its version, the time and then the mode. */
		pass_over(5);
		p.mode = (u16)next_le(2);
		p.have_mode = 1;
		at += 7;
	}
	pass_over(size - at - (tail ? 2 : 0));
	/* The first extension's size closes the base header and counts in its sum. */
	if (tail)
		first = next_le(2);
	p.summing = 0;
	if (p.sum != checksum)
		err = LHA_BAD_HEADER;
	if (tail) {
		int e = read_extensions(first, 2, 0, ext_total, h);

		if (!err)
			err = e;
	}
	return err;
}

static void clear(void *mem, u16 n)
{
	u8 *m = (u8 *)mem;

	while (n--)
		*m++ = 0;
}

/*
 * Reads the fields in the order they come. The first two bytes are the
 * header's size and checksum at levels 0 and 1, its size at level 2 and
 * the width of the size fields at level 3.
 */
int lha_read_header(LhaInput *in, LhaHeader *h)
{
	u32 ext_total = 0, size, stamp;
	u8 first, second, i;
	int c, err = 0;

	if (input_skip_data(in))
		return LHA_CORRUPT;
	c = input_byte(in);
	if (c <= 0)
		return LHA_END;
	clear(&p, sizeof(p));
	clear(h, sizeof(*h));
	p.in = in;
	first = (u8)c;
	p.count = 1;
	p.crc = crc16(0, &first, 1);
	second = next();
	p.summing = 1;
	for (i = 0; i < 5; i++)
		h->method[i] = (char)next();
	h->packed = next_le(4);
	h->original = next_le(4);
	stamp = next_le(4);
	h->attribute = next();
	h->level = next();
	/* Bytes missing at the end of the file read as 0, which no method field has. */
	if (h->method[0] != '-' || h->method[4] != '-' || h->level > 3)
		return LHA_NOT_HEADER;
	if (p.cut)
		return LHA_CORRUPT;
	size = (u32)(second << 8 | first);
	if (h->level < 2) {
		h->dos_time = (u16)stamp;
		h->dos_date = (u16)(stamp >> 16);
		err = read_level01(h, (u16)(first + 2), second, &ext_total);
		if (err == LHA_NOT_HEADER)
			return err;
	} else {
		lzh_dos_time(stamp, &h->dos_date, &h->dos_time);
		p.summing = 0;
		h->crc = (u16)next_le(2);
		h->os_id = next();
		if (h->level == 2) {
			if (size < LZH_LEVEL2_SIZE)
				return LHA_NOT_HEADER;
			err = read_extensions(next_le(2), 2, size, &ext_total, h);
		} else {
			if (size != LZH_LEVEL3_WORD)
				return LHA_NOT_HEADER;
			size = next_le(4);
			if (size < LZH_LEVEL3_SIZE)
				return LHA_NOT_HEADER;
			err = read_extensions(next_le(4), 4, size, &ext_total, h);
		}
		/* What lies between the last extension and the header's size is padding. */
		if (!err)
			pass_over(size - p.count);
	}
	if (p.cut)
		return LHA_CORRUPT;
	if (!err && p.have_crc && p.crc != p.stored_crc)
		err = LHA_BAD_HEADER;
	if (h->level == 1) {
		/* Level 1 counts its extended headers as packed data. */
		if (ext_total > h->packed)
			err = LHA_BAD_HEADER;
		else
			h->packed -= ext_total;
	}
	if (err)
		return err;
	finish_names(h);
	in->data_left = h->packed;
	return LHA_OK;
}

void lha_link_target(char *out, u16 size)
{
	u8 cut = 0;

	*append_path(out, out + size - 1, p.link ? p.link : "", '\\', &cut) = 0;
}
