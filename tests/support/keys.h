// The keys the tests type: named keys, and the answers that take the installer to each of its prompts.
#ifndef TESTS_KEYS_H
#define TESTS_KEYS_H

#include <iterator>
#include <string>
#include <vector>

#include "product_files.h"

const std::string ENTER = "\r", ESC = "\x1b", BS = "\x08";
// An extended key is a 0 byte and its scan code, as redirected input gives it.
const std::string F1("\0\x3b", 2), UP("\0\x48", 2);
// The machine's disk-change key: Ctrl-F4's scan code.
const std::string DISK_CHANGE("\0\x61", 2);

// The prompts in the order they come. A step that asks only in some runs stands for its
// prompts: the tree (a directory there already, a missing path), the product files and the
// boot files (a file that cannot be written, AUTOEXEC.BAT missing), the disk stage (a disk to
// put in, a question), the drive note (a target other than C:).
enum Prompt {
	BANNER,
	TARGET_DRIVE,
	TARGET_QUESTION,
	PATH_ENTRY,
	PATH_QUESTION,
	SOURCE_DRIVE,
	SOURCE_QUESTION,
	TEST_OFFER,
	CONTINUE_AFTER_TESTS,
	REQUIREMENTS,
	DIRECTORY_PLAN,
	TREE,
	PRODUCT_FILES,
	DISK_STAGE,
	SETTINGS_NOTE,
	BOOT_FILES,
	DONE,
	DRIVE_NOTE,
	PROMPTS
};

// As test names and the picture table name them.
inline const char *const PROMPT_NAMES[PROMPTS] = {
	"banner",	   "target_drive",   "target_question",
	"path_entry",	   "path_question",  "source_drive",
	"source_question", "test_offer",     "continue_after_tests",
	"requirements",	   "directory_plan", "tree",
	"product_files",   "disk_stage",     "settings_note",
	"boot_files",	   "done",	     "drive_note",
};

// The answers of one run, prompt by prompt. Unchanged, they are the default installation:
// to C:\MRV from A:, the system test run, every directory new, every file written, a one-disk
// set that asks nothing; each change names its prompt.
class Keys {
public:
	Keys &at(Prompt p, const std::string &keys)
	{
		answers[p] = keys;
		return *this;
	}
	const std::string &of(Prompt p) const
	{
		return answers[p];
	}
	// No at the test offer: the question after the tests never comes.
	Keys &without_tests()
	{
		return at(TEST_OFFER, "n").at(CONTINUE_AFTER_TESTS, "");
	}
	// A drive other than C: brings the drive note at the end.
	Keys &to_drive(char letter)
	{
		return at(TARGET_DRIVE, std::string(1, letter))
			.at(DRIVE_NOTE, letter == 'c' || letter == 'C' ? "" : "y");
	}
	// Every directory of the tree there already: a yes to each update question.
	Keys &updating()
	{
		return at(TREE, std::string(std::size(INSTALLATION_TREE), 'y'));
	}

	// The answers before prompt p, from p on, and all of them.
	std::string up_to(Prompt p) const
	{
		return joined(BANNER, p);
	}
	std::string from(Prompt p) const
	{
		return joined(p, PROMPTS);
	}
	std::string all() const
	{
		return joined(BANNER, PROMPTS);
	}

private:
	std::string answers[PROMPTS] = {
		" ", "c", "y", ENTER, "y", "a", "y", "y", "y",
		"y", "y", "",  "",    "",  "y", "",  "y", "",
	};

	std::string joined(int from, int to) const
	{
		std::string keys;

		for (int p = from; p < to; p++)
			keys += answers[p];
		return keys;
	}
};

// The prompts the default installation meets, in order.
inline std::vector<Prompt> default_prompts()
{
	std::vector<Prompt> met;

	for (int p = 0; p < PROMPTS; p++)
		if (!Keys().of((Prompt)p).empty())
			met.push_back((Prompt)p);
	return met;
}

#endif
