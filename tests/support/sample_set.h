// The sample distribution set as the tests know it: where each archive unpacks, and a file-by-file check.
#ifndef TESTS_SAMPLE_SET_H
#define TESTS_SAMPLE_SET_H

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

// Where the sample set unpacks each of its archive folders, from its manifests.
struct Unpacked {
	const char *source;    // sample/diskN/ARCHIVE
	const char *installed; // under C:\MRV
};

const Unpacked SAMPLE_ARCHIVES[] = {
	{"disk1/ANIMATOR", "ANIMATOR"},
	{"disk1/TOOLS", "TOOLS"},
	{"disk2/RENDER", "RENDER"},
	{"disk2/FONTS", "FONTS"},
	{"disk2/TEXTURES", "GIF/TEXTURES"},
	{"disk3/OBJECTS", "OBJECTS"},
	{"disk3/EX0", "EX0"},
	{"disk3/EX1", "EX1"},
};

// The sample's MORVTEST.EXE on a screen of its own, the snapshot at the installer's question after
// it: its title on row 1 and one line a check below, rows 20 and 21 holding only the question.
// Empty when so, else what is wrong.
inline std::string system_test_screen_problem(const Snapshot &s)
{
	const std::string question = "Continue with the installation ? [y/n]";
	auto trimmed = [&](int row) {
		std::string t = s.row_text(row);
		size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
		return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
	};

	if (trimmed(20) != question || !trimmed(21).empty())
		return "rows 20 and 21: [" + s.row_text(20) + "] [" + s.row_text(21) + "]";
	if (trimmed(1) != "MORVTEST: Morvalon 3D system test")
		return "row 1: " + s.row_text(1);
	const char *const checks[] = {"processor", "conventional memory", "extended memory",
				      "mouse", "SVGA"};
	for (int i = 0; i < 5; i++)
		if (trimmed(3 + i).rfind(checks[i], 0) != 0)
			return "row " + std::to_string(3 + i) + ": " + s.row_text(3 + i);
	// The free memory beside the BIOS's total: "640 KB, 576 KB free".
	std::string memory = trimmed(4);
	size_t comma = memory.find(" KB, ");
	if (comma == std::string::npos || memory.size() < 8 ||
	    memory.compare(memory.size() - 8, 8, " KB free") != 0)
		return "the memory line: " + memory;
	if (trimmed(9) != "MORVTEST: system test done")
		return "row 9: " + s.row_text(9);
	for (int row : {0, 2, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24})
		if (!trimmed(row).empty())
			return "row " + std::to_string(row) + " not blank: " + s.row_text(row);
	return "";
}

// The snapshot that shows the question after the tests; null when none does.
inline const Snapshot *after_system_test(const std::vector<Snapshot> &shots)
{
	for (const Snapshot &s : shots)
		if (s.row_text(20).find("Continue with the installation ? [y/n]") !=
		    std::string::npos)
			return &s;
	return nullptr;
}

// The host file that DOS calls path under folder: each part looked up without regard to case.
inline std::string dos_lookup(const std::string &folder, const std::string &path)
{
	std::string at = folder;

	for (const auto &part : std::filesystem::path(path)) {
		std::string want = part.string(), found;

		if (!std::filesystem::is_directory(at))
			return "";
		for (const auto &e : std::filesystem::directory_iterator(at)) {
			std::string name = e.path().filename().string();
			if (name.size() == want.size() &&
			    std::equal(name.begin(), name.end(), want.begin(),
				       [](char a, char b) { return toupper(a) == toupper(b); }))
				found = name;
		}
		if (found.empty())
			return "";
		at += "/" + found;
	}
	return at;
}

// "" when every file of the archives' folders (in sample_source) stands under mrv with its DOS name
// and contents, once; otherwise what differs.
inline std::string sample_differences(const std::string &sample_source, const std::string &mrv,
				      const std::vector<Unpacked> &archives)
{
	namespace fs = std::filesystem;
	std::string diff;

	for (const Unpacked &u : archives) {
		std::string source = sample_source + "/" + u.source;
		std::string target = dos_lookup(mrv, u.installed);

		if (target.empty()) {
			diff += std::string(u.installed) + " is missing\n";
			continue;
		}
		for (const auto &e : fs::recursive_directory_iterator(source)) {
			std::string rel = fs::relative(e.path(), source).string();
			std::string found = dos_lookup(target, rel);

			if (found.empty())
				diff += std::string(u.installed) + "/" + rel +
					" was not unpacked\n";
			else if (e.is_regular_file() &&
				 read_file(found) != read_file(e.path().string()))
				diff += std::string(u.installed) + "/" + rel + " differs\n";
		}
		// One host file for each DOS name: no second one beside it in another case.
		std::vector<fs::path> dirs = {target};
		for (const auto &e : fs::recursive_directory_iterator(target))
			if (e.is_directory())
				dirs.push_back(e.path());
		for (const fs::path &d : dirs) {
			std::set<std::string> names;

			for (const auto &e : fs::directory_iterator(d)) {
				std::string name = e.path().filename().string();

				for (char &c : name)
					c = (char)toupper(c);
				if (!names.insert(name).second)
					diff += d.string() + " holds two files called " + name +
						"\n";
			}
		}
	}
	return diff;
}

#endif
