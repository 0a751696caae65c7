// The disk stage: manifests and what they cause (archiver calls, prompts, gates, example directories).
#include <cstring>
#include <filesystem>

#include "harness.h"
#include "in_process.h"
#include "keys.h"

#include "../../install/console.h"
#include "../../install/disks.h"
#include "../../install/manifest.h"
#include "../../install/stages.h"
#include "../../platform/backend.h"
#include "../../platform/platform.h"

namespace {

namespace fs = std::filesystem;

std::string trimmed(std::string s)
{
	while (!s.empty() && s.back() == ' ')
		s.pop_back();
	return s;
}

// Row 2 as print_centered leaves it on a cleared screen: from column 40 - length / 2.
std::string centred(const std::string &text)
{
	std::string row(40 - text.size() / 2, ' ');

	for (char c : text)
		row += c == '\n' ? "\u25d9" : std::string(1, c); // code 10's glyph
	return trimmed(row);
}

const std::string PROMPT_2 = centred("Please insert disk #2");
const std::string EXAMPLES_QUESTION = centred(
	"Do you want to install larger project examples [y/n] ? ");

struct StageCase {
	const char *name;
	std::vector<std::string> manifests; // DDISKnnn.ID of each disk, from first_disk on
	bool one_folder;		    // all of them in A:'s root, else one disk each in A:
	std::string keys;
	std::vector<std::string> screens; // row 2 at each key read
	std::vector<std::string> calls;	  // the archiver's arguments, then @ its working folder
	int disk_after;
	int ended = -1;	       // the program's exit code, or -1 when the stage returned
	bool examples = false; // \MRV\EX0 to \MRV\EX5 created
	int first_disk = 1;
};

const std::string LONG_WORD(70, 'W');
const std::string LONG_QUESTION(200, 'q');

// clang-format off
const StageCase stage_cases[] = {
	{"an archive entry unpacks into the target path",
	 {"ANIM.LZH \\ANIMATOR Animator\r\nLAST\r\n"}, true, "", {},
	 {"X|ANIM.LZH|C:\\MRV\\ANIMATOR|@A"}, 1},
	{"line boundaries, blanks and tabs only separate words",
	 {"  ANIM.LZH\n\t\\ANIMATOR\n\n Animator LAST"}, true, "", {},
	 {"X|ANIM.LZH|C:\\MRV\\ANIMATOR|@A"}, 1},
	{"all manifests in one folder give no prompt",
	 {"A.LZH \\A A END", "B.LZH \\B B END", "LAST"}, true, "", {},
	 {"X|A.LZH|C:\\MRV\\A|@A", "X|B.LZH|C:\\MRV\\B|@A"}, 3},
	{"END asks for the next disk until it is in the drive",
	 {"ANIM.LZH \\ANIMATOR Animator END", "FONTS.LZH \\FONTS Fonts LAST"}, false,
	 ESC + DISK_CHANGE + " ", {PROMPT_2, PROMPT_2},
	 {"X|ANIM.LZH|C:\\MRV\\ANIMATOR|@A/1", "X|FONTS.LZH|C:\\MRV\\FONTS|@A/2"}, 2},
	{"the prompt cannot be left: keys running out end the program",
	 {"END", "LAST"}, false, "n", {PROMPT_2, PROMPT_2}, {}, 2, 3},
	{"without DDISK001.ID the first screen asks for disk 1",
	 {}, true, "", {centred("Please insert disk #1")}, {}, 1, 3},
	{"the file name has three digits, the prompt none",
	 {"END", "LAST"}, false, DISK_CHANGE + "y", {centred("Please insert disk #10")}, {}, 10,
	 -1, false, 9},
	{"the second code of an extended key at the prompt stays pending",
	 {"END", "GENERIC Go on ?~ LAST"}, false, DISK_CHANGE + std::string("\0y", 2),
	 {PROMPT_2, centred(" Go on ?")}, {}, 2},
	{"lower-case end and last are archive names",
	 {"end \\ANIMATOR Animator last \\FONTS Fonts Last \\GIF Gif LAST"}, true, "", {},
	 {"X|end|C:\\MRV\\ANIMATOR|@A", "X|last|C:\\MRV\\FONTS|@A", "X|Last|C:\\MRV\\GIF|@A"}, 1},
	{"keywords count only as the first word of an entry",
	 {"ANIM.LZH END LAST GIF.LZH GENERIC LARGE-EXAMPLES LAST"}, true, "", {},
	 {"X|ANIM.LZH|C:\\MRVEND|@A", "X|GIF.LZH|C:\\MRVGENERIC|@A"}, 1},
	{"a subdirectory without a backslash glues onto the path",
	 {"ANIM.LZH ANIMATOR Animator LAST"}, true, "", {},
	 {"X|ANIM.LZH|C:\\MRVANIMATOR|@A"}, 1},
	{"a question on the keyword's line begins with its blank; yes goes on",
	 {"GENERIC Install the fonts [y/n] ? ~\r\nFONTS.LZH \\FONTS Fonts\r\nLAST\r\n"}, true, "y",
	 {centred(" Install the fonts [y/n] ? ")}, {"X|FONTS.LZH|C:\\MRV\\FONTS|@A"}, 1},
	{"the word behind the ~ is the next entry",
	 {"GENERIC Go on ?~FONTS.LZH \\FONTS Fonts LAST"}, true, "Y",
	 {centred(" Go on ?")}, {"X|FONTS.LZH|C:\\MRV\\FONTS|@A"}, 1},
	{"a question keeps its line breaks",
	 {"GENERIC\r\nTwo\r\nlines~ LAST"}, true, "xy", {centred("\nTwo\nlines"), centred("\nTwo\nlines")},
	 {}, 1},
	{"no at a gate on disk 1 skips the rest and every later disk",
	 {"A.LZH \\A A GENERIC Go on ?~ B.LZH \\B B END", "C.LZH \\C C LAST"}, true, "n",
	 {centred(" Go on ?")}, {"X|A.LZH|C:\\MRV\\A|@A"}, 1},
	{"no at the examples gate ends the stage",
	 {"LARGE-EXAMPLES EX0.LZH \\EX0 Example LAST"}, true, "N", {EXAMPLES_QUESTION}, {}, 1},
	{"yes at the examples gate creates EX0 to EX5 and goes on",
	 {"LARGE-EXAMPLES EX0.LZH \\EX0 Example LAST"}, true, "y", {EXAMPLES_QUESTION},
	 {"X|EX0.LZH|C:\\MRV\\EX0|@A"}, 1, -1, true},
	{"Esc at a gate abandons the installation",
	 {"GENERIC Go on ?~ LAST"}, true, "\x1b", {centred(" Go on ?")}, {}, 1, 0},

	// Data that break the rules of a manifest.
	{"data ending before END or LAST end the stage as LAST does",
	 {"A.LZH \\A A", "B.LZH \\B B LAST"}, true, "", {}, {"X|A.LZH|C:\\MRV\\A|@A"}, 1},
	{"an empty manifest ends the stage", {""}, true, "", {}, {}, 1},
	{"an entry cut short by the end of the data is not unpacked",
	 {"A.LZH \\A A B.LZH \\B"}, true, "", {}, {"X|A.LZH|C:\\MRV\\A|@A"}, 1},
	{"a Ctrl-Z ends the data", {"A.LZH \\A A\r\n\x1a" "B.LZH \\B B LAST"}, true, "", {},
	 {"X|A.LZH|C:\\MRV\\A|@A"}, 1},
	{"a question without its ~ runs to the end of the data",
	 {"GENERIC Go on ?"}, true, "y", {centred(" Go on ?")}, {}, 1},
	{"an over-long word is cut to 63 characters and its rest passed over",
	 {LONG_WORD + " \\A A LAST"}, true, "", {},
	 {"X|" + LONG_WORD.substr(0, 63) + "|C:\\MRV\\A|@A"}, 1},
	// Past 80 characters a question does not fit its row: its 8-bit start column wraps.
	{"an over-long question is cut and reading resumes behind its ~",
	 {"GENERIC " + LONG_QUESTION + "~A.LZH \\A A LAST"}, true, "y", {std::string(80, 'q')},
	 {"X|A.LZH|C:\\MRV\\A|@A"}, 1},
};
// clang-format on

void PrintTo(const StageCase &c, std::ostream *os)
{
	*os << c.name;
}

class DiskStage : public MachineTest {
protected:
	std::string calls_file, log_file;

