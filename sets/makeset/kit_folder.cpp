/* Where makeset finds the kit's DOS programs when no --kit names them: beside itself. */
#include "kit_folder.h"
#include "makeset.h"

fs::path default_kit_folder()
{
	/* The kit is found from where makeset lies, not from the working directory. */
	fs::path bin = program_dir();
	/*
	 * Installed, makeset lies in PREFIX/bin and the DOS programs in the kit's data folder
	 * (KIT_DOS_FROM_BIN, from bin/); in the build tree they lie in the dos preset's folder.
	 */
	const fs::path places[] = {(bin / KIT_DOS_FROM_BIN).lexically_normal(), KIT_BUILD_DOS_DIR};

	for (const fs::path &p : places)
		if (fs::exists(p / "LHA.EXE"))
			return p;
	return places[0];
}
