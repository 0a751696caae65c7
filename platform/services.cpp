/* The platform services over the backend: drives, programs, the screen, the end. */
#include "backend.h"
#include "platform.h"
#include "x87.h"

int dos_error;

/*
 * Weak: the streams are linked only into a program that opens one, and a
 * program without them has nothing to flush at its end; the screen log only
 * into one that reads keys, and a program without a screen keeps none.
 */
void stream_close_all(void) __attribute__((weak));
void screen_log_exit(int code) __attribute__((weak));

/* The services' common ending: 0, or -1 with the error in dos_error. */
int service_result(int err)
{
	if (!err)
		return 0;
	dos_error = err;
	return -1;
}

int current_drive(void)
{
	return dos_current_drive();
}

void select_drive(int drive)
{
	dos_select_drive(drive);
}

int change_dir(const char *path)
{
	return service_result(dos_change_dir(path));
}

int make_dir(const char *path)
{
	return service_result(dos_make_dir(path));
}

static int has_extension(const char *path)
{
	const char *dot = 0;

	for (; *path; path++) {
		if (*path == '\\' || *path == '/' || *path == ':')
			dot = 0;
		else if (*path == '.')
			dot = path;
	}
	return dot != 0;
}

int run_and_wait(const char *path, const char *const *args)
{
	static const char *const extensions[] = {".COM", ".EXE"};
	char tail[COMMAND_TAIL_SIZE];
	char file[PATH_SIZE];
	unsigned len = 0, i;
	u16 status;
	int err = ERROR_FILE_NOT_FOUND;

	tail[0] = 0;
	for (i = 0; args[i]; i++) {
		unsigned n = str_len(args[i]);

		if (len + (i ? 1 : 0) + n > COMMAND_TAIL_LENGTH)
			return service_result(ERROR_BAD_FORMAT);
		if (i)
			tail[len++] = ' ';
		str_copy(tail + len, args[i], sizeof(tail) - len);
		len += n;
	}
	if (has_extension(path)) {
		err = dos_exec(path, tail, &status);
		return err ? service_result(err) : status;
	}
	for (i = 0; i < ARRAY_SIZE(extensions) && err == ERROR_FILE_NOT_FOUND; i++) {
		if (str_len(path) + 4 >= sizeof(file))
			return service_result(ERROR_BAD_FORMAT);
		format(file, sizeof(file), "%s%s", path, extensions[i]);
		err = dos_exec(file, tail, &status);
		if (!err)
			return status;
	}
	return service_result(err);
}

void terminate(int code)
{
	if (stream_close_all)
		stream_close_all();
	if (screen_log_exit)
		screen_log_exit(code);
	dos_exit(code);
}

void write_stdout(const char *text)
{
	char out[64];
	unsigned n = 0, done;

	for (; *text; text++) {
		if (n + 2 > sizeof(out)) {
			dos_write(DOS_STDOUT, out, n, &done);
			n = 0;
		}
		if (*text == '\n')
			out[n++] = '\r';
		out[n++] = *text;
	}
	if (n)
		dos_write(DOS_STDOUT, out, n, &done);
}

void video_set_cursor(u8 row, u8 col)
{
	bios_set_cursor(row, col);
}

void video_write_char(u8 ch, u8 attr)
{
	bios_write_char_attr(ch, attr);
}

void video_clear(u8 attr)
{
	bios_scroll_up(0, attr, 0, 0, 24, 79);
	bios_set_cursor(0, 0);
}

void pc_info(PcInfo *info)
{
	info->virtual_8086 = (u8)cpu_virtual_8086();
	info->conventional_kb = bios_memory_size();
	info->extended_kb = bios_extended_memory_size();
	info->xms_free_kb = xms_free_memory();
	info->mouse_buttons = mouse_reset();
	info->vesa_version = vesa_version();
}
