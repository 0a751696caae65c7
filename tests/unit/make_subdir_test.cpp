// Directory creation on the emulated drive: the tree, the update question, the missing path.
#include "in_process.h"

#include <filesystem>

#include "harness.h"
#include "keys.h"
#include "product_files.h"

#include "../../install/console.h"
#include "../../install/stages.h"

namespace fs = std::filesystem;

namespace {

const std::string ABORTED = "Morvalon 3D INSTALL aborted.";

// Row 21 after the question: the text centred from 40 - length / 2, the echo behind it.
std::string with_question(std::string row, const std::string &question, char echo)
{
	size_t col = 40 - question.size() / 2;

	row.replace(col, question.size(), question);
	row[col + question.size()] = echo;
	return row;
}

class MakeSubdir : public MachineTest {
protected:
	void SetUp() override
	{
		MachineTest::SetUp();
		// As the sequence leaves it: yellow on blue, behind the plan's answer.
		set_background(9);
		set_foreground(14);
		clear_screen();
		set_text_cursor(21, 50);
	}
	// Fills a row with a mark, so that blanked cells show.
	void mark_row(int r)
	{
		set_text_cursor((u8)r, 0);
		write_at_cursor(std::string(80, '#').c_str());
	}
	void make_tree(const std::string &host_root)
	{
		for (const char *d : INSTALLATION_TREE)
			fs::create_directories(host_root + host_path(d));
	}
};

TEST_F(MakeSubdir, FreshTreeIsCreatedWithoutAWord)
{
	for (const char *target : {"\\MRV", "\\b1"}) {
		std::string host = drive('C') + (target[1] == 'b' ? "/B1" : "/MRV");

		clear_screen();
		for (const char *sub : INSTALLATION_TREE)
			make_subdir(sub, target);
		for (const char *d : INSTALLATION_TREE)
			EXPECT_TRUE(fs::is_directory(host + host_path(d))) << target << d;
		for (int r = 0; r < 25; r++)
			EXPECT_EQ(row(r), std::string(80, ' ')) << target << " row " << r;
	}
	// Host names are the upper-case DOS names.
	EXPECT_FALSE(fs::exists(drive('C') + "/b1"));
}

TEST_F(MakeSubdir, AnInstallationPathEndingInABackslashIsJoinedAsItStands)
{
	for (const char *sub : INSTALLATION_TREE)
		make_subdir(sub, "\\MRV\\");
	for (const char *d : INSTALLATION_TREE)
		EXPECT_TRUE(fs::is_directory(drive('C') + "/MRV" + host_path(d))) << d;
}

TEST_F(MakeSubdir, UpdateInstallationAsksForEachOfTheTwelveOnTheBlankedRow)
{
	// Columns 4 to 76 are blanked; the rest of the row keeps what it had.
	const std::string blanked = "####" + std::string(73, ' ') + "###";

	make_tree(drive('C') + "/MRV");
	write_file(drive('C') + "/MRV/TOOLS/KEEP.TXT", "kept");
	for (size_t i = 0; i < std::size(INSTALLATION_TREE); i++) {
		std::string question = std::string("Directory \\MRV") + INSTALLATION_TREE[i] +
				       " exists. Update [y/n] ?";

		mark_row(21);
		keys(i % 2 ? "y" : "Y");
		make_subdir(INSTALLATION_TREE[i], "\\MRV");
		EXPECT_EQ(row(21), with_question(blanked, question, 'Y')) << INSTALLATION_TREE[i];
		EXPECT_EQ(attr(21, 40), 0x1e);
	}
	EXPECT_EQ(read_file(drive('C') + "/MRV/TOOLS/KEEP.TXT"), "kept");
}

TEST_F(MakeSubdir, TheFirstQuestionForTheDefaultPathStandsInColumns22To58)
{
	fs::create_directories(drive('C') + "/MRV");
	keys("y");
	make_subdir("", "\\MRV");
	EXPECT_EQ(row(21).substr(22, 38), "Directory \\MRV exists. Update [y/n] ?Y");
	EXPECT_EQ(text_cursor.row, 21);
	EXPECT_EQ(text_cursor.col, 60);
}

TEST_F(MakeSubdir, NoOrEscAtTheQuestionAbandons)
{
	for (const char *answer : {"n", "N", "\x1b", "\rx\x1b"}) {
		fs::create_directories(drive('C') + "/MRV/MODELER");
		keys(answer);
		EXPECT_ENDS(make_subdir("\\MODELER", "\\MRV"), 0);
		EXPECT_EQ(row(1).substr(0, ABORTED.size()), ABORTED);
	}
}

TEST_F(MakeSubdir, AFileWhereADirectoryShouldBeIsOfferedForUpdateAndKept)
{
	write_file(drive('C') + "/MRV/MODELER", "user data");
	keys("y");
	make_subdir("\\MODELER", "\\MRV");
	EXPECT_EQ(row(21), with_question(std::string(80, ' '),
					 "Directory \\MRV\\MODELER exists. Update [y/n] ?", 'Y'));
	EXPECT_EQ(read_file(drive('C') + "/MRV/MODELER"), "user data");
}

TEST_F(MakeSubdir, AFileInPlaceOfTheInstallationDirectoryStopsAtItsFirstSubdirectory)
{
	write_file(drive('C') + "/MRV", "user data");
	keys("y");
	make_subdir("", "\\MRV");
	keys(" ");
	EXPECT_ENDS(make_subdir("\\MODELER", "\\MRV"), 0);
	EXPECT_EQ(read_file(drive('C') + "/MRV"), "user data");
}

TEST_F(MakeSubdir, AMissingParentShowsPathNotFoundUntilAKey)
{
	const std::string message = "Path not found.... press a key";
	struct Case {
		int cursor_row, message_row;
	} cases[] = {{21, 22}, {23, 24}, {24, 24}};

	for (const Case &c : cases) {
		clear_screen();
		mark_row(c.message_row);
		set_text_cursor((u8)c.cursor_row, 50);
		// No key comes: the machine stops while the message is awaiting one.
		keys("");
		EXPECT_ENDS(make_subdir("", "\\TOOLS\\MRV"), 3);
		EXPECT_EQ(row(c.message_row), message + std::string(80 - message.size(), '#'))
			<< "cursor on row " << c.cursor_row;
		EXPECT_EQ(attr(c.message_row, 0), 0x1e);
		EXPECT_FALSE(fs::exists(drive('C') + "/TOOLS"));
	}
	// An extended key is read whole, then the installation ends.
	keys(F1);
	EXPECT_ENDS(make_subdir("", "\\TOOLS\\MRV"), 0);
	EXPECT_EQ(row(1).substr(0, ABORTED.size()), ABORTED);
}

TEST_F(MakeSubdir, LongQuestionsStayInsideTheRow)
{
	const std::string p39 = "\\A2345678\\B2345678\\C2345678\\D2345678\\E2";
	struct Case {
		const char *sub;
		std::string question;
	} cases[] = {
		// 33 + 39 characters: whole.
		{"", "Directory " + p39 + " exists. Update [y/n] ?"},
		// 78 characters, the widest whose echo lands in column 79: whole.
		{"\\TOOLS", "Directory " + p39 + "\\TOOLS exists. Update [y/n] ?"},
		// Longer: the path loses its front.
		{"\\EFFECTS", "Directory ..." + p39.substr(5) + "\\EFFECTS exists. Update [y/n] ?"},
		{"\\GIF\\TEXTURES",
		 "Directory ..." + p39.substr(10) + "\\GIF\\TEXTURES exists. Update [y/n] ?"},
		// Shorter after longer: no end of the earlier question is left.
		{"\\DXF", "Directory " + p39 + "\\DXF exists. Update [y/n] ?"},
	};
	std::string host = drive('C') + "/A2345678/B2345678/C2345678/D2345678/E2";

	make_tree(host);
	mark_row(22);
	for (const Case &c : cases) {
		ASSERT_LE(c.question.size(), 78u) << c.sub;
		keys("y");
		make_subdir(c.sub, p39.c_str());
		EXPECT_EQ(row(21), with_question(std::string(80, ' '), c.question, 'Y')) << c.sub;
		EXPECT_EQ(row(22), std::string(80, '#')) << c.sub;
	}
}

} // namespace