	// A: holds the disks (one folder, or one folder per disk); C: the installation directory;
	// L: the archiver's log, since a program run over the machine writes only on its drives.
	void boot(const StageCase &c)
	{
		std::string list;

		calls_file = drive('L') + "/CALLS.TXT";
		log_file = root + "/screen.log";
		for (size_t i = 0; i < std::max<size_t>(c.manifests.size(), 1); i++) {
			std::string disk = c.one_folder ? drive('A')
							: drive('A') + "/" + std::to_string(i + 1);
			char name[16];

			if (i < c.manifests.size()) {
				snprintf(name, sizeof(name), "DDISK%03d.ID", c.first_disk + (int)i);
				write_file(disk + "/" + name, c.manifests[i]);
			}
			write_file(disk + "/LHA.EXE",
				   "#!/bin/sh\nprintf '%s|' \"$@\" >> " + calls_file +
					   "\necho \"@$(pwd -P)\" >> " + calls_file +
					   "\necho unpacking\n",
				   true);
			if (!c.one_folder)
				list += (list.empty() ? "" : ":") + disk;
		}
		if (!c.one_folder)
			setenv("DOS_DRIVE_A", list.c_str(), 1);
		setenv("DOS_SCREEN_LOG", log_file.c_str(), 1);
		fs::create_directories(drive('C') + "/MRV");
		map(c.one_folder ? "ACL" : "CL");
		// As the sequence leaves them: C: in the installation directory, A: current, yellow on black.
		change_dir("C:\\MRV");
		select_drive(1);
		set_background(0);
		set_foreground(14);
	}

