// The console: colours, the two cursors, centring, yes/no questions and the abandoned installation.
#include "in_process.h"

#include "../../install/console.h"
#include "../../platform/platform.h"

using Console = MachineTest;

TEST_F(Console, ColoursSetTheirNibbleOnly)
{
	struct Step {
		bool background;
		int colour;
		int attribute;
	} steps[] = {
		{true, 9, 0x10},  {false, 15, 0x1f}, {true, 0, 0x0f},	{false, 7, 0x07},
		{true, 12, 0x47}, {true, 8, 0x87},   {false, 14, 0x8e}, {true, 15, 0x7e},
	};

	for (const Step &s : steps) {
		if (s.background)
			set_background((i16)s.colour);
		else
			set_foreground((i16)s.colour);
		EXPECT_EQ(text_attribute, s.attribute)
			<< (s.background ? "background " : "foreground ") << s.colour;
	}
}

TEST_F(Console, PrintCenteredPlacesTextAndLeavesTheCursorBehindIt)
{
	struct Case {
		const char *text;
		int col, cursor_after;
	} cases[] = {
		{"Is this correct [y/n] ? ", 28, 52},
		{"X", 40, 41},
		{"", 40, 40},
		{"Done", 38, 42},
	};

	set_background(9);
	set_foreground(14);
	for (const Case &c : cases) {
		clear_screen();
		print_centered(c.text, 7);
		EXPECT_EQ(text_cursor.row, 7);
		EXPECT_EQ(text_cursor.col, c.cursor_after) << '"' << c.text << '"';
		std::string want = std::string(80, ' ');
		want.replace((size_t)c.col, str_len(c.text), c.text);
		EXPECT_EQ(row(7), want);
		if (*c.text) {
			EXPECT_EQ(attr(7, c.col), 0x1e);
			// The hardware cursor rests on the last character written.
			EXPECT_EQ(machine.cursor_row, 7);
			EXPECT_EQ(machine.cursor_col, c.cursor_after - 1);
		}
	}
}

TEST_F(Console, ClearScreenFillsInTheCurrentColoursAndKeepsTheTextCursor)
{
	set_background(9);
	set_foreground(15);
	set_text_cursor(5, 10);
	write_at_cursor("ab");
	clear_screen();
	EXPECT_EQ(machine.cursor_row, 0);
	EXPECT_EQ(machine.cursor_col, 0);
	for (int r = 0; r < 25; r++)
		for (int c = 0; c < 80; c++)
			ASSERT_EQ(machine.cells[r * 80 + c], 0x1f20) << r << "," << c;
	write_at_cursor("c");
	EXPECT_EQ(ch(5, 12), 'c');
}

TEST_F(Console, WriteAtCursorInterpretsNothing)
{
	set_foreground(7);
	set_text_cursor(3, 0);
	write_at_cursor("a\nb\r");
	EXPECT_EQ(ch(3, 1), '\n');
	EXPECT_EQ(ch(3, 3), '\r');
	EXPECT_EQ(text_cursor.row, 3);
	EXPECT_EQ(text_cursor.col, 4);
}

TEST_F(Console, AskYesNoTakesOnlyYesNoAndEsc)
{
	struct Case {
		std::string keys;
		int answer;
		const char *echo;
	} cases[] = {
		{"y", 1, "Y"},
		{"Y", 1, "Y"},
		{"n", 0, "N"},
		{"N", 0, "N"},
		{"\r 7\x08"
		 "y",
		 1, "Y"},
		// An extended key is consumed whole: its scan code 21 is not a "y".
		{std::string("\0y", 2) + "n", 0, "N"},
	};

	set_background(9);
	set_foreground(14);
	for (const Case &c : cases) {
		clear_screen();
		keys(c.keys);
		EXPECT_EQ(ask_yes_no("Is this correct [y/n] ? ", 7), c.answer);
		EXPECT_EQ(row(7).substr(28, 25), std::string("Is this correct [y/n] ? ") + c.echo);
		EXPECT_EQ(attr(7, 52), 0x1e);
		EXPECT_EQ(text_cursor.col, 53);
	}
}

TEST_F(Console, EscAbandonsTheInstallation)
{
	set_background(9);
	set_foreground(14);
	clear_screen();
	keys("x\x1b");
	EXPECT_ENDS(ask_yes_no("Continue [y/n] ? ", 21), 0);
	std::string want = "Morvalon 3D INSTALL aborted.";
	EXPECT_EQ(row(1), want + std::string(80 - want.size(), ' '));
	for (int r = 0; r < 25; r++)
		for (int c = 0; c < 80; c++)
			ASSERT_EQ(attr(r, c), 0x07);
	EXPECT_EQ(machine.cursor_row, 1);
	EXPECT_EQ(machine.cursor_col, 28);
}
