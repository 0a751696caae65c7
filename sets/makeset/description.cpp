/* makeset's description reader: SET.TXT line by line, each item held to the installer's limits. */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "makeset.h"
#include "../../install/context.h"
#include "../../install/manifest.h"
#include "../../platform/dos_names.h"

// Faults are gathered here rather than stopping the run, so one pass over a description can show
// them all. read_description succeeds only while this list is empty, whoever added to it.
std::vector<std::string> refusals;

// Only records the fault; the caller goes on, so it must itself return or skip where later code
// relies on what was refused.
void refuse(const Description &d, int line, const std::string &why)
{
	refusals.push_back(fs::path(d.path).filename().string() + " line " + std::to_string(line) +
			   ": " + why);
}

// Runs of blanks give no empty words, so callers may look at a word's first character without
// testing its length.
static std::vector<std::string> words_of(const std::string &line)
{
	std::vector<std::string> words;
	std::istringstream in(line);
	std::string w;

	while (in >> w)
		words.push_back(w);
	return words;
}

// Only a to z change; bytes of a UTF-8 name pass through untouched.
static std::string upper(std::string s)
{
	for (char &c : s)
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 'a' + 'A');
	return s;
}

/* One host component gets its DOS name, or "" when DOS cannot hold it as it is. */
std::string dos_name(const std::string &host)
{
	char out[DOS_NAME_SIZE];
	int changed = 0;

	for (unsigned char c : host)
		if (c >= 0x80)
			return ""; /* a host name's UTF-8 falls outside the DOS code page */
	if (!dos_name_make_safe(host.c_str(), (unsigned)host.size(), out, &changed) || changed)
		return "";
	return out;
}

// The comparison minds case, so the word must come already in capitals.
static bool is_keyword(const std::string &w)
{
	for (const char *k : manifest_keywords)
		if (w == k)
			return true;
	return false;
}

/*
 * A destination reads "\A\B". Each component must be a DOS name or "." or "..", as the
 * checker holds it too; no component may be empty, and none may hold the host's UTF-8.
 */
static bool dos_path(const std::string &path)
{
	for (unsigned char c : path)
		if (c >= 0x80)
			return false;
	// A trailing backslash counts as an empty last component, so "\" alone is refused too.
	if (path.find("\\\\") != std::string::npos || (!path.empty() && path.back() == '\\'))
		return false;
	return dos_path_names(path.c_str());
}

static void check_word(const Description &d, int line, const char *what, const std::string &w)
{
	if (w.size() >= MANIFEST_WORD_SIZE)
		refuse(d, line,
		       std::string(what) + " is over " + std::to_string(MANIFEST_WORD_SIZE - 1) +
			       " characters: " + w);
}

/* lhapack's switches, which an archive's line may carry behind its four words. */
static const char *const SWITCHES[] = {"/M0", "/M5", "/M6", "/M7", "/H0", "/H1", "/H2", "/B"};

static void parse_archive(Description &d, Item &item, const std::vector<std::string> &w)
{
	std::vector<std::string> plain;

	for (size_t i = 1; i < w.size(); i++) {
		std::string s = upper(w[i]);

		/* Behind the destination a word that begins with / is a switch, not a title. */
		if (plain.size() < 3 || s[0] != '/') {
			// The first three words are taken even with a leading /, since the folder may be an
			// absolute host path. After "A.LZH /src \A", "/m5" is a switch.
			plain.push_back(w[i]);
			continue;
		}
		if (std::find(std::begin(SWITCHES), std::end(SWITCHES), s) != std::end(SWITCHES)) {
			item.switches.push_back(s);
			continue;
		}
		std::string known;

		for (const char *k : SWITCHES)
			known += std::string(known.empty() ? "" : " ") + k;
		// Parsing goes on after an unknown switch, so faults in the rest of the line are reported
		// as well.
		refuse(d, item.line,
		       "an unknown switch: " + w[i] + " (lhapack's are " + known + ")");
	}
	// The four plain words are indexed below, so any other count must return first. The caller
	// still stores the half-filled item, but the refusal makes read_description fail.
	if (plain.size() < 4) {
		refuse(d, item.line, "ARCHIVE needs a name, a folder, a destination and a title");
		return;
	}
	if (plain.size() > 4) {
		std::string rest;

		// Starts at the title: for a title typed as My Files, the message ends in "My Files".
		for (size_t i = 3; i < plain.size(); i++)
			rest += (i > 3 ? " " : "") + plain[i];
		refuse(d, item.line,
		       "a destination or title must be one word, or the installer reads "
		       "the next as an archive: " +
			       rest);
		return;
	}
	// Name and destination go to capitals as DOS names; the folder keeps its case, because the
	// host may tell cases apart.
	item.name = upper(plain[0]);
	item.source = plain[1];
	item.destination = upper(plain[2]);
	item.title = plain[3];
	check_word(d, item.line, "the archive's name", item.name);
	check_word(d, item.line, "the destination", item.destination);
	check_word(d, item.line, "the title", item.title);
	if (is_keyword(item.name))
		refuse(d, item.line,
		       "the archive's name spells a keyword of the manifest: " + item.name);
	else if (dos_name(item.name) != item.name)
		refuse(d, item.line, "the archive's name is no DOS name: " + item.name);
	// The tests form one chain, so a destination gets one refusal here at most. The length counts
	// the 2 characters of "C:", the default directory and the destination as written, with any
	// ".." unresolved: under \MRV, "\A\B" makes 2 + 4 + 4 = 10.
	if (item.destination[0] != '\\')
		refuse(d, item.line,
		       "the destination needs its leading backslash, or it is glued to "
		       "the installation directory: " +
			       item.destination);
	else if (!dos_path(item.destination))
		refuse(d, item.line, "the destination is no DOS path: " + item.destination);
	else if (2 + strlen(DEFAULT_TARGET_PATH) + item.destination.size() > DOS_DIRECTORY_PATH)
		refuse(d, item.line,
		       "the destination is too long for DOS under C:" DEFAULT_TARGET_PATH
		       ": " + item.destination);
	// With an error code is_directory does not throw. ENOENT is left out of the message, which
	// already says that the folder is missing.
	std::error_code ec;

	if (!fs::is_directory(fs::path(d.folder) / item.source, ec))
		refuse(d, item.line,
		       "no such folder: " + item.source +
			       (ec && ec.value() != ENOENT ? " (" + reason(ec.value()) + ")" : ""));
}

