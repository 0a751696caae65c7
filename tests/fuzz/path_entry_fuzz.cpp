// Fuzzes the path-entry editor with key sequences: a path it returns is always one the installer can use.
#include <cstdint>
#include <cstring>

#include "machine_fuzz.h"
#include "../../install/console.h"
#include "../../install/stages.h"
#include "../../platform/platform.h"

static bool allowed(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
	       c == '\\';
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	InstallContext ctx;

	fuzz_machine("path_entry_fuzz");
	machine_feed_keys(std::string((const char *)data, size));
	set_background(9);
	set_foreground(14);
	memset(&ctx, 0x5a, sizeof(ctx));
	str_copy(ctx.target_path, "\\MRV", sizeof(ctx.target_path));
	try {
		enter_target_path(&ctx);
	} catch (const ProgramEnded &e) {
		// Esc (0) or the keys running out (3): nothing else ends it.
		if (e.code != 0 && e.code != 3)
			abort();
		return 0;
	}
	size_t n = strnlen(ctx.target_path, sizeof(ctx.target_path));
	if (n == 0 || n > 39 || ctx.target_path[0] != '\\')
		abort();
	for (size_t i = 0; i < n; i++)
		if (!allowed(ctx.target_path[i]))
			abort();
	if ((text_attribute & 0x0f) != 14)
		abort();
	return 0;
}
