// Fuzzes the disk stage over a manifest: it ends, closes what it opened, and keeps the installation's texts.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "machine_fuzz.h"
#include "../../install/console.h"
#include "../../install/stages.h"
#include "../../platform/platform.h"

/*
 * The first four bytes answer the questions, a bit each (y or n); the rest is
 * DDISK001.ID on A:. Without LHA.EXE the archiver's runs fail at once, so the
 * stage's own reading is what is driven.
 */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static std::string a;
	const std::string &c = fuzz_machine("manifest_fuzz");
	InstallContext ctx;
	std::string keys;

	if (a.empty()) {
		a = c + "/A";
		std::filesystem::create_directories(a);
		setenv("DOS_DRIVE_A", a.c_str(), 1);
		std::string why;
		if (machine_boot(&why))
			abort();
		machine.exit_hook = throw_end;
	}
	if (size < 4)
		return 0;
	for (int i = 0; i < 32; i++)
		keys += (data[i / 8] >> (i % 8)) & 1 ? 'y' : 'n';
	std::ofstream(a + "/DDISK001.ID", std::ios::binary)
		.write((const char *)data + 4, (std::streamsize)size - 4);
	std::filesystem::remove_all(c + "/MRV");
	std::filesystem::create_directories(c + "/MRV");

	memset(&ctx, 0x5a, sizeof(ctx));
	str_copy(ctx.target_drive, "C:", sizeof(ctx.target_drive));
	str_copy(ctx.source_drive, "A:", sizeof(ctx.source_drive));
	str_copy(ctx.target_path, "\\MRV", sizeof(ctx.target_path));
	ctx.disk_number = 1;
	InstallContext before = ctx;

	machine_feed_keys(keys);
	select_drive(1);
	set_background(0);
	set_foreground(14);
	try {
		process_distribution_disks(&ctx);
		// Back with the source drive current and the installation's texts whole.
		if (current_drive() != 1 || ctx.disk_number < 1)
			abort();
	} catch (const ProgramEnded &e) {
		// Esc never comes; the keys running out (3) or a missing path (0) end it.
		if (e.code != 3 && e.code != 0)
			abort();
		// The end of a program closes its files.
		stream_close_all();
	}
	if (memcmp(ctx.target_drive, before.target_drive, sizeof(ctx.target_drive)) ||
	    memcmp(ctx.target_path, before.target_path, sizeof(ctx.target_path)) ||
	    memcmp(ctx.source_drive, before.source_drive, sizeof(ctx.source_drive)))
		abort();
	// Every stream is closed again on each way out: all of them can be opened.
	Stream *s[3];
	for (Stream *&x : s)
		if (!(x = stream_open("A:\\DDISK001.ID", "r")))
			abort();
	stream_close_all();
	return 0;
}
