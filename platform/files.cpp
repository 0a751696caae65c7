/* Files by handle, directory searches and the command tail: the archivers' services. */
#include "backend.h"
#include "platform.h"

int file_open(const char *path, int *handle)
{
	return service_result(dos_open(path, handle));
}

int file_create(const char *path, int *handle)
{
	return file_create_as(path, 0, handle);
}

int file_create_as(const char *path, u8 attributes, int *handle)
{
	int err = dos_create_as(path, attributes, handle);

	/*
	 * A name a driver has taken (EMMXXXX0) opens its device, not a file:
	 * refused as the emulated PC refuses a device.
	 */
	if (!err && (dos_device_info(*handle) & DEVICE_INFO_CHARACTER)) {
		dos_close(*handle);
		err = ERROR_ACCESS_DENIED;
	}
	return service_result(err);
}

int file_read_far(int handle, FarBlock block, u16 offset, unsigned n, unsigned *done)
{
	return service_result(dos_read_far(handle, block, offset, n, done));
}

int file_write_far(int handle, FarBlock block, u16 offset, unsigned n, unsigned *done)
{
	return service_result(dos_write_far(handle, block, offset, n, done));
}

int file_seek(int handle, u32 offset)
{
	return service_result(dos_seek(handle, offset));
}

int file_set_time(int handle, u16 time, u16 date)
{
	return service_result(dos_set_file_time(handle, time, date));
}

int file_close(int handle)
{
	return service_result(dos_close(handle));
}

int file_delete(const char *path)
{
	return service_result(dos_delete(path));
}

int file_set_attributes(const char *path, u8 attributes)
{
	return service_result(dos_set_attributes(path, attributes));
}

void command_tail(char *tail)
{
	dos_command_tail(tail);
}

unsigned command_words(char *tail, char **words, unsigned max)
{
	unsigned n = 0, i = 0;

	command_tail(tail);
	while (tail[i] && n < max) {
		while (tail[i] == ' ' || tail[i] == '\t')
			i++;
		if (!tail[i])
			break;
		words[n++] = tail + i;
		while (tail[i] && tail[i] != ' ' && tail[i] != '\t')
			i++;
		if (tail[i])
			tail[i++] = 0;
	}
	return n;
}

const char *dos_error_text(int err)
{
	switch (err) {
	case ERROR_DISK_FULL:
		return "the disk is full";
	case ERROR_FILE_NOT_FOUND:
		return "no such file";
	case ERROR_PATH_NOT_FOUND:
		return "path not found";
	case ERROR_ACCESS_DENIED:
		return "access denied";
	case ERROR_WRITE_PROTECTED:
		return "the disk is write-protected";
	case ERROR_TOO_MANY_OPEN_FILES:
		return "too many open files";
	default:
		return "DOS error";
	}
}

int file_get_time(int handle, u16 *time, u16 *date)
{
	return service_result(dos_get_file_time(handle, time, date));
}

static_assert((int)DTA_END == (int)DTA_SIZE, "the search record is the DTA, backend.h lays it out");

static u16 dta_word(const u8 *dta, unsigned at)
{
	return (u16)(dta[at] | dta[at + 1] << 8);
}

/* The entry DOS put into the search's DTA. */
static int found(int err, DirSearch *search, DirEntry *entry)
{
	const u8 *dta = search->dta;
	unsigned i;

	if (err)
		return service_result(err);
	entry->attribute = dta[DTA_ATTRIBUTE];
	entry->time = dta_word(dta, DTA_TIME);
	entry->date = dta_word(dta, DTA_DATE);
	entry->size = dta_word(dta, DTA_SIZE_FIELD) | (u32)dta_word(dta, DTA_SIZE_FIELD + 2) << 16;
	for (i = 0; i + 1 < sizeof(entry->name) && dta[DTA_NAME + i]; i++)
		entry->name[i] = (char)dta[DTA_NAME + i];
	entry->name[i] = 0;
	return service_result(0);
}

int dir_first(const char *pattern, u8 attributes, DirSearch *search, DirEntry *entry)
{
	dos_set_dta(search->dta);
	return found(dos_find_first(pattern, attributes), search, entry);
}

int dir_next(DirSearch *search, DirEntry *entry)
{
	/* Another search may have moved the DTA since. */
	dos_set_dta(search->dta);
	return found(dos_find_next(), search, entry);
}

unsigned dir_names_hidden(void)
{
	return dos_names_hidden();
}
