// Test harness: scratch folders, runs of the built programs, screen-log snapshots and expected screens.
#ifndef TESTS_HARNESS_H
#define TESTS_HARNESS_H

#include <map>
#include <string>
#include <vector>

// A folder of its own for one test, emptied when the test starts.
std::string scratch_dir(const std::string &name);
std::string scratch_for_current_test();
void write_file(const std::string &path, const std::string &content, bool executable = false);
std::string read_file(const std::string &path);
bool path_exists(const std::string &path);
// What a shell command writes to its standard output.
std::string output_of(const std::string &command);
// What stands under dir but for the entries of dir named in skip: each path with its contents,
// a link with its target, a directory or anything else with its kind.
std::map<std::string, std::string> host_tree(const std::string &dir,
					     const std::vector<std::string> &skip = {});

// One snapshot of the screen log.
struct Snapshot {
	std::string header; // "screen 3" or "exit 0"
	int cursor_row = -1, cursor_col = -1;
	std::vector<std::u32string> chars;   // 25 rows of 80 glyphs
	std::vector<std::vector<int>> attrs; // 25 rows of 80 attributes
	std::string row_text(int row) const; // the row as UTF-8
};

std::vector<Snapshot> parse_screen_log(const std::string &text);

struct RunResult {
	int status = -1; // exit status, or 128 + signal
	std::string err; // what the program wrote on standard error
	std::vector<Snapshot> snapshots;
	const Snapshot &last() const
	{
		return snapshots.back();
	}
};

// Runs a built program with the settings given as environment and the keys on standard input;
// one still running after RUN_LIMIT_SECONDS is killed (status 128 + 9).
enum { RUN_LIMIT_SECONDS = 60 };
RunResult run_program(const std::string &program, const std::map<std::string, std::string> &env,
		      const std::string &keys, const std::string &dir);

// An expected screen, built from the texts, rows and colours of a screen's description.
struct Screen {
	std::u32string chars[25];
	int attrs[25][80];
	explicit Screen(int attr);
	Screen &at(int row, int col, const std::string &text, int attr);
	// Centred as the console centres: from column 40 - length / 2.
	Screen &centered(int row, const std::string &text, int attr);
};

// An empty string when the snapshot shows the screen; otherwise where they differ.
std::string compare_screen(const Snapshot &got, const Screen &want);

std::u32string utf8_to_u32(const std::string &s);

// A case's name as a test name: what is not a letter or digit becomes "_".
std::string test_name(const char *name);

// For INSTANTIATE_TEST_SUITE_P over cases that carry a name.
struct CaseName {
	template <class Param> std::string operator()(const Param &info) const
	{
		return test_name(info.param.name);
	}
};

#endif
