// In-process runs over the emulated PC: drives from a scratch folder, keys fed, the program's end caught.
#include "in_process.h"

#include <cstdlib>
#include <filesystem>

#include "harness.h"

#include "../install/console.h"
#include "../platform/platform.h"

static void throw_end(int code)
{
	throw ProgramEnded{code};
}

void MachineTest::SetUp()
{
	root = scratch_for_current_test();
	for (char d = 'A'; d <= 'Z'; d++)
		unsetenv((std::string("DOS_DRIVE_") + d).c_str());
	unsetenv("DOS_START_DRIVE");
	unsetenv("DOS_SCREEN_LOG");
	unsetenv("DOS_FPU");
	unsetenv("DOS_FAULTS");
	/* A test that ended inside a stage operation may have left a stream open. */
	stream_close_all();
	text_attribute = 0;
	text_cursor.row = 0;
	text_cursor.col = 0;
	map("C");
}

void MachineTest::TearDown()
{
	machine.exit_hook = 0;
}

void MachineTest::map(const std::string &letters)
{
	std::string why;

	for (char d : letters) {
		std::filesystem::create_directories(drive(d));
		setenv((std::string("DOS_DRIVE_") + d).c_str(), drive(d).c_str(), 1);
	}
	ASSERT_EQ(machine_boot(&why), 0) << why;
	machine.exit_hook = throw_end;
	machine_feed_keys("");
}

std::string MachineTest::row(int r) const
{
	std::string s;

	for (int c = 0; c < 80; c++) {
		int code = ch(r, c);

		s += code ? (char)code : ' ';
	}
	return s;
}
