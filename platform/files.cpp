/* Binary files by handle and the command tail: the archiver's services over the backend. */
#include "backend.h"
#include "platform.h"


int file_open(const char *path, int *handle)
{
	return service_result(dos_open(path, handle));
}

int file_create(const char *path, int *handle)
{
	int err = dos_create(path, handle);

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

int file_read_far(int handle, FarBlock block, u16 offset, unsigned n,
		  unsigned *done)
{
	return service_result(dos_read_far(handle, block, offset, n, done));
}

int file_write_far(int handle, FarBlock block, u16 offset, unsigned n,
		   unsigned *done)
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

void command_tail(char *tail)
{
	dos_command_tail(tail);
}