	std::vector<std::string> calls() const
	{
		std::vector<std::string> out;
		std::string text = read_file(calls_file),
			    prefix = "@" + fs::canonical(root).string() + "/";
		size_t start = 0, at;

		while ((at = text.find('\n', start)) != std::string::npos) {
			std::string line = text.substr(start, at - start);
			size_t p = line.find(prefix);

			if (p != std::string::npos)
				line.replace(p, prefix.size(), "@");
			out.push_back(line);
			start = at + 1;
		}
		return out;
	}

	std::vector<std::string> screens() const
	{
		std::vector<std::string> out;

		for (const Snapshot &s : parse_screen_log(read_file(log_file)))
			if (s.header.rfind("screen", 0) == 0)
				out.push_back(trimmed(s.row_text(2)));
		return out;
	}
};

class Stage : public DiskStage, public testing::WithParamInterface<StageCase> {};

TEST_P(Stage, ManifestsCauseTheirCalls)
{
	const StageCase &c = GetParam();
	InstallContext ctx = {"C:", "\\MRV", "A:", (i16)c.first_disk, 3, 0};
	int ended = -1;

	boot(c);
	keys(c.keys);
	try {
		process_distribution_disks(&ctx);
	} catch (const ProgramEnded &e) {
		ended = e.code;
	}
	EXPECT_EQ(ended, c.ended);
	EXPECT_EQ(calls(), c.calls);
	EXPECT_EQ(screens(), c.screens);
	EXPECT_EQ(ctx.disk_number, c.disk_after);
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(fs::is_directory(drive('C') + "/MRV/EX" + std::to_string(i)), c.examples)
			<< i;
	if (ended < 0) {
		// Back to the sequence with the source drive current and every manifest closed.
		EXPECT_EQ(current_drive(), 1);
		Stream *s[3];
		for (Stream *&one : s)
			EXPECT_NE(one = stream_open("C:\\MRV\\SEEN.TXT", "w"), nullptr);
		for (Stream *one : s)
			stream_close(one);
	}
}

INSTANTIATE_TEST_SUITE_P(Disks, Stage, testing::ValuesIn(stage_cases), CaseName());

using DiskScreens = DiskStage;

TEST_F(DiskScreens, ThePromptAndTheArchiveScreenInYellowOnBlack)
{
	const int YELLOW = 0x0e;
	StageCase c = {
		"", {"END", "ANIM.LZH \\ANIMATOR Animator LAST"}, false, DISK_CHANGE + " ", {}, {},
		2};
	InstallContext ctx = {"C:", "\\MRV", "A:", 1, 3, 0};

	boot(c);
	keys(c.keys);
	process_distribution_disks(&ctx);
	screen_log_exit(0);
	std::vector<Snapshot> shots = parse_screen_log(read_file(log_file));
	ASSERT_EQ(shots.size(), 2u);

	Screen prompt(YELLOW);
	prompt.centered(2, "Please insert disk #2", YELLOW)
		.centered(20, "Press any key when ready ...", YELLOW);
	EXPECT_EQ(compare_screen(shots[0], prompt), "");
	EXPECT_EQ(shots[0].cursor_row, 20);
	EXPECT_EQ(shots[0].cursor_col, 53);

	// The archiver's output begins at the start of row 3, below the title.
	Screen archive(YELLOW);
	archive.centered(2, "Installing Animator", YELLOW).at(3, 0, "unpacking", YELLOW);
	EXPECT_EQ(compare_screen(shots[1], archive), "");
	EXPECT_EQ(shots[1].cursor_row, 4);
	EXPECT_EQ(shots[1].cursor_col, 0);
}

TEST_F(DiskScreens, TheArchiverRunsFromTheSourceDrivesRoot)
{
	struct Case {
		const char *source, *program;
	} cases[] = {{"A:", "A"}, {"D:", "D"}};

	map("AD");
	for (const Case &c : cases) {
		std::string folder = drive(c.program[0]);

		write_file(folder + "/LHA.EXE", "#!/bin/sh\nprintf '%s|' \"$@\" > ARGS.TXT\n",
			   true);
		fs::create_directories(drive('A') + "/SUB");
		select_drive(1);
		change_dir("\\SUB");
		EXPECT_EQ(run_archiver("ANIM.LZH", "C:\\MRV\\ANIMATOR", c.source), 0);
		// It runs in the installer's current directory, A:\SUB.
		EXPECT_EQ(read_file(drive('A') + "/SUB/ARGS.TXT"), "X|ANIM.LZH|C:\\MRV\\ANIMATOR|")
			<< c.source;
		fs::remove(drive('A') + "/SUB/ARGS.TXT");
	}
	EXPECT_EQ(run_archiver("ANIM.LZH", "C:\\MRV", "Q:"), -1);
}

struct QuestionCase {
	std::string data;
	unsigned size;
	std::string text, next_word;
};

using Questions = MachineTest;

TEST_F(Questions, ReadUpToTheTildeWithinTheirBuffer)
{
	const QuestionCase cases[] = {
		{" Go on ?~NEXT", 128, " Go on ?", "NEXT"},
		{"\r\nTwo\r\nlines~ NEXT", 128, "\nTwo\nlines", "NEXT"},
		{"~NEXT", 128, "", "NEXT"},
		{" no tilde\n", 128, " no tilde\n", ""},
		{std::string(200, 'q') + "~NEXT", 128, std::string(127, 'q'), "NEXT"},
		{std::string(127, 'q') + "~NEXT", 128, std::string(127, 'q'), "NEXT"},
		{"abc~NEXT", 3, "ab", "NEXT"},
	};

	for (const QuestionCase &c : cases) {
		char text[200], word[64];

		write_file(drive('C') + "/Q.TXT", c.data);
		Stream *s = stream_open("Q.TXT", "r");
		ASSERT_NE(s, nullptr);
		memset(text, 'X', sizeof(text));
		read_question_text(s, text, c.size);
		EXPECT_EQ(std::string(text), c.text) << c.data;
		EXPECT_EQ(text[c.size], 'X') << "past the buffer: " << c.data;
		stream_read_word(s, word, sizeof(word));
		EXPECT_EQ(std::string(word), c.next_word) << c.data;
		stream_close(s);
	}
}

} // namespace

