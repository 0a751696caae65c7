// The destination path entry: the keys of the field and the path they leave.
#include "in_process.h"
#include "keys.h"

#include "../../install/console.h"
#include "../../install/stages.h"
#include "../../platform/platform.h"

namespace {

class PathEntry : public MachineTest {
protected:
	InstallContext ctx = {};

	void SetUp() override
	{
		MachineTest::SetUp();
		// As the sequence calls it: yellow on blue, the default just set.
		set_background(9);
		set_foreground(14);
		str_copy(ctx.target_path, "\\MRV", sizeof(ctx.target_path));
	}
};

TEST_F(PathEntry, KeysLeaveThePath)
{
	const std::string a45(45, 'A');
	struct Case {
		const char *name;
		std::string keys;
		std::string path;
	} cases[] = {
		{"default kept", ENTER + "y", "\\MRV"},
		{"typed over", "ART" + ENTER + "y", "\\ART"},
		{"case kept", "b1" + ENTER + "Y", "\\b1"},
		{"digits", "1994" + ENTER + "y", "\\1994"},
		{"backslashes as typed", "A\\\\B\\" + ENTER + "y", "\\A\\\\B\\"},
		{"Backspace after typing", "ART" + BS + ENTER + "y", "\\AR"},
		{"Backspace stops at the lone backslash",
		 "ART" + BS + BS + BS + BS + BS + ENTER + "y", "\\"},
		{"ignored keys", std::string(". :-_/\t") + UP + F1 + "\x80\xff" + ENTER + "y",
		 "\\MRV"},
		{"ignored keys between letters", "A." + F1 + "B" + ENTER + "y", "\\AB"},
		{"Backspace first, refused, then the default again",
		 BS + ENTER + "y" + " " + ENTER + "y", "\\MRV"},
		{"the lone backslash typed over is refused",
		 "A" + BS + BS + BS + "X" + ENTER + "y" + F1 + "Q" + ENTER + "y", "\\Q"},
		{"n discards the edit", "ART" + ENTER + "n" + ENTER + "y", "\\MRV"},
		{"Esc at the error notice starts again", BS + ENTER + "y" + ESC + "Z" + ENTER + "y",
		 "\\Z"},
		{"other keys at the question", "AB" + ENTER + "x\r" + F1 + "y", "\\AB"},
		{"39 characters at most", a45 + ENTER + "y", "\\" + std::string(38, 'A')},
		{"room again after Backspace", a45 + BS + "BC" + ENTER + "y",
		 "\\" + std::string(37, 'A') + "B"},
	};

	for (const Case &c : cases) {
		str_copy(ctx.target_path, "\\MRV", sizeof(ctx.target_path));
		keys(c.keys);
		enter_target_path(&ctx);
		EXPECT_EQ(std::string(ctx.target_path), c.path) << c.name;
		EXPECT_EQ(text_attribute, 0x1e) << c.name;
	}
}

TEST_F(PathEntry, EscAbandons)
{
	for (const std::string &k :
	     {"AR" + ESC, "AR" + ENTER + ESC, ENTER + "n" + ESC, BS + ENTER + "y" + " " + ESC}) {
		keys(k);
		EXPECT_ENDS(enter_target_path(&ctx), 0);
		EXPECT_EQ(row(1).substr(0, 28), "Morvalon 3D INSTALL aborted.");
		EXPECT_EQ(std::string(ctx.target_path), "\\MRV");
	}
}

TEST_F(PathEntry, TheFieldIsWhiteFromColumn30AndRedrawnOver48Columns)
{
	// Stop while the field waits for its next key.
	keys("ART" + BS);
	EXPECT_ENDS(enter_target_path(&ctx), 3);
	EXPECT_EQ(row(12).substr(15, 13), "Enter here ->");
	EXPECT_EQ(attr(12, 15), 0x1e);
	EXPECT_EQ(row(12).substr(30, 4), "\\AR ");
	for (int c = 30; c < 78; c++)
		EXPECT_EQ(attr(12, c), 0x1f) << c;
	EXPECT_EQ(attr(12, 78), 0x1e);
	// The hardware cursor rests on the last character of the path.
	EXPECT_EQ(machine.cursor_row, 12);
	EXPECT_EQ(machine.cursor_col, 32);
}

TEST_F(PathEntry, TheAnswerIsEchoedAtColumn52BelowTheWhiteField)
{
	keys("ART" + ENTER + "y");
	enter_target_path(&ctx);
	EXPECT_EQ(row(14).substr(28, 25), "Is this correct [y/n] ? Y");
	EXPECT_EQ(attr(14, 52), 0x1e);
	EXPECT_EQ(row(12).substr(30, 5), "\\ART ");
	EXPECT_EQ(attr(12, 30), 0x1f);
}

TEST_F(PathEntry, TypingOverALongerPathLeavesNoRemainsOfIt)
{
	str_copy(ctx.target_path, "\\ABCDEFGH", sizeof(ctx.target_path));
	keys("X" + BS + BS + "Y");
	EXPECT_ENDS(enter_target_path(&ctx), 3);
	EXPECT_EQ(row(12).substr(30, 10), "Y         ");
}

} // namespace
