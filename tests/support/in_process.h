// In-process runs over the emulated PC: drives from a scratch folder, keys fed, the program's end caught.
#ifndef TESTS_IN_PROCESS_H
#define TESTS_IN_PROCESS_H

#include <gtest/gtest.h>
#include <string>

#include "../../platform/host/machine.h"

// Thrown where the program would end.
struct ProgramEnded {
	int code;
};

class MachineTest : public testing::Test {
protected:
	std::string root; // the scratch folder; drive X: is root + "/X"

	void SetUp() override;
	void TearDown() override;
	// Maps drive letter to root/letter (made if missing) and boots the machine again.
	void map(const std::string &letters);
	std::string drive(char letter) const
	{
		return root + "/" + letter;
	}
	void keys(const std::string &k)
	{
		machine_feed_keys(k);
	}
	// The screen's row as text (code 0 as a blank) and one cell's attribute.
	std::string row(int r) const;
	int attr(int r, int c) const
	{
		return machine.cells[r * 80 + c] >> 8;
	}
	int ch(int r, int c) const
	{
		return machine.cells[r * 80 + c] & 0xff;
	}
};

// Runs statement, expecting the program to end with the expected code.
#define EXPECT_ENDS(statement, expected)                   \
	do {                                               \
		int ended_ = -1;                           \
		try {                                      \
			statement;                         \
		} catch (const ProgramEnded &e) {          \
			ended_ = e.code;                   \
		}                                          \
		EXPECT_EQ(ended_, expected) << #statement; \
	} while (0)

#endif
