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
	const char *source;	// sample/diskN/ARCHIVE
	const char *installed;	// under C:\MRV
};

const Unpacked SAMPLE_ARCHIVES[] = {
	{"disk1/ANIMATOR", "ANIMATOR"}, {"disk1/TOOLS", "TOOLS"},
	{"disk2/RENDER", "RENDER"},	{"disk2/FONTS", "FONTS"},
	{"disk2/TEXTURES", "GIF/TEXTURES"},
	{"disk3/OBJECTS", "OBJECTS"},	{"disk3/EX0", "EX0"},
	{"disk3/EX1", "EX1"},
};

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
				diff += std::string(u.installed) + "/" + rel + " was not unpacked\n";
			else if (e.is_regular_file() && read_file(found) != read_file(e.path().string()))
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
					diff += d.string() + " holds two files called " + name + "\n";
			}
		}
	}
	return diff;
}

#endif
