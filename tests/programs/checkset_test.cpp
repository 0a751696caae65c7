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

// A question of 78 characters (the blank behind GENERIC among them) leaves its answer's echo
// in the row's last column, 79; one more puts it past the row.
const std::string LONG_WORD(64, 'W'), LONG_QUESTION(128, 'q'),
	FULL_ROW = " " + std::string(77, 'q'), WIDE_ROW = " " + std::string(78, 'q');
// Where DOS makes C:\MRV and what lies below it, the figure is the room the directory's 63
// characters after C:\ leave the installation directory beside the deepest folder:
// 66 - 2 ("C:") - 31 ("\AAAAAAAA\BBBBBBBB\CCCCCCCC\DOC") = 33, and
// 66 - 2 - 25 ("\AAAAAAAA\BBBBBBBB\CC\DOC") = 39, the installer's own.
const std::string DEEP = "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC", DEEP_39 = "\\AAAAAAAA\\BBBBBBBB\\CC";

// clang-format off
const SetCase set_cases[] = {
	{"a sound set of two disks",
	 {disk("A.LZH \\A Alpha\r\nGENERIC Go on ?~\r\nEND\r\n", 1,
	       {{"A.LZH", GOOD}, {"MORVTEST.EXE", KIT_TEST}}),
	  disk("LARGE-EXAMPLES B.LZH \\EX0 Bravo LAST\r\n", 2, {{"B.LZH", GOOD}})},
	 {"paths fit under an installation directory of up to 60 characters",
	  "2 disks checked: 0 problems, 0 warnings"}, 0},
	{"the vendor's title of two words",
	 {disk("APP.LZH \\APP Widget program\r\nEND\r\n", 1, {{"APP.LZH", GOOD}}),
	  disk("LAST", 2)},
	 {"disk 1, line 1, entry 2 (program): the data end inside the entry: the installation ends there",
	  "disk 2: the disk follows the set's last disk: the installer never asks for it",
	  "paths fit under an installation directory of up to 60 characters",
	  "1 disks checked: 2 problems, 0 warnings"}, 2},
	{"a title of two words before a keyword",
	 {disk("APP.LZH \\APP Widget program\r\nEND Next\r\nLAST\r\n", 1, {{"APP.LZH", GOOD}})},
	 {"disk 1, line 1, entry 2 (program): word 2 spells a keyword, which the installer takes as a plain word here: a title of two words before it?",
	  "disk 1, line 1, entry 2 (program): the destination has no leading backslash: it is glued to the installation directory",
	  "disk 1, line 1, entry 2 (program): the archive is not on the disk",
	  "paths fit under an installation directory of up to 60 characters",
	  "1 disks checked: 3 problems, 0 warnings"}, 2},
	{"the chain broken: no manifest on disk 2",
	 {disk("A.LZH \\A Alpha END", 1, {{"A.LZH", GOOD}}), {{"LHA.EXE", KIT_LHA}}},
	 {"disk 2: DDISK002.ID is missing: the END of the disk before asks for it",
	  "paths fit under an installation directory of up to 62 characters",
	  "2 disks checked: 1 problems, 0 warnings"}, 2},
	{"no END nor LAST",
	 {disk("A.LZH \\A Alpha\r\n", 1, {{"A.LZH", GOOD}})},
	 {"disk 1: DDISK001.ID ends without END or LAST: the installation ends there",
	  "paths fit under an installation directory of up to 62 characters",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"an archive missing from its disk",
	 {disk("A.LZH \\A Alpha END"), disk("LAST", 2, {{"A.LZH", GOOD}})},
	 {"disk 1, line 1, entry 1 (A.LZH): the archive is not on the disk",
	  "paths fit under an installation directory of up to 62 characters",
	  "2 disks checked: 1 problems, 0 warnings"}, 2},
	{"LHA.EXE missing from a disk's root",
	 {disk("END"), {{"DDISK002.ID", "LAST"}}},
	 {"disk 2: LHA.EXE is not in the disk's root: the installer runs it from there",
	  "paths fit under an installation directory of up to 64 characters",
	  "2 disks checked: 1 problems, 0 warnings"}, 2},
	{"a word over 63 characters",
	 {disk("A.LZH \\A " + LONG_WORD + " LAST", 1, {{"A.LZH", GOOD}})},
	 {"disk 1, line 1, entry 1 (A.LZH): word 3 is over 63 characters: the installer cuts it",
	  "paths fit under an installation directory of up to 62 characters",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a question over 127 characters",
	 {disk("GENERIC " + LONG_QUESTION + "~ LAST")},
	 {"disk 1, line 1, entry 1 (GENERIC): the question is over 127 characters: the installer cuts it",
	  "paths fit under an installation directory of up to 64 characters",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a question of two lines, its line break shown on its row",
	 {disk("GENERIC Go on\r\n[y/n] ?~ LAST")},
	 {"disk 1, line 1, entry 1 (GENERIC): the question holds a line break, which the installer shows as a character on the question's row",
	  "paths fit under an installation directory of up to 64 characters",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a question holding a tab",
	 {disk("GENERIC Go on\t[y/n] ?~ LAST")},
	 {"disk 1, line 1, entry 1 (GENERIC): the question holds a control character, which the installer shows as a character on the question's row",
	  "paths fit under an installation directory of up to 64 characters",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a question of 78 characters fills its row, its answer in the last column",
	 {disk("GENERIC" + FULL_ROW + "~ LAST")},
	 {"paths fit under an installation directory of up to 64 characters",
	  "1 disks checked: 0 problems, 0 warnings"}, 0},
	{"a question of 79 characters puts its answer past the row",
	 {disk("GENERIC" + WIDE_ROW + "~ LAST")},
	 {"disk 1, line 1, entry 1 (GENERIC): the question is over 78 characters: with its answer behind it, it does not fit the screen's row",
	  "paths fit under an installation directory of up to 64 characters",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a question without its tilde",
	 {disk("GENERIC Go on ? LAST")},
	 {"disk 1, line 1, entry 1 (GENERIC): the question has no closing ~: the installer reads to the end",
	  "disk 1: DDISK001.ID ends without END or LAST: the installation ends there",
	  "paths fit under an installation directory of up to 64 characters",
	  "1 disks checked: 2 problems, 0 warnings"}, 2},
	{"entries behind LAST",
	 {disk("LAST\r\nA.LZH \\A Alpha\r\n", 1, {{"A.LZH", GOOD}})},
	 {"disk 1, line 2, entry 2 (A.LZH): entries behind LAST, which the installer never reads",
	  "paths fit under an installation directory of up to 64 characters",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a disk behind the last",
	 {disk("LAST"), disk("LAST", 2)},
	 {"disk 2: the disk follows the set's last disk: the installer never asks for it",
	  "paths fit under an installation directory of up to 64 characters",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"an archive that fails its CRC",
	 {disk("A.LZH \\A Alpha LAST", 1, {{"A.LZH", archive({bad_crc()})}})},
	 {"disk 1, line 1, entry 1 (A.LZH): a CRC error in the archive: README.TXT",
	  "paths fit under an installation directory of up to 62 characters",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a file that is no archive",
	 {disk("A.LZH \\A Alpha LAST", 1, {{"A.LZH", "not an archive at all, but text"}})},
	 {"disk 1, line 1, entry 1 (A.LZH): the file is not an LHA archive",
	  "paths fit under an installation directory of up to 62 characters",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"an unpacked path longer than DOS allows",
	 {disk("A.LZH \\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE Alpha LAST", 1,
	       {{"A.LZH", archive({file("FFFFFFFF\\GGGGGGGG\\README.TXT", "hi")})}})},
	 {"disk 1, line 1, entry 1 (A.LZH): C:\\MRV\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\README.TXT: longer than DOS lets a path be",
	  "disk 1, line 1, entry 1 (A.LZH): warning: paths fit under an installation directory of up to 1 characters, and the installer takes 39: deeper, DOS cannot make \\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\README.TXT",
	  "1 disks checked: 1 problems, 1 warnings"}, 2},
	{"a short path in a directory longer than DOS allows",
	 {disk("A.LZH \\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGG Alpha LAST", 1,
	       {{"A.LZH", archive({file("DOC\\A.TXT", "hi")})}})},
	 {"disk 1, line 1, entry 1 (A.LZH): C:\\MRV\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGG\\DOC\\A.TXT: longer than DOS lets a path be",
	  "disk 1, line 1, entry 1 (A.LZH): warning: paths fit under an installation directory of up to 1 characters, and the installer takes 39: deeper, DOS cannot make \\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGG\\DOC\\A.TXT",
	  "1 disks checked: 1 problems, 1 warnings"}, 2},
	{"a set that fits under C:\\MRV but not under 39 characters, the deepest on disk 2",
	 {disk("A.LZH \\A Alpha END", 1, {{"A.LZH", GOOD}}),
	  disk("\r\nB.LZH \\B Bravo\r\nC.LZH " + DEEP + " Charlie LAST", 2,
	       {{"B.LZH", GOOD}, {"C.LZH", archive({file("DOC\\README.TXT", "hi"), file("X.TXT", "x")})}})},
	 {"disk 2, line 3, entry 2 (C.LZH): warning: paths fit under an installation directory of up to 33 characters, and the installer takes 39: deeper, DOS cannot make " + DEEP + "\\DOC\\README.TXT",
	  "2 disks checked: 0 problems, 1 warnings"}, 1},
	{"a set that fits under 39 characters exactly",
	 {disk("A.LZH " + DEEP_39 + " Alpha LAST", 1, {{"A.LZH", archive({file("DOC\\A.TXT", "hi")})}})},
	 {"paths fit under an installation directory of up to 39 characters",
	  "1 disks checked: 0 problems, 0 warnings"}, 0},
	{"a destination DOS cannot name",
	 {disk("A.LZH \\LONGDIRECTORY Alpha LAST", 1, {{"A.LZH", GOOD}})},
	 {"disk 1, line 1, entry 1 (A.LZH): the destination is no DOS path: \\LONGDIRECTORY",
	  "paths fit under an installation directory of up to 50 characters",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a destination without its backslash",
	 {disk("A.LZH ANIMATOR Alpha LAST", 1, {{"A.LZH", GOOD}})},
	 {"disk 1, line 1, entry 1 (A.LZH): the destination has no leading backslash: it is glued to the installation directory",
	  "paths fit under an installation directory of up to 56 characters",
	  "1 disks checked: 1 problems, 0 warnings"}, 2},
	{"a destination that climbs out, with the boot files in its archive",
	 {disk("\r\n\r\nA.LZH \\.. Alpha LAST", 1,
	       {{"A.LZH", archive({file("AUTOEXEC.BAT", "@ECHO OFF\r\n")})}})},
	 {"disk 1, line 3, entry 1 (A.LZH): warning: the destination climbs out of the installation directory: \\..",
	  "disk 1, line 3, entry 1 (A.LZH): warning: the archive replaces the drive's boot file C:\\AUTOEXEC.BAT",
	  "paths fit under an installation directory of up to 64 characters",
	  "1 disks checked: 0 problems, 2 warnings"}, 1},
	{"programs that are not the kit's own",
	 {disk("LAST", 1, {{"LHA.EXE", "another archiver"}, {"MORVTEST.EXE", "another test"}})},
	 {"disk 1: warning: LHA.EXE is not the kit's own: the installer runs it",
	  "disk 1: warning: MORVTEST.EXE is not the kit's own: the installer runs it",
	  "paths fit under an installation directory of up to 64 characters",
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
