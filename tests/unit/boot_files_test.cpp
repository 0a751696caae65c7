// The boot files: AUTOEXEC.MRV and MORVDEMO.BAT byte for byte, the search for AUTOEXEC.BAT and the failure loops.
#include <filesystem>
#include <functional>

#include "harness.h"
#include "in_process.h"
#include "product_files.h"

#include "../../install/console.h"
#include "../../install/stages.h"
#include "../../platform/platform.h"

namespace {

const int YELLOW = 0x1e;

const std::string SET_C = "SET mvt=C:\\", TOOLS = "C:\\MRV\\TOOLS;",
		  PATH_AT_END = "PATH %PATH%;C:\\MRV\\TOOLS;";

// The copy of an AUTOEXEC.BAT that has no PATH line: its lines, then PATH and SET.
std::string copy_without_path(const std::vector<std::string> &lines)
{
	std::vector<std::string> all = lines;

	all.push_back(PATH_AT_END);
	all.push_back(SET_C);
	all.insert(all.end(), NOTES_C_MRV.begin(), NOTES_C_MRV.end());
	return crlf_lines(all);
}

// The copy when SET and the amended PATH line stand at position at.
std::string copy_with_path(std::vector<std::string> lines, size_t at, const std::string &amended)
{
	lines.insert(lines.begin() + (long)at, {SET_C, amended});
	lines.insert(lines.end(), NOTES_C_MRV.begin(), NOTES_C_MRV.end());
	return crlf_lines(lines);
}

class BootFiles : public MachineTest {
protected:
	void SetUp() override
	{
		MachineTest::SetUp();
		machine.screen_log = root + "/screen.log";
		set_background(9);
		set_foreground(14);
		clear_screen();
	}
	void map_again(const std::string &letters)
	{
		map(letters);
		machine.screen_log = root + "/screen.log";
	}
	std::vector<Snapshot> shots() const
	{
		return parse_screen_log(read_file(root + "/screen.log"));
	}
	std::string file(char d, const std::string &name) const
	{
		return drive(d) + "/" + name;
	}
	void expect_done_on(int drive_index) const
	{
		EXPECT_EQ(machine.current, drive_index);
		EXPECT_EQ(machine.drives[drive_index].cwd, "\\");
	}
};

std::string long_path_line()
{
	std::string line = "PATH C:\\DOS";

	for (int i = 0; line.size() < 600; i++)
		line += ";C:\\TOOLS" + std::to_string(i % 10);
	return line.substr(0, 600);
}

const std::string LONG_PATH = long_path_line();
const std::string REM_5000 = "REM " + std::string(4996, 'x');
const std::string HIGH_BYTES = "ECHO \x80\x82\xe9\xfe\xff \xb0\xb1\xb2";
// A line whose 200th character starts a "PATH": a piece of it must not be taken for a line.
const std::string PATH_AT_200 = "REM " + std::string(195, '-') + "PATH C:\\DOS";

struct CopyCase {
	const char *name;
	std::string autoexec; // AUTOEXEC.BAT as it stands on disk
	std::string copy;     // AUTOEXEC.MRV as it must stand
};

// clang-format off
const CopyCase copy_cases[] = {
	{"empty gives eight lines", "", copy_without_path({})},
	{"a PATH line ending in ;", crlf_lines({"@ECHO OFF", "PATH C:\\DOS;", "PROMPT $P$G"}),
	 copy_with_path({"@ECHO OFF", "PROMPT $P$G"}, 1, "PATH C:\\DOS;" + TOOLS)},
	{"a PATH line without ;", crlf_lines({"PATH C:\\DOS", "PROMPT $P$G"}),
	 copy_with_path({"PROMPT $P$G"}, 0, "PATH C:\\DOS;" + TOOLS)},
	{"a last PATH line without a line break", crlf_lines({"@ECHO OFF"}) + "PATH C:\\DOS",
	 copy_with_path({"@ECHO OFF"}, 1, "PATH C:\\DOS;" + TOOLS)},
	{"a last line without a line break", crlf_lines({"PATH C:\\DOS"}) + "ECHO READY",
	 copy_with_path({"ECHO READY"}, 0, "PATH C:\\DOS;" + TOOLS)},
	{"a last line without a line break and no PATH", "ECHO READY",
	 copy_without_path({"ECHO READY"})},
	{"only the first of two PATH lines", crlf_lines({"PATH C:\\DOS", "PATH %PATH%;C:\\UTIL"}),
	 copy_with_path({"PATH %PATH%;C:\\UTIL"}, 0, "PATH C:\\DOS;" + TOOLS)},
	{"a PATH that already names the tools", crlf_lines({"PATH C:\\MRV\\TOOLS;"}),
	 copy_with_path({}, 0, "PATH C:\\MRV\\TOOLS;" + TOOLS)},
	{"lines that do not set the PATH",
	 crlf_lines({" PATH C:\\DOS", "\tPATH C:\\DOS", "SET PATH=C:\\DOS", "REM PATH C:\\DOS", "PAT", "", "PATCH"}),
	 copy_without_path({" PATH C:\\DOS", "\tPATH C:\\DOS", "SET PATH=C:\\DOS", "REM PATH C:\\DOS", "PAT", "", "PATCH"})},
	{"PATH and a blank", crlf_lines({"PATH C:\\DOS"}), copy_with_path({}, 0, "PATH C:\\DOS;" + TOOLS)},
	{"path in lower case", crlf_lines({"path c:\\dos"}), copy_with_path({}, 0, "path c:\\dos;" + TOOLS)},
	{"PATH and =", crlf_lines({"PATH=C:\\DOS"}), copy_with_path({}, 0, "PATH=C:\\DOS;" + TOOLS)},
	{"Path and ;", crlf_lines({"Path;C:\\DOS"}), copy_with_path({}, 0, "Path;C:\\DOS;" + TOOLS)},
	{"PATH alone", crlf_lines({"PATH"}), copy_with_path({}, 0, "PATH;" + TOOLS)},
	{"Ctrl-Z between lines ends the data", crlf_lines({"ECHO A"}) + "\x1a" + crlf_lines({"PATH C:\\DOS"}),
	 copy_without_path({"ECHO A"})},
	{"Ctrl-Z inside a line ends it", "ECHO A\x1aPATH C:\\DOS\r\n", copy_without_path({"ECHO A"})},
	{"line feeds alone", "ECHO A\nPATH C:\\DOS\nECHO B\n",
	 copy_with_path({"ECHO A", "ECHO B"}, 1, "PATH C:\\DOS;" + TOOLS)},
	{"a PATH line of 600 characters", crlf_lines({"ECHO A", LONG_PATH, "ECHO B"}),
	 copy_with_path({"ECHO A", "ECHO B"}, 1, LONG_PATH + ";" + TOOLS)},
	{"PATH 200 characters into a line", crlf_lines({PATH_AT_200}), copy_without_path({PATH_AT_200})},
	{"lines of 5,000 characters and bytes outside ASCII",
	 crlf_lines({REM_5000, HIGH_BYTES, "PATH C:\\" + std::string(4992, 'P'), REM_5000}),
	 copy_with_path({REM_5000, HIGH_BYTES, REM_5000}, 2, "PATH C:\\" + std::string(4992, 'P') + ";" + TOOLS)},
	{"a NUL byte in a line", crlf_lines({std::string("ECHO A\0B", 8)}),
	 copy_without_path({std::string("ECHO A\0B", 8)})},
};
// clang-format on

TEST_F(BootFiles, CopiesAutoexecWithTheAmendments)
{
	for (const CopyCase &c : copy_cases) {
		std::filesystem::remove_all(drive('C'));
		write_file(file('C', "AUTOEXEC.BAT"), c.autoexec);
		write_boot_files("C:", "\\MRV");
		EXPECT_EQ(read_file(file('C', "AUTOEXEC.MRV")), c.copy) << c.name;
		EXPECT_EQ(read_file(file('C', "AUTOEXEC.BAT")), c.autoexec) << c.name;
		EXPECT_EQ(read_file(file('C', "MORVDEMO.BAT")), crlf_lines(MORVDEMO_C_MRV))
			<< c.name;
		expect_done_on(2);
	}
	// Found at once: nothing was asked.
	EXPECT_TRUE(shots().empty());
}

TEST_F(BootFiles, BothFilesNameTheTargetDriveAndPath)
{
	map_again("CD");
	write_file(file('D', "AUTOEXEC.BAT"), crlf_lines({"PATH D:\\DOS"}));
	write_file(file('D', "AUTOEXEC.MRV"), std::string(3000, 'o'));
	select_drive(4);
	write_boot_files("D:", "\\APPS\\M3D");
	EXPECT_EQ(read_file(file('D', "AUTOEXEC.MRV")),
		  crlf_lines({
			  "SET mvt=D:\\",
			  "PATH D:\\DOS;D:\\APPS\\M3D\\TOOLS;",
			  "REM",
			  "REM  Un comment the command lines below to automatically go",
			  "REM  to the Morvalon directory and execute the program.",
			  "REM",
			  "REM  CD D:\\APPS\\M3D",
			  "REM  MORVDEMO.EXE",
		  }));
	EXPECT_EQ(read_file(file('D', "MORVDEMO.BAT")),
		  crlf_lines({
			  "ECHO OFF",
			  "REM",
			  "REM  This batch file sets up the environment",
			  "REM  and executes MORVALON 3D.",
			  "REM",
			  "SET mvt=D:\\",
			  "REM",
			  "REM  If you unREM the following two SET commands Morvalon will use",
			  "REM  the variables to try to find models and image maps when the",
			  "REM  embedded drive/path combination do not lead anywhere.",
			  "REM  Use MVV=to change all unsatisfied references to another drive",
			  "REM      SET mvv=D:\\",
			  "REM  Use MVP=to change all unsatisfied references to another path",
			  "REM      SET mvp=D:\\APPS\\M3D\\",
			  "REM  Note: the last \"\\\" ",
			  "REM",
			  "D:",
			  "CD \\APPS\\M3D",
			  "MORVDEMO.EXE",
		  }));
	EXPECT_FALSE(path_exists(file('C', "AUTOEXEC.MRV")));
	expect_done_on(3);
}

Screen search_screen(bool again)
{
	Screen s(YELLOW);
	s.centered(4, "An AUTOEXEC.BAT file could not be found.", YELLOW)
		.centered(5, "Is the drive where you have installed MORVDEMO the boot device ? ",
			  YELLOW);
	if (again)
		s.centered(7, "Still cannot find !", YELLOW)
			.centered(24, "Press ESC to skip this step", YELLOW);
	s.centered(12, "Enter boot drive where AUTOEXEC.BAT is located (eg. H) ... ", YELLOW);
	return s;
}

// The search screen with a letter given: its echo behind the prompt, then the question.
Screen search_screen_asking(bool again, const std::string &drive)
{
	Screen s = search_screen(again);
	s.at(12, 70, drive, YELLOW).centered(15, "Is this correct [y/n] ? ", YELLOW);
	return s;
}

Screen skip_screen()
{
	Screen s(YELLOW);
	s.centered(4, "An AUTOEXEC.BAT file was not found.", YELLOW)
		.centered(20, "Ready to continue ? [y]   ", YELLOW);
	return s;
}

// The failure loop's screen: what was on it, then its message and question.
Screen not_created(const std::string &message, const std::string &echo)
{
	Screen s(YELLOW);
	s.centered(4, message, YELLOW).centered(20, "Ready to continue ? [y] ? " + echo, YELLOW);
	return s;
}

struct Shot {
	std::function<Screen()> screen;
	int cursor_row, cursor_col;
};

void expect_shots(const std::vector<Snapshot> &got, const std::vector<Shot> &want)
{
	ASSERT_EQ(got.size(), want.size());
	for (size_t i = 0; i < want.size(); i++) {
		EXPECT_EQ(compare_screen(got[i], want[i].screen()), "") << "screen " << i + 1;
		EXPECT_EQ(got[i].cursor_row, want[i].cursor_row) << "screen " << i + 1;
		EXPECT_EQ(got[i].cursor_col, want[i].cursor_col) << "screen " << i + 1;
	}
}

void expect_blank_screen()
{
	for (int i = 0; i < 25 * 80; i++)
		ASSERT_EQ(machine.cells[i], 0x1e20) << "cell " << i;
}

const Shot SEARCH = {[] { return search_screen(false); }, 12, 69};
const Shot SEARCH_AGAIN = {[] { return search_screen(true); }, 12, 69};
const Shot SKIP = {skip_screen, 20, 52};

TEST_F(BootFiles, FoundOnTheDriveTheUserNames)
{
	map_again("CD");
	std::string autoexec = crlf_lines({"ECHO OFF", "PATH D:\\DOS"});
	write_file(file('D', "AUTOEXEC.BAT"), autoexec);
	// Not in the root of C:, so not found there.
	write_file(file('C', "MRV/AUTOEXEC.BAT"), autoexec);
	change_dir("\\MRV");
	keys("dy");
	write_boot_files("C:", "\\MRV");
	expect_shots(shots(), {SEARCH, {[] { return search_screen_asking(false, "D:"); }, 15, 51}});
	EXPECT_EQ(read_file(file('D', "AUTOEXEC.MRV")),
		  copy_with_path({"ECHO OFF"}, 1, "PATH D:\\DOS;" + TOOLS));
	EXPECT_EQ(read_file(file('D', "MORVDEMO.BAT")), crlf_lines(MORVDEMO_C_MRV));
	EXPECT_EQ(read_file(file('D', "AUTOEXEC.BAT")), autoexec);
	EXPECT_FALSE(path_exists(file('C', "AUTOEXEC.MRV")));
	EXPECT_FALSE(path_exists(file('C', "MRV/AUTOEXEC.MRV")));
	expect_done_on(2);
	expect_blank_screen();
}

TEST_F(BootFiles, OtherKeysAndNoRedrawTheSearchScreenWithoutCounting)
{
	// A digit, an extended key (two reads) whose second code is a letter, Enter, then "d" and no.
	keys(std::string("5\0d\r", 4) + "dn"
					"\x1b"
					"y");
	write_boot_files("C:", "\\MRV");
	expect_shots(shots(), {SEARCH,
			       SEARCH,
			       SEARCH,
			       SEARCH,
			       SEARCH,
			       {[] { return search_screen_asking(false, "D:"); }, 15, 51},
			       SEARCH,
			       SKIP});
	expect_done_on(2);
}

TEST_F(BootFiles, ALetterOfNoDriveSearchesTheSameDriveAgain)
{
	keys("qy"
	     "xy"
	     "\x1b"
	     "ny");
	write_boot_files("C:", "\\MRV");
	expect_shots(shots(), {
				      SEARCH,
				      {[] { return search_screen_asking(false, "Q:"); }, 15, 51},
				      SEARCH_AGAIN,
				      {[] { return search_screen_asking(true, "X:"); }, 15, 51},
				      SEARCH_AGAIN,
				      SKIP,
				      // No at the skip question draws it again.
				      SKIP,
			      });
	EXPECT_FALSE(path_exists(file('C', "AUTOEXEC.MRV")));
	EXPECT_FALSE(path_exists(file('C', "MORVDEMO.BAT")));
	expect_done_on(2);
	expect_blank_screen();
}

TEST_F(BootFiles, EscOnTheFirstScreenSkipsTheStep)
{
	map_again("CD");
	keys("\x1by");
	select_drive(4);
	write_boot_files("D:", "\\MRV");
	expect_shots(shots(), {SEARCH, SKIP});
	EXPECT_TRUE(std::filesystem::is_empty(drive('D')));
	expect_done_on(3);
	expect_blank_screen();
}

TEST_F(BootFiles, EscAtTheQuestionsEndsTheInstallation)
{
	struct Case {
		const char *name;
		std::string keys;
		const char *in_the_way;
	} cases[] = {
		{"is this correct", "d\x1b", nullptr},
		{"the skip question", "\x1b\x1b", nullptr},
		{"AUTOEXEC.MRV's question", "\x1b", "AUTOEXEC.MRV"},
	};

	for (const Case &c : cases) {
		std::filesystem::remove_all(drive('C'));
		std::filesystem::create_directories(drive('C'));
		if (c.in_the_way) {
			write_file(file('C', "AUTOEXEC.BAT"), "");
			std::filesystem::create_directories(file('C', c.in_the_way));
		}
		keys(c.keys);
		EXPECT_ENDS(write_boot_files("C:", "\\MRV"), 0);
		EXPECT_NE(row(1).find("Morvalon 3D INSTALL aborted."), std::string::npos) << c.name;
		EXPECT_FALSE(path_exists(file('C', "MORVDEMO.BAT"))) << c.name;
	}
}

TEST_F(BootFiles, AFileThatCannotBeCreatedIsReportedUntilYes)
{
	struct Case {
		const char *name;
		const char *in_the_way;
		bool full; // the disk fills up in this file, rather than a directory standing there
		const char *message;
		bool copy_written;
	} cases[] = {
		{"AUTOEXEC.MRV is a directory", "AUTOEXEC.MRV", false,
		 "AUTOEXEC.MRV could not be created.", false},
		{"MORVDEMO.BAT is a directory", "MORVDEMO.BAT", false,
		 "MORVDEMO.BAT could not be created.", true},
		{"AUTOEXEC.MRV cannot be written", "AUTOEXEC.MRV", true,
		 "AUTOEXEC.MRV could not be created.", false},
		{"MORVDEMO.BAT cannot be written", "MORVDEMO.BAT", true,
		 "MORVDEMO.BAT could not be created.", true},
	};
	const std::string autoexec = crlf_lines({"PATH C:\\DOS"});

	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::filesystem::remove_all(drive('C'));
		std::filesystem::remove(root + "/screen.log");
		write_file(file('C', "AUTOEXEC.BAT"), autoexec);
		if (c.full) {
			// Room for the whole copy when MORVDEMO.BAT is the one to fail.
			size_t room =
				c.copy_written
					? copy_with_path({}, 0, "PATH C:\\DOS;" + TOOLS).size() + 5
					: 5;
			setenv("DOS_FAULTS", ("disk-full=" + std::to_string(room)).c_str(), 1);
			map_again("C");
			unsetenv("DOS_FAULTS");
		} else {
			std::filesystem::create_directories(file('C', c.in_the_way));
		}
		keys("nNy");
		write_boot_files("C:", "\\MRV");
		std::string message = c.message;
		expect_shots(shots(), {
					      {[=] { return not_created(message, ""); }, 20, 52},
					      // Not cleared in between: the echo of the no stays.
					      {[=] { return not_created(message, "N"); }, 20, 52},
					      {[=] { return not_created(message, "N"); }, 20, 52},
				      });
		EXPECT_EQ(read_file(file('C', "AUTOEXEC.BAT")), autoexec);
		// Cut short by the full disk, the file is left empty, not passing for whole.
		if (c.full) {
			EXPECT_EQ(read_file(file('C', c.in_the_way)), "");
		}
		if (c.copy_written)
			EXPECT_EQ(read_file(file('C', "AUTOEXEC.MRV")),
				  copy_with_path({}, 0, "PATH C:\\DOS;" + TOOLS));
		else
			EXPECT_FALSE(std::filesystem::is_regular_file(file('C', "MORVDEMO.BAT")));
		expect_done_on(2);
		expect_blank_screen();
	}
}

} // namespace
