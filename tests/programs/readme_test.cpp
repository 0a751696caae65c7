// The README's shell examples, taken from README.md as the test runs: each must do what the text says.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>

#include "harness.h"
#include "program_budgets.h"

namespace {

struct Example {
	int line; // of its opening fence
	std::string code;
	bool by_hand;	 // "sh by hand": not run
	bool has_output; // a "text" block follows it
	std::string output;
};

// The fenced sh blocks, each with the text block that follows it, if one does.
std::vector<Example> examples(const std::string &readme)
{
	std::vector<Example> found;
	std::istringstream in(readme);
	std::string line, info, body;
	bool inside = false;
	int number = 0, opened = 0;

	while (std::getline(in, line)) {
		number++;
		if (line.rfind("```", 0) != 0) {
			if (inside)
				body += line + "\n";
			continue;
		}
		if (!inside) {
			inside = true;
			info = line.substr(3);
			body.clear();
			opened = number;
			continue;
		}
		inside = false;
		if (info == "sh" || info == "sh by hand")
			found.push_back({opened, body, info != "sh", false, ""});
		else if (info == "text" && !found.empty() && !found.back().has_output) {
			found.back().has_output = true;
			found.back().output = body;
		}
	}
	return found;
}

bool on_path(const char *program)
{
	return system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// What an example needs that the tests may do without, as the other suites skip.
std::string missing_for(const std::string &code)
{
	if (code.find("bench-dos") != std::string::npos && !on_path("dosbox"))
		return "dosbox";
	if (code.find("floppies") != std::string::npos && !on_path("mformat"))
		return "mtools";
	return "";
}

TEST(Readme, EveryShellExampleDoesWhatTheTextSays)
{
	std::string dir = scratch_for_current_test(), tmp = dir + "/tmp";
	std::vector<Example> all = examples(read_file(std::string(SOURCE_DIR) + "/README.md"));
	int run = 0;

	std::filesystem::create_directories(tmp);
	ASSERT_FALSE(all.empty()) << "no sh blocks in README.md";
	for (const Example &e : all) {
		if (e.by_hand)
			continue;
		// The suite inside itself would run for ever: such a block is by hand.
		if (e.code.find("make test") != std::string::npos ||
		    e.code.find("make demo") != std::string::npos ||
		    e.code.find("make web-demo") != std::string::npos) {
			ADD_FAILURE()
				<< "README.md line " << e.line
				<< ": a block that runs the suite or waits at the terminal must be "
				   "marked sh by hand";
			continue;
		}
		std::string missing = missing_for(e.code);
		if (!missing.empty()) {
			printf("README.md line %d: skipped, %s is not installed\n", e.line,
			       missing.c_str());
			continue;
		}
		write_file(dir + "/example.sh", e.code);
		// A make run by the example is not one of the make that runs the tests.
		std::string command = "cd '" + std::string(SOURCE_DIR) +
				      "' && env -u MAKEFLAGS "
				      "-u MAKELEVEL -u MFLAGS TMPDIR='" +
				      tmp + "' /bin/sh '" + dir + "/example.sh' >'" + dir +
				      "/output.txt' 2>&1";
		int status = system(command.c_str());
		std::string output = read_file(dir + "/output.txt");

		run++;
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
			<< "README.md line " << e.line << " ends with status "
			<< (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ":\n"
			<< e.code << "it printed:\n"
			<< output;
		if (e.has_output) {
			EXPECT_EQ(output, e.output) << "README.md line " << e.line << ":\n"
						    << e.code;
		}
	}
	EXPECT_GT(run, 0);
}

// A budget as the README writes it: whole kilobytes, or else bytes.
std::string budget_text(long bytes)
{
	return bytes % 1024 ? std::to_string(bytes) + " bytes"
			    : std::to_string(bytes / 1024) + " KB";
}

// The size budgets the README gives are those of programs.cmake, which the link checks: each of
// the kit's programs is named with its budget, and wherever it is named with a figure, with that.
TEST(Readme, GivesTheBudgetsOfTheTableOfPrograms)
{
	const struct {
		const char *file;
		long budget;
	} programs[] = {KIT_PROGRAM_BUDGETS};
	std::string readme = read_file(std::string(SOURCE_DIR) + "/README.md");

	for (const auto &p : programs) {
		std::string name = std::regex_replace(p.file, std::regex("[.]"), "[.]");
		std::regex figure(name + " ([0-9,]+ (KB|bytes))");
		std::string want = budget_text(p.budget);
		int found = 0;

		for (std::sregex_iterator i(readme.begin(), readme.end(), figure), end; i != end;
		     ++i) {
			found++;
			EXPECT_EQ((*i)[1].str(), want)
				<< "README.md gives " << (*i)[0].str()
				<< ": the budget in programs.cmake is " << want;
		}
		EXPECT_GT(found, 0) << "README.md should give the budget of " << p.file << ", "
				    << p.file << " " << want;
	}
}

} // namespace
