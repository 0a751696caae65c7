// CHECKSET on a table of broken sets, one fault each, and the message each must give.
#include <cstdlib>
#include <gtest/gtest.h>

#include "harness.h"
#include "lzh_builder.h"

namespace {

// The kit's programs as the checker compares them: their bytes alone matter.
const std::string KIT_LHA = "the kit's LHA.EXE", KIT_TEST = "the kit's MORVTEST.EXE";

std::string archive(const std::vector<Entry> &entries)
{
	std::string a;

	for (const Entry &e : entries)
		a += level1(e);
	return a + '\0';
}

const std::string GOOD = archive({file("README.TXT", "hello\r\n")});

struct SetCase {
	const char *name;
	// Each disk's files, by name: DDISKnnn.ID as DOS text, archives, LHA.EXE.
	std::vector<std::map<std::string, std::string>> disks;
	std::vector<std::string> lines; // what CHECKSET says, its summary last
	int status;
};

std::map<std::string, std::string> disk(const std::string &manifest, int n = 1,
					std::map<std::string, std::string> more = {})
{
	char name[16];

	snprintf(name, sizeof(name), "DDISK%03d.ID", n);
	more[name] = manifest;
	if (!more.count("LHA.EXE"))
		more["LHA.EXE"] = KIT_LHA;
	return more;
}

Entry bad_crc()
{
	Entry e = file("README.TXT", "hello\r\n");

	e.crc = 0x1234;
	return e;
}

const std::string LONG_WORD(64, 'W'),
	LONG_QUESTION = std::string(70, 'q') + "\n" + std::string(60, 'q'), WIDE_LINE(81, 'q');

// clang-format off
const SetCase set_cases[] = {
	{"a sound set of two disks",
	 {disk("A.LZH \\A Alpha\r\nGENERIC Go on ?~\r\nEND\r\n", 1,
	       {{"A.LZH", GOOD}, {"MORVTEST.EXE", KIT_TEST}}),
	  disk("LARGE-EXAMPLES B.LZH \\EX0 Bravo LAST\r\n", 2, {{"B.LZH", GOOD}})},
	 {"2 disks checked: 0 problems, 0 warnings"}, 0},
	{"the vendor's title of two words",
	 {disk("APP.LZH \\APP Widget program\r\nEND\r\n", 1, {{"APP.LZH", GOOD}}),
	  disk("LAST", 2)},
	 {"disk 1, line 1, entry 2 (program): the data end inside the entry: the installation ends there",
	  "disk 2: the disk follows the set's last disk: the installer never asks for it",
	  "1 disks checked: 2 problems, 0 warnings"}, 2},
	{"a title of two words before a keyword",
	 {disk("APP.LZH \\APP Widget program\r\nEND Next\r\nLAST\r\n", 1, {{"APP.LZH", GOOD}})},
	 {"disk 1, line 1, entry 2 (program): word 2 spells a keyword, which the installer takes as a plain word here: a title of two words before it?",
	  "disk 1, line 1, entry 2 (program): the destination has no leading backslash: it is glued to the installation directory",
	  "disk 1, line 1, entry 2 (program): the archive is not on the disk",
	  "1 disks checked: 3 problems, 0 warnings"}, 2},
	{"the chain broken: no manifest on disk 2",
	 {disk("A.LZH \\A Alpha END", 1, {{"A.LZH", GOOD}}), {{"LHA.EXE", KIT_LHA}}},
	 {"disk 2: DDISK002.ID is missing: the END of the disk before asks for it",
	  "2 disks checked: 1 problems, 0 warnings"}, 2},
	{"no END nor LAST",
	 {disk("A.LZH \\A Alpha\r\n", 1, {{"A.LZH", GOOD}})},
	 {"disk 1: DDISK001.ID ends without END or LAST: the installation ends there",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"an archive missing from its disk",
	 {disk("A.LZH \\A Alpha END"), disk("LAST", 2, {{"A.LZH", GOOD}})},
	 {"disk 1, line 1, entry 1 (A.LZH): the archive is not on the disk",
	  "2 disks checked: 1 problems, 0 warnings"}, 2},
	{"LHA.EXE missing from a disk's root",
	 {disk("END"), {{"DDISK002.ID", "LAST"}}},
	 {"disk 2: LHA.EXE is not in the disk's root: the installer runs it from there",
	  "2 disks checked: 1 problems, 0 warnings"}, 2},
	{"a word over 63 characters",
	 {disk("A.LZH \\A " + LONG_WORD + " LAST", 1, {{"A.LZH", GOOD}})},
	 {"disk 1, line 1, entry 1 (A.LZH): word 3 is over 63 characters: the installer cuts it",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a question over 127 characters",
	 {disk("GENERIC " + LONG_QUESTION + "~ LAST")},
	 {"disk 1, line 1, entry 1 (GENERIC): the question is over 127 characters: the installer cuts it",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a line of a question over 80 characters",
	 {disk("GENERIC Go on\r\n" + WIDE_LINE + "~ LAST")},
	 {"disk 1, line 1, entry 1 (GENERIC): a line of the question is over 80 characters: the screen cuts it",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a question without its tilde",
	 {disk("GENERIC Go on ? LAST")},
	 {"disk 1, line 1, entry 1 (GENERIC): the question has no closing ~: the installer reads to the end",
	  "disk 1: DDISK001.ID ends without END or LAST: the installation ends there",
	  "1 disks checked: 2 problems, 0 warnings"}, 2},
	{"entries behind LAST",
	 {disk("LAST\r\nA.LZH \\A Alpha\r\n", 1, {{"A.LZH", GOOD}})},
	 {"disk 1: entries behind LAST, which the installer never reads",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a disk behind the last",
	 {disk("LAST"), disk("LAST", 2)},
	 {"disk 2: the disk follows the set's last disk: the installer never asks for it",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"an archive that fails its CRC",
	 {disk("A.LZH \\A Alpha LAST", 1, {{"A.LZH", archive({bad_crc()})}})},
	 {"disk 1, line 1, entry 1 (A.LZH): a CRC error in the archive: README.TXT",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a file that is no archive",
	 {disk("A.LZH \\A Alpha LAST", 1, {{"A.LZH", "not an archive at all, but text"}})},
	 {"disk 1, line 1, entry 1 (A.LZH): the file is not an LHA archive",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"an unpacked path longer than DOS allows",
	 {disk("A.LZH \\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE Alpha LAST", 1,
	       {{"A.LZH", archive({file("FFFFFFFF\\GGGGGGGG\\README.TXT", "hi")})}})},
	 {"disk 1, line 1, entry 1 (A.LZH): C:\\MRV\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\README.TXT: longer than DOS lets a path be",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a short path in a directory longer than DOS allows",
	 {disk("A.LZH \\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGG Alpha LAST", 1,
	       {{"A.LZH", archive({file("DOC\\A.TXT", "hi")})}})},
	 {"disk 1, line 1, entry 1 (A.LZH): C:\\MRV\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGG\\DOC\\A.TXT: longer than DOS lets a path be",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a destination DOS cannot name",
	 {disk("A.LZH \\LONGDIRECTORY Alpha LAST", 1, {{"A.LZH", GOOD}})},
	 {"disk 1, line 1, entry 1 (A.LZH): the destination is no DOS path: \\LONGDIRECTORY",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a destination without its backslash",
	 {disk("A.LZH ANIMATOR Alpha LAST", 1, {{"A.LZH", GOOD}})},
	 {"disk 1, line 1, entry 1 (A.LZH): the destination has no leading backslash: it is glued to the installation directory",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a destination that climbs out, with the boot files in its archive",
	 {disk("\r\n\r\nA.LZH \\.. Alpha LAST", 1,
	       {{"A.LZH", archive({file("AUTOEXEC.BAT", "@ECHO OFF\r\n")})}})},
	 {"disk 1, line 3, entry 1 (A.LZH): warning: the destination climbs out of the installation directory: \\..",
	  "disk 1, line 3, entry 1 (A.LZH): warning: the archive replaces the drive's boot file C:\\AUTOEXEC.BAT",
	  "1 disks checked: 0 problems, 2 warnings"}, 1},
	{"programs that are not the kit's own",
	 {disk("LAST", 1, {{"LHA.EXE", "another archiver"}, {"MORVTEST.EXE", "another test"}})},
	 {"disk 1: warning: LHA.EXE is not the kit's own: the installer runs it",
	  "disk 1: warning: MORVTEST.EXE is not the kit's own: the installer runs it",
	  "1 disks checked: 0 problems, 2 warnings"}, 1},
};
// clang-format on

class Broken : public ::testing::TestWithParam<SetCase> {};

TEST_P(Broken, SetsGiveTheirMessage)
{
	const SetCase &c = GetParam();
	std::string dir = scratch_for_current_test();

	write_file(dir + "/KIT/LHA.EXE", KIT_LHA);
	write_file(dir + "/KIT/MORVTEST.EXE", KIT_TEST);
	for (size_t d = 0; d < c.disks.size(); d++)
		for (const auto &[name, bytes] : c.disks[d])
			write_file(dir + "/SET/DISK" + std::to_string(d + 1) + "/" + name, bytes);
	std::string out = dir + "/out.txt";
	std::string cmd = "DOS_DRIVE_C='" + dir + "' '" CHECKSET_BIN "' '/K:C:\\KIT' 'C:\\SET' >'" +
			  out + "' 2>&1";
	int status = system(cmd.c_str());
	std::string text = read_file(out), want;

	for (const std::string &line : c.lines)
		want += line + "\r\n";
	EXPECT_EQ(text, want);
	EXPECT_EQ(WEXITSTATUS(status), c.status);
}

INSTANTIATE_TEST_SUITE_P(Checkset, Broken, ::testing::ValuesIn(set_cases), CaseName());

} // namespace
