// The shell examples of README.md and docs/*.md, taken from the pages as the test runs: each must
// do what its page says, and the budgets the pages give are those of programs.cmake.
#include <algorithm>
#include <cctype>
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

// The pages whose examples are tests: the README and each page of docs/, by their paths from the
// top of the tree.
std::vector<std::string> pages()
{
	std::vector<std::string> found = {"README.md"};
	std::vector<std::string> docs;

	for (const auto &e : std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/docs"))
		if (e.path().extension() == ".md")
			docs.push_back("docs/" + e.path().filename().string());
	std::sort(docs.begin(), docs.end());
	found.insert(found.end(), docs.begin(), docs.end());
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

// Runs one page's sh blocks from the top of the tree; each must end with status 0 and print the
// text block after it. Returns how many ran.
int run_examples(const std::string &page, const std::string &dir)
{
	std::string tmp = dir + "/tmp";
	std::vector<Example> all = examples(read_file(std::string(SOURCE_DIR) + "/" + page));
	int run = 0;

	std::filesystem::create_directories(tmp);
	for (const Example &e : all) {
		if (e.by_hand)
			continue;
		// The suite inside itself would run for ever: such a block is by hand.
		if (e.code.find("make test") != std::string::npos ||
		    e.code.find("make demo") != std::string::npos ||
		    e.code.find("make web-demo") != std::string::npos) {
			ADD_FAILURE() << page << " line " << e.line
				      << ": a block that runs the suite or waits at the terminal "
					 "must be marked sh by hand";
			continue;
		}
		std::string missing = missing_for(e.code);
		if (!missing.empty()) {
			printf("%s line %d: skipped, %s is not installed\n", page.c_str(), e.line,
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
			<< page << " line " << e.line << " ends with status "
			<< (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ":\n"
			<< e.code << "it printed:\n"
			<< output;
		if (e.has_output) {
			EXPECT_EQ(output, e.output) << page << " line " << e.line << ":\n"
						    << e.code;
		}
	}
	return run;
}

TEST(Readme, EveryShellExampleDoesWhatTheTextSays)
{
	std::string dir = scratch_for_current_test();
	int run = 0;

	for (const std::string &page : pages()) {
		std::string folder = dir + "/" + page;

		std::replace(folder.begin() + dir.size() + 1, folder.end(), '/', '_');
		run += run_examples(page, folder);
	}
	EXPECT_GT(run, 0) << "no sh block ran in README.md or docs/*.md";
}

// The output of a shell command, run by /bin/sh with the make that runs the tests kept out and
// written to log; its exit status in *status.
std::string shell(const std::string &command, const std::string &log, int *status)
{
	int s = system(("env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS /bin/sh -c '" + command + "' >'" +
			log + "' 2>&1")
			       .c_str());

	*status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
	return read_file(log);
}

// make install puts the kit under a prefix, and the installed makeset builds the README's own
// example from another folder with the installed kit's DOS programs, not the build's: the
// installed LHA.EXE is marked with bytes of its own, which the disk's must have.
TEST(Readme, InstalledMakesetBuildsTheExampleFromAnotherFolder)
{
	std::string dir = scratch_for_current_test(), prefix = dir + "/prefix",
		    work = dir + "/work";
	int status;
	std::string out = shell("cd " + std::string(SOURCE_DIR) +
					" && make --no-print-directory install PREFIX=" + prefix,
				dir + "/install.txt", &status);

	ASSERT_EQ(status, 0) << out;
	for (const char *page : {"lha.1", "lhapack.1", "makeset.1", "checkset.1"})
		EXPECT_TRUE(path_exists(prefix + "/share/man/man1/" + page)) << page;
	std::string lha = prefix + "/share/morvalon-kit/dos/LHA.EXE";
	std::string marked = read_file(lha) + "installed kit";
	write_file(lha, marked);

	const Example *example = nullptr;
	std::vector<Example> all = examples(read_file(std::string(SOURCE_DIR) + "/README.md"));
	for (const Example &e : all)
		if (!e.by_hand && e.code.find("build/host/bin/makeset") != std::string::npos)
			example = &e;
	ASSERT_NE(example, nullptr) << "README.md has no example of makeset";
	std::string code = std::regex_replace(example->code, std::regex("build/host/bin/makeset"),
					      prefix + "/bin/makeset");
	// The example keeps its set in $v: the test looks at the disk it made there.
	code += "cmp \"$v/out/disk1/LHA.EXE\" '" + lha + "' && echo the installed LHA.EXE\n";
	std::filesystem::create_directories(work + "/tmp");
	write_file(dir + "/example.sh", code);
	out = shell("cd " + work + " && TMPDIR=" + work + "/tmp /bin/sh " + dir + "/example.sh",
		    dir + "/example.txt", &status);
	EXPECT_EQ(status, 0) << out;
	EXPECT_EQ(out, example->output + "the installed LHA.EXE\n") << code;
}

// A heading's anchor as GitHub makes it: lower case, blanks as hyphens, other punctuation dropped.
std::string anchor_of(const std::string &heading)
{
	std::string anchor;

	for (char c : heading) {
		if (isalnum((unsigned char)c) || c == '-' || c == '_')
			anchor += (char)tolower((unsigned char)c);
		else if (c == ' ')
			anchor += '-';
	}
	return anchor;
}

// The anchors of a page's headings.
std::vector<std::string> anchors(const std::string &text)
{
	std::vector<std::string> found;
	std::istringstream in(text);
	std::string line;
	bool fenced = false;

	while (std::getline(in, line)) {
		if (line.rfind("```", 0) == 0)
			fenced = !fenced;
		else if (!fenced && line.rfind("#", 0) == 0)
			found.push_back(anchor_of(line.substr(line.find_first_not_of('#') + 1)));
	}
	return found;
}

// Every link of a page leads to a file of the tree, and a link to a section to one of its
// headings.
TEST(Readme, LinksLeadToFilesAndSectionsOfTheTree)
{
	std::regex link("\\]\\(([^)#: ]*)(#([^)]*))?\\)");

	for (const std::string &page : pages()) {
		std::filesystem::path path = std::string(SOURCE_DIR) + "/" + page;
		std::string text = read_file(path.string());

		for (std::sregex_iterator i(text.begin(), text.end(), link), end; i != end; ++i) {
			std::filesystem::path target = (*i)[1].str().empty()
							       ? path
							       : path.parent_path() / (*i)[1].str();

			if (!std::filesystem::exists(target)) {
				ADD_FAILURE() << page << " links to " << (*i)[0].str()
					      << ": no such file";
				continue;
			}
			if (!(*i)[3].matched)
				continue;
			std::vector<std::string> there = anchors(read_file(target.string()));
			EXPECT_NE(std::find(there.begin(), there.end(), (*i)[3].str()), there.end())
				<< page << " links to " << (*i)[0].str() << ": no such section";
		}
	}
}

// Each manual page of docs/man renders without one of groff's warnings, as man -l shows it.
TEST(Readme, ManualPagesRenderWithoutWarnings)
{
	if (!on_path("groff"))
		GTEST_SKIP() << "groff is not installed (Debian's package groff-base)";
	std::string dir = scratch_for_current_test();
	int pages = 0;

	for (const auto &e :
	     std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/docs/man")) {
		if (e.path().extension() != ".1")
			continue;
		pages++;
		std::string log = dir + "/" + e.path().filename().string() + ".txt";
		int status = system(
			("groff -man -ww -z '" + e.path().string() + "' >'" + log + "' 2>&1")
				.c_str());
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << e.path();
		EXPECT_EQ(read_file(log), "") << e.path();
	}
	EXPECT_EQ(pages, 4) << "lha.1, lhapack.1, makeset.1 and checkset.1";
}

// A budget as the pages write it: whole kilobytes, or else bytes.
std::string budget_text(long bytes)
{
	return bytes % 1024 ? std::to_string(bytes) + " bytes"
			    : std::to_string(bytes / 1024) + " KB";
}

// The size budgets the pages give are those of programs.cmake, which the link checks: each of the
// kit's programs is named with its budget on some page, and wherever it is named with a figure,
// with that.
TEST(Readme, GivesTheBudgetsOfTheTableOfPrograms)
{
	const struct {
		const char *file;
		long budget;
	} programs[] = {KIT_PROGRAM_BUDGETS};
	std::string text;

	for (const std::string &page : pages())
		text += read_file(std::string(SOURCE_DIR) + "/" + page);
	for (const auto &p : programs) {
		std::string name = std::regex_replace(p.file, std::regex("[.]"), "[.]");
		std::regex figure(name + " ([0-9,]+ (KB|bytes))");
		std::string want = budget_text(p.budget);
		int found = 0;

		for (std::sregex_iterator i(text.begin(), text.end(), figure), end; i != end; ++i) {
			found++;
			EXPECT_EQ((*i)[1].str(), want)
				<< "the pages give " << (*i)[0].str()
				<< ": the budget in programs.cmake is " << want;
		}
		EXPECT_GT(found, 0) << "README.md or docs/*.md should give the budget of " << p.file
				    << ", " << p.file << " " << want;
	}
}

} // namespace
