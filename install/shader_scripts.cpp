/* The shader preview render scripts SHADERC.SCR and SHADERS.SCR. */
#include "stages.h"
#include "text_file.h"
#include "../platform/platform.h"

/* Line 7 names the scene file by drive and path: stored as its format. */
enum { SCENE_LINE = 6 };

static const char *const shaderc_lines[] = {
	"Morvalon-3D",
	"Render-Script",
	"e 0.0 0.0 0.0",
	"  0.0 0.0 0.0",
	"  1.597 1.916 1.597",
	"  0 0 0.0",
	"o %c:%s\\RENDER\\SHADERC.SCE",
	"0",
	"  321.0 194264.0 -4182.0",
	"  -9.0 -56.0 51.0",
	"  1.000 1.000 1.000",
	"  0 0 0.0 0 1.000",
	"l 0",
	"  235 235 235",
	"  37052.0 6862.0 29989.0",
	"  0.0 0.0 0.0",
	"  0 0 0.0",
	"s 128 60 60",
	"  0 128 255",
	"  0.0 0.10 0.08",
	"  0 0 0",
	"  0 0 0",
	"  0",
	"l 0",
	"  185 185 185",
	"  -141881.0 258093.0 128666.0",
	"  0.0 0.0 0.0",
	"  0 0 0.0",
	"f",
	"q",
};

static const char *const shaders_lines[] = {
	"Morvalon-3D",
	"Render-Script",
	"e 0.0 0.0 0.0",
	"  0.0 0.0 0.0",
	"  1.000 1.200 1.000",
	"  0 0 0.0",
	"o %c:%s\\RENDER\\SHADERS.SCE",
	"0",
	"  -978.0 81757.0 0.0",
	"  0.0 0.0 0.0",
	"  1.000 1.000 1.000",
	"  0 0 0.0 0 1.000",
	"l 0",
	"  255 255 255",
	"  37052.0 6862.0 29989.0",
	"  0.0 0.0 0.0",
	"  0 0 0.0",
	"s 128 60 60",
	"  0 128 255",
	"  0.0 0.10 0.08",
	"  0 0 0",
	"  0 0 0",
	"  0",
	"f",
	"q",
};

struct ShaderScript {
	char suffix; /* into the file name as it stands */
	const char *const *lines;
	unsigned count;
};

static const ShaderScript scripts[] = {
	{'c', shaderc_lines, ARRAY_SIZE(shaderc_lines)},
	{'s', shaders_lines, ARRAY_SIZE(shaders_lines)},
};

struct ScriptPass {
	const ShaderScript *script;
	char drive;
	const char *target_path;
};

static int write_script_lines(Stream *s, const void *data)
{
	const ScriptPass *pass = (const ScriptPass *)data;
	const ShaderScript *script = pass->script;

	for (unsigned i = 0; i < script->count; i++) {
		if (i == SCENE_LINE) {
			stream_printf(s, script->lines[i], pass->drive, pass->target_path);
			write_line(s, "");
		} else {
			write_line(s, script->lines[i]);
		}
	}
	return 0;
}

void write_shader_scripts(const char *target_drive, const char *target_path)
{
	char path[PATH_SIZE];

	for (unsigned i = 0; i < ARRAY_SIZE(scripts); i++) {
		ScriptPass pass = {&scripts[i], target_drive[0], target_path};

		format(path, sizeof(path), "%c:%s\\RENDER\\SHADER%c.SCR", target_drive[0],
		       target_path, scripts[i].suffix);
		write_text_file(path, write_script_lines, &pass,
				"SHADERS preview could not be installed.");
	}
}