/*
 * The question is held as the installer shows it: the blank behind GENERIC, the text, and a
 * blank, as the installer's own questions end.
 */
static void check_question(Description &d, const Item &item)
{
	// The closing character is looked for first, and only the first fault found is reported. The
	// cast to unsigned char keeps bytes from 0x80 up from counting as control characters where
	// char is signed.
	if (item.question.find(MANIFEST_QUESTION_END) != std::string::npos)
		refuse(d, item.line,
		       std::string("a question cannot hold a ") + (char)MANIFEST_QUESTION_END +
			       ": it ends the question");
	else if (std::any_of(item.question.begin(), item.question.end(),
			     [](char c) { return (unsigned char)c < ' '; }))
		refuse(d, item.line,
		       "the question holds a control character (a tab?), which the installer "
		       "shows as a character on the question's row");
	else if (item.question.size() > MANIFEST_QUESTION_WIDTH)
		refuse(d, item.line,
		       "the question is " + std::to_string(item.question.size()) +
			       " characters with its blanks: the installer centres it on one row of " +
			       std::to_string(MANIFEST_SCREEN_COLUMNS) +
			       ", its answer behind it, so " +
			       std::to_string(MANIFEST_QUESTION_WIDTH) + " fit");
}

bool read_description(Description &d)
{
	std::ifstream in(d.path);
	std::string line;
	int n = 0;

	if (!in) {
		refusals.push_back("cannot read " + d.path + ": " + reason(errno));
		return false;
	}
	// A bare file name has no parent path, so the archives' folders are then looked up from the
	// current directory.
	d.folder = fs::path(d.path).parent_path().string();
	if (d.folder.empty())
		d.folder = ".";
	while (std::getline(in, line)) {
		n++;
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		// Without a # find gives npos, and substr then takes the whole line.
		std::vector<std::string> w = words_of(line.substr(0, line.find('#')));

		if (w.empty())
			continue;
		std::string key = upper(w[0]);
		Item item{};

		item.line = n;
		if (key[0] == '+') {
			refuse(d, n,
			       "a question is one line: the installer writes a line break as a "
			       "character on the question's row, so no + line carries it on");
			continue;
		}
		if (key == "DISK-SIZE" && w.size() == 2) {
			// Null marks "no match" during the search; after a refusal the default format takes
			// its place, so the pointer isn't left null.
			d.format = nullptr;
			for (const Format &f : FORMATS)
				if (w[1] == std::to_string(f.kb))
					d.format = &f;
			if (!d.format) {
				refuse(d, n, "a disk is 360, 720, 1200 or 1440 KB: " + w[1]);
				d.format = &FORMATS[DEFAULT_FORMAT];
			}
		} else if (key == "MORVTEST" && w.size() == 1) {
			d.morvtest = true;
		} else if (key == "ARCHIVE") {
			item.kind = Item::ARCHIVE;
			parse_archive(d, item, w);
			d.items.push_back(item);
		} else if (key == manifest_keyword(MANIFEST_GENERIC) && w.size() > 1) {
			// From the inside out: the keyword's start, the blank behind it, the text's start. "
			// GENERIC  Copy?" gives 2, 9 and 11. The text is cut from the line itself, not from
			// the words, so blanks inside it stay as typed, and so does a #.
			size_t at = line.find_first_not_of(
				" \t", line.find_first_of(" \t", line.find_first_not_of(" \t")));

			item.kind = Item::GENERIC;
			item.question = " " + line.substr(at) + " ";
			// Drops blanks before the last one until a single blank ends the question: "Go?" typed
			// with two blanks behind it becomes " Go? ". A trailing tab stays, and check_question
			// refuses it.
			while (item.question.size() > 2 &&
			       item.question[item.question.size() - 2] == ' ')
				item.question.erase(item.question.size() - 2, 1);
			check_question(d, item);
			d.items.push_back(item);
		} else if (key == manifest_keyword(MANIFEST_LARGE_EXAMPLES) && w.size() == 1) {
			item.kind = Item::LARGE_EXAMPLES;
			d.items.push_back(item);
		} else if (key == "NEW-DISK" && w.size() == 1) {
			item.kind = Item::NEW_DISK;
			d.items.push_back(item);
		} else {
			// A known keyword with the wrong number of words lands here too, such as NEW-DISK 2.
			refuse(d, n, "not a line of a set description: " + line);
		}
	}
	return refusals.empty();
}