namespace {

struct EntryCase {
	std::string data;
	std::vector<std::string> entries; // kind letter, then the words, "|"-joined
};

// L LAST, E END, G GENERIC (its question and length), X LARGE-EXAMPLES, A an archive entry
// (* after a word that ran over 63 characters), C an entry cut short, . the data ended.
std::string entry_text(const ManifestEntry &e)
{
	static const char kinds[] = ".LEGXAC";
	std::string text(1, kinds[e.kind]);

	if (e.kind == MANIFEST_GENERIC)
		return text + "|" + e.question + "|" + std::to_string(e.question_length);
	for (int n = 0; n < 3 && e.kind >= MANIFEST_ARCHIVE; n++)
		text += "|" + std::string(e.word[n]) + (e.cut_words & (1 << n) ? "*" : "");
	return text;
}

using ManifestEntries = MachineTest;

TEST_F(ManifestEntries, ReadAsTheDiskStageReadsThem)
{
	const std::string W63(63, 'w'), W64(64, 'w');
	const EntryCase cases[] = {
		{"A.LZH \\A Title\r\nEND\r\nB.LZH", {"A|A.LZH|\\A|Title", "E"}},
		{"end last LAST LAST", {"A|end|last|LAST", "L"}},
		{"GENERIC Go on ?~ LARGE-EXAMPLES\r\nLAST", {"G| Go on ?|8", "X", "L"}},
		{"GENERIC no tilde", {"G| no tilde|-1", "."}},
		{W63 + " " + W64 + " t LAST", {"A|" + W63 + "|" + W63 + "*|t", "L"}},
		{"A.LZH \\A", {"C|A.LZH|\\A|"}},
		{"", {"."}},
	};

	for (const EntryCase &c : cases) {
		write_file(drive('C') + "/M.ID", c.data);
		Stream *s = stream_open("M.ID", "r");
		ASSERT_NE(s, nullptr);
		for (const std::string &expected : c.entries) {
			ManifestEntry entry;

			read_manifest_entry(s, &entry);
			EXPECT_EQ(entry_text(entry), expected) << c.data;
		}
		stream_close(s);
	}
}

} // namespace
