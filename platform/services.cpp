/* The platform services over the backend: keys, drives, programs, the end. */
#include "platform.h"

int dos_error;

/*
 * Weak: the streams are linked only into a program that opens one, and a
 * program without them has nothing to flush at its end.
 */
void stream_close_all(void) __attribute__((weak));

int read_key(void)
{
	/* Standard output is written at once, so nothing is pending here. */
	return dos_read_key();
}

int key_waiting(void)
{
	return dos_key_waiting();
}

int current_drive(void)
{
	return dos_current_drive() + 1;
}

void select_drive(int drive)
{
	dos_select_drive(drive - 1);
}

int change_dir(const char *path)
{
	return dos_change_dir(path) ? -1 : 0;
}

int make_dir(const char *path)
{
	dos_error = dos_make_dir(path);
	return dos_error ? -1 : 0;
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

int run_and_wait(const char *path, const char *name, const char *const *args)
{
	static const char *const extensions[] = {".COM", ".EXE"};
	char tail[127];
	char file[96];
	unsigned len = 0, i;
	u16 status;

	(void)name;
	tail[0] = 0;
	for (i = 0; args[i]; i++) {
		unsigned n = str_len(args[i]);

		if (len + (i ? 1 : 0) + n > 126)
			return -1;
		if (i)
			tail[len++] = ' ';
		str_copy(tail + len, args[i], sizeof(tail) - len);
		len += n;
	}
	if (has_extension(path))
		return dos_exec(path, tail, &status) ? -1 : status;
	for (i = 0; i < ARRAY_SIZE(extensions); i++) {
		int err;

		if (str_len(path) + 4 >= sizeof(file))
			return -1;
		format(file, sizeof(file), "%s%s", path, extensions[i]);
		err = dos_exec(file, tail, &status);
		if (!err)
			return status;
		if (err != DOS_ERROR_FILE_NOT_FOUND)
			return -1;
	}
	return -1;
}

void terminate(int code)
{
	if (stream_close_all)
		stream_close_all();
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
