// Every screen of the installation sequence, cell by cell with attributes, from the built program's screen log.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "harness.h"
#include "keys.h"

namespace {

const int BANNER_BLANK = 0x10, WHITE = 0x1f, RED = 0x1c, YELLOW = 0x1e, GREY = 0x07;

const std::string EQUALS(65, '=');
// The row that standard output scrolls in at the bottom: blank, light grey on black.
const std::string SCROLLED_IN(80, ' ');
const std::string NOTE = "***************** NOTE ******************";

// Past the test offer without the system test, to C: and to D:.
const Keys NO_TESTS = Keys().without_tests(), TO_D = Keys(NO_TESTS).to_drive('d');

Screen banner()
{
	Screen s(BANNER_BLANK);
	s.centered(3, EQUALS, WHITE)
		.centered(4, "========       Morvalon 3D Demonstration Version         ========",
			  WHITE)
		.centered(5, "========    Copyright (c) 1994 Morvalon Software Ltd.    ========",
			  WHITE)
		.centered(6, EQUALS, WHITE)
		.centered(9, "..........", RED)
		.centered(10, "Please note the settings of the environment variables.", WHITE)
		.centered(13, "This is a VERY reduced version of Morvalon 3D.", RED)
		.centered(14, "THE MODELER MODULE HAS BEEN COMPLETELY OMITTED !", RED)
		.centered(15, "It is intended to demonstrate the Animation capabilities.", RED)
		.centered(16, "Experiment with included examples, and render images of the", RED)
		.centered(17, "models, ALL of them (except the piston - a DXF import)", RED)
		.centered(18, "were built in Morvalon.", RED)
		.centered(19, "..........", RED)
		.centered(22, "PRESS ESCAPE TO ABORT - ANY OTHER KEY TO CONTINUE", YELLOW);
	return s;
}

Screen drive_prompt(const std::string &prompt)
{
	Screen s(YELLOW);
	s.centered(2, "Press ESCAPE to abort installation.", YELLOW).centered(5, prompt, YELLOW);
	return s;
}

Screen path_entry(const std::string &field)
{
	Screen s(YELLOW);
	s.centered(5, "Enter directory to install package TO ", YELLOW)
		.centered(7, "Always start the path with a \"\\\"", YELLOW)
		.centered(9, "The default is  \\MRV ", YELLOW)
		.at(12, 15, "Enter here ->", YELLOW)
		.at(12, 30, field, WHITE)
		.centered(20, "Type over the default path and press Enter when ready", YELLOW)
		.centered(21, "Press Esc to terminate installation", YELLOW);
	return s;
}

// Backspace takes the backslash away; the path is questioned, refused, and a key goes on.
const std::string REFUSED_PATH = BS + ENTER +
				 "y"
				 " ";

// A path of 39 characters, the longest the field takes.
const std::string LONG_PATH = "\\MORVALON\\DEMO3D\\VERSION1\\INSTALL\\FILES";

const std::string TARGET_PROMPT = "Enter drive to install demonstration on (eg. C) ... ";
const std::string SOURCE_PROMPT = "Enter drive to install demonstration FROM (eg. A) ... ";

Screen test_offer()
{
	Screen s(YELLOW);
	const char *rows[] = {
		"Morvalon 3D installation can test your system for",
		"compatibility. It will check that your 386 processor",
		"can cope with the protected mode program. It also",
		"checks available memory, whether a mouse driver is loaded",
		"and if the graphics card is capable of display in SVGA modes,",
		"if it is the FULL VERSION will display images and play animations",
		"in resolutions above 320 by 200, you may also execute the",
		"Animator and Modeler at a higher resolutions as well.",
	};
	for (int i = 0; i < 8; i++)
		s.centered(2 + i, rows[i], YELLOW);
	s.centered(11, NOTE, YELLOW)
		.centered(12, "If the tests indicates that your system configuration needs", YELLOW)
		.centered(13, "to be adjusted, you can exit the installation program now to make",
			  YELLOW)
		.centered(14,
			  "the changes. After installation you can run the program MORVTEST.EXE",
			  YELLOW)
		.centered(15, "to check compatibility should you adjust your system for any",
			  YELLOW)
		.centered(16, "reason. Eg. install extra RAM or a new version of DOS", YELLOW)
		.centered(17, NOTE, YELLOW)
		.centered(20, "Perform the tests ? [y/n]", YELLOW);
	return s;
}

Screen requirements()
{
	Screen s(YELLOW);
	s.centered(3, "*** Morvalon 3D will need ***", YELLOW)
		.centered(15, "A minimum of 4Mb ram, 8Mb recommended.", YELLOW)
		.centered(16, "A minimum of 5Mb free disk space.", YELLOW)
		.centered(24, "Press ESCAPE to abort installation.", YELLOW);
	return s;
}

Screen plan(const std::vector<std::string> &rows)
{
	Screen s(YELLOW);
	s.centered(4, "INSTALL will now create or update the following directory structure",
		   YELLOW);
	for (size_t i = 0; i < rows.size(); i++)
		s.centered(7 + (int)i, rows[i], YELLOW);
	s.centered(24, "Press ESCAPE to abort", YELLOW).centered(21, "Continue [y/n] ? ", YELLOW);
	return s;
}

std::vector<std::string> plan_rows(const std::string &root)
{
	return {
		root + "\\                 ",	    "  " + root + "\\MODELER\\      ",
		"  " + root + "\\ANIMATOR\\     ",  "  " + root + "\\RENDER\\       ",
		"  " + root + "\\EFFECTS\\      ",  "  " + root + "\\TOOLS\\        ",
		"  " + root + "\\DXF\\          ",  "  " + root + "\\GIF\\          ",
		"  " + root + "\\GIF\\TEXTURES\\ ", "  " + root + "\\FONTS\\        ",
		"  " + root + "\\OBJECTS\\      ",  "  " + root + "\\FLICS\\        ",
	};
}

Screen settings_note()
{
	Screen s(YELLOW);
	s.centered(2, "Morvalon 3D requires an  environment variable to be set", YELLOW)
		.centered(3, "to specify the directory for temporary files. It is MVT", YELLOW)
		.centered(4, "It also needs a path to \\MRV\\TOOLS", YELLOW)
		.centered(5, "The easiest way to do this is to add the lines...", YELLOW)
		.centered(7, "SET MVT=C:\\             ", YELLOW)
		.centered(8, "PATH %PATH%;\\MRV\\TOOLS;", YELLOW)
		.centered(9, "to your AUTOEXEC.BAT file.", YELLOW)
		.centered(12, "A file AUTOEXEC.MRV will be created by reading your", YELLOW)
		.centered(13, "AUTOEXEC.BAT file and making the necessary ammendments.", YELLOW)
		.centered(14, " ", YELLOW)
		.centered(15, "A file called MORVDEMO.BAT will also be created in the root,",
			  YELLOW)
		.centered(16, "directory on the boot disk. You can use this batch file to", YELLOW)
		.centered(17, "set the variable and start MORVALON without having", YELLOW)
		.centered(18, "to move to the MRV subdirectory", YELLOW)
		.centered(20, "Ready to continue ? [y] ", YELLOW);
	return s;
}

Screen done()
{
	Screen s(YELLOW);
	s.centered(12, "Done", YELLOW).centered(20, "Ready to continue ? [y]", YELLOW);
	return s;
}

Screen drive_note()
{
	Screen s(YELLOW);
	const char *rows[] = {
		"You have installed Morvalon to a drive other than drive C:",
		"The examples were build using drive C: When you load",
		"the examples you may be told that a model cannot",
		"be found and prompted to give a replacement. Use the",
		"file selector to switch to the drive on which you have",
		"installed Morvalon and choose a model with the same name",
		"from a subdirectory with the same path. Check the users",
		"guide on setting the MVV and MVP environment variables",
		"to locate models and image maps when the built in names",
		"do not conform to your directory structure.",
	};
	s.centered(2, "************* IMPORTANT NOTE *****************", YELLOW);
	for (int i = 0; i < 10; i++)
		s.centered(4 + i, rows[i], YELLOW);
	s.centered(20, "Ready to continue ? [y]", YELLOW);
	return s;
}

Screen completed()
{
	Screen s(GREY);
	s.at(1, 0, "Morvalon 3D installation complete.", GREY)
		.at(2, 0, "Type 'MORVDEMO' (without quotation marks) to run the program.", GREY);
	return s;
}

Screen aborted()
{
	Screen s(GREY);
	s.at(1, 0, "Morvalon 3D INSTALL aborted.", GREY);
	return s;
}

struct ScreenCase {
	const char *name;
	std::string keys;
	int snapshot; // 1 = the first read_key; 0 = the snapshot at the end
	std::function<Screen()> screen;
	int cursor_row, cursor_col;
	const char *morvtest = nullptr; // a test program on A:, when given
	const char *fpu = "80387";
	const char *drives = "AC";
};

const ScreenCase screen_cases[] = {
	{"banner", Keys().up_to(BANNER) + ESC, 1, banner, 22, 64},
	{"target drive prompt", Keys().up_to(TARGET_DRIVE) + ESC, 2,
	 [] { return drive_prompt(TARGET_PROMPT); }, 5, 65},
	{"C: echoed at columns 66 and 67", Keys().up_to(TARGET_QUESTION) + ESC, 3,
	 [] {
		 Screen s = drive_prompt(TARGET_PROMPT);
		 return s.at(5, 66, "C:", YELLOW).centered(7, "Is this correct [y/n] ? ", YELLOW);
	 },
	 7, 51},
	{"an extended key, a digit, a blank and Enter redraw the prompt",
	 Keys().up_to(TARGET_DRIVE) + F1 + "5 " + ENTER + ESC, 6,
	 [] { return drive_prompt(TARGET_PROMPT); }, 5, 65},
	{"no at the drive question asks again on a cleared screen",
	 Keys().up_to(TARGET_QUESTION) + "n" + ESC, 4, [] { return drive_prompt(TARGET_PROMPT); },
	 5, 65},
	{"path entry with the default", Keys().up_to(PATH_ENTRY) + ESC, 4,
	 [] { return path_entry("\\MRV"); }, 12, 33},
	{"path typed over: the field redrawn over 48 columns",
	 Keys().up_to(PATH_ENTRY) + "ART" + ESC, 7,
	 [] { return path_entry("\\ART" + std::string(44, ' ')); }, 12, 33},
	{"path question", Keys().up_to(PATH_QUESTION) + ESC, 5,
	 [] { return path_entry("\\MRV").centered(14, "Is this correct [y/n] ? ", YELLOW); }, 14,
	 51},
	{"a path without its backslash is refused", Keys().up_to(PATH_ENTRY) + REFUSED_PATH + ESC,
	 7,
	 [] {
		 Screen s(YELLOW);
		 return s.centered(12, "The first character of a directory path must be a \\",
				   YELLOW)
			 .centered(20, "Press any key to try again ", YELLOW);
	 },
	 20, 53},
	{"after the refusal the default again", Keys().up_to(PATH_ENTRY) + REFUSED_PATH + ESC, 8,
	 [] { return path_entry("\\MRV"); }, 12, 33},
	{"source drive prompt with its echo", Keys().up_to(SOURCE_QUESTION) + ESC, 7,
	 [] {
		 Screen s = drive_prompt(SOURCE_PROMPT);
		 return s.at(5, 67, "A:", YELLOW).centered(7, "Is this correct [y/n] ? ", YELLOW);
	 },
	 7, 51},
	{"test offer", Keys().up_to(TEST_OFFER) + ESC, 8, test_offer, 20, 52},
	{"a test program that ends with 0 leaves its screen",
	 Keys().up_to(CONTINUE_AFTER_TESTS) + ESC, 9,
	 [] {
		 Screen s = test_offer();
		 return s.centered(22, "Please wait a moment", YELLOW)
			 .centered(20, "Continue with the installation ? [y/n]", YELLOW);
	 },
	 20, 58, "#!/bin/sh\nexit 0\n"},
	{"a test program that ends with 1", Keys().up_to(CONTINUE_AFTER_TESTS) + ESC, 9,
	 [] {
		 Screen s(YELLOW);
		 return s.centered(11, "The tests could not be performed", YELLOW)
			 .centered(20, "Continue with the installation ? [y/n]", YELLOW)
			 .at(24, 0, SCROLLED_IN, GREY);
	 },
	 20, 58, "#!/bin/sh\nexit 1\n"},
	{"a missing test program", Keys().up_to(CONTINUE_AFTER_TESTS) + ESC, 9,
	 [] {
		 Screen s(YELLOW);
		 return s.centered(11, "The tests could not be performed", YELLOW)
			 .centered(20, "Continue with the installation ? [y/n]", YELLOW)
			 .at(24, 0, SCROLLED_IN, GREY);
	 },
	 20, 58},
	{"requirements with a coprocessor", NO_TESTS.up_to(REQUIREMENTS) + ESC, 9,
	 [] {
		 Screen s = requirements();
		 return s.centered(19, "A math co-processor has been found ", YELLOW)
			 .centered(22, "Continue with installation ? ", YELLOW);
	 },
	 22, 54},
	{"no at the requirements draws them again", NO_TESTS.up_to(REQUIREMENTS) + "nn" + ESC, 11,
	 [] {
		 Screen s = requirements();
		 return s.centered(19, "A math co-processor has been found ", YELLOW)
			 .centered(22, "Continue with installation ? ", YELLOW);
	 },
	 22, 54},
	{"requirements without a coprocessor", NO_TESTS.up_to(REQUIREMENTS) + "y", 9,
	 [] {
		 Screen s = requirements();
		 return s.centered(17, "A math co-processor has << NOT >> been found ", YELLOW)
			 .centered(18, "Morvalon 3D will NOT run on this machine ", YELLOW)
			 .centered(20, "Press any key to terminate the installation", YELLOW);
	 },
	 20, 61, nullptr, "none"},
	{"any key without a coprocessor abandons", NO_TESTS.up_to(REQUIREMENTS) + "y", 0, aborted,
	 1, 28, nullptr, "none"},
	{"directory plan, default path on C:", NO_TESTS.up_to(DIRECTORY_PLAN) + ESC, 10,
	 [] { return plan(plan_rows("C:\\MRV")); }, 21, 48},
	{"directory plan on D:", TO_D.up_to(DIRECTORY_PLAN) + ESC, 10,
	 [] { return plan(plan_rows("D:\\MRV")); }, 21, 48, nullptr, "80387", "ACD"},
	{"directory plan, long path on C:",
	 Keys(NO_TESTS).at(PATH_ENTRY, LONG_PATH.substr(1) + ENTER).up_to(DIRECTORY_PLAN) + ESC, 48,
	 [] { return plan(plan_rows("C:" + LONG_PATH)); }, 21, 48},
	{"settings note", NO_TESTS.up_to(SETTINGS_NOTE) + ESC, 11, settings_note, 20, 51},
	{"done", NO_TESTS.up_to(DONE) + ESC, 12, done, 20, 51},
	{"no at done draws it again", NO_TESTS.up_to(DONE) + "n" + ESC, 13, done, 20, 51},
	{"closing on C: has no drive note", NO_TESTS.all(), 0, completed, 2, 61},
	{"closing on D: shows the drive note", TO_D.up_to(DRIVE_NOTE) + ESC, 13, drive_note, 20, 51,
	 nullptr, "80387", "ACD"},
	{"after the drive note on D:", TO_D.all(), 0, completed, 2, 61, nullptr, "80387", "ACD"},
	{"Esc abandons", Keys().up_to(TARGET_DRIVE) + ESC, 0, aborted, 1, 28},
};

void PrintTo(const ScreenCase &c, std::ostream *os)
{
	*os << c.name;
}

class Screens : public testing::TestWithParam<ScreenCase> {};

TEST_P(Screens, Match)
{
	const ScreenCase &c = GetParam();
	std::string dir = scratch_for_current_test();
	std::map<std::string, std::string> env = {{"DOS_FPU", c.fpu}};

	// Every drive has a boot file, so that the boot step asks nothing.
	for (const char *d = c.drives; *d; d++) {
		std::string folder = dir + "/" + *d;
		write_file(folder + "/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
		env[std::string("DOS_DRIVE_") + *d] = folder;
	}
	// A one-disk set that holds nothing, so that the disk stage passes straight on.
	write_file(dir + "/A/DDISK001.ID", "LAST\r\n");
	if (c.morvtest)
		write_file(dir + "/A/MORVTEST.EXE", c.morvtest, true);
	RunResult r = run_program(INSTALL_BIN, env, c.keys, dir);
	ASSERT_EQ(r.status, 0) << r.err;
	ASSERT_FALSE(r.snapshots.empty());
	ASSERT_EQ(r.last().header.rfind("exit 0", 0), 0u) << r.last().header;
	int index = c.snapshot ? c.snapshot - 1 : (int)r.snapshots.size() - 1;
	ASSERT_LT(index, (int)r.snapshots.size());
	const Snapshot &got = r.snapshots[(size_t)index];
	EXPECT_EQ(compare_screen(got, c.screen()), "") << got.header;
	EXPECT_EQ(got.cursor_row, c.cursor_row);
	EXPECT_EQ(got.cursor_col, c.cursor_col);
}

INSTANTIATE_TEST_SUITE_P(Sequence, Screens, testing::ValuesIn(screen_cases), CaseName());

} // namespace
