/* The configuration file config2.mrv in the installation directory. */
#include "stages.h"
#include "text_file.h"
#include "../platform/platform.h"

/* The first lines are suffixes to the installation path; the rest stand as they are. */
enum { CONFIG_PATH_LINES = 14 };

static const char *const config_lines[] = {
	"\\objects",
	"\\gif",
	"\\flics",
	"\\animator",
	"\\animator",
	"\\render",
	"\\fonts",
	"\\dxf",
	"\\modeler",
	" ",
	"\\fonts",
	"\\modeler",
	"\\effects",
	" ",
	"104 120 104 100 100 124",
	"236 228 0 252 252 0",
	"84 84 84 120 120 128",
	"188 80 80 172 0 0",
	"216 216 216 216 216 216",
	"104 104 104 136 132 184",
	"64 64 64 64 64 64",
	"252 252 252 228 228 228",
	"84 116 84 76 76 140",
	"168 168 168 168 168 168",
	"0 60 124 0 60 124",
	"0 0 252 120 120 168",
	"28 212 44 24 28 204",
	"0 252 252 156 192 152",
	"0 0 0 0 0 0",
	"252 252 252 216 216 216",
	"1",
	"7",
	"1",
	"3",
	"1",
	"3",
	"14",
	"1",
	"13",
};

static int write_config_lines(Stream *s, const void *data)
{
	const char *target_path = (const char *)data;

	for (unsigned i = 0; i < ARRAY_SIZE(config_lines); i++) {
		if (i < CONFIG_PATH_LINES)
			stream_printf(s, "%s%s\n", target_path, config_lines[i]);
		else
			write_line(s, config_lines[i]);
	}
	return 0;
}

void write_config_file(const char *target_drive, const char *target_path)
{
	char path[PATH_SIZE];

	format(path, sizeof(path), "%c:%s\\config2.mrv", target_drive[0], target_path);
	write_text_file(path, write_config_lines, target_path,
			"Configuration file could not be installed.");
}
