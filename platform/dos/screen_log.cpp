/* Where the screen log goes on DOS: appended to the file that DOS_SCREEN_LOG names. */
#include "dos.h"

static char log_path[80];
static u8 looked_up;
static int log_handle;

int screen_log_open(void)
{
	if (!looked_up) {
		looked_up = 1;
		if (!dos_getenv("DOS_SCREEN_LOG", log_path, sizeof(log_path)))
			log_path[0] = 0;
	}
	if (!log_path[0])
		return 1;
	return dos_append(log_path, &log_handle);
}

void screen_log_append(const char *bytes, unsigned n)
{
	unsigned done;

	dos_write(log_handle, bytes, n, &done);
}

void screen_log_close(void)
{
	dos_close(log_handle);
}
