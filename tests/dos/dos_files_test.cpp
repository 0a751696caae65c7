// LHAPACK.EXE and LHA.EXE on FAT images in DOSBox, as a vendor's PC holds files: hidden,
// system and read-only files packed and given back with their attributes, wildcards as DOS's
// find first selects, a folder of thousands of files, and little memory left.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

#include "dosbox.h"
#include "harness.h"
#include "lha_support.h"

namespace fs = std::filesystem;

namespace {

#define NEED_DOSBOX_AND_MTOOLS()                                                             \
	do {                                                                                 \
		std::string missing_ = dosbox_missing();                                     \
		if (!missing_.empty())                                                       \
			GTEST_SKIP() << missing_;                                            \
		if (system("command -v mattrib >/dev/null 2>&1") != 0)                       \
			GTEST_SKIP() << "mtools is not installed (Debian's package mtools)"; \
	} while (0)

bool run_quietly(const std::string &command)
{
	return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A file of a FAT image: its path there, what it holds, the attributes mattrib gives it.
struct ImageFile {
	std::string path; // "SRC/HID.TXT"; a path ending in '/' is a directory
	std::string content;
	std::string attributes; // mattrib's switches: "+h +r", or ""
};

// A 1.44 MB image at image holding files, made by mtools.
bool make_image(const std::string &image, const std::vector<ImageFile> &files)
{
	std::string scratch = image + ".file";

	fs::remove(image);
	if (!run_quietly("mformat -C -f 1440 -i '" + image + "' ::"))
		return false;
	for (const ImageFile &f : files) {
		std::string at = "::/" + f.path;

		if (f.path.back() == '/') {
			at.pop_back();
			if (!run_quietly("mmd -i '" + image + "' '" + at + "'"))
				return false;
		} else {
			write_file(scratch, f.content);
			if (!run_quietly("mcopy -i '" + image + "' '" + scratch + "' '" + at + "'"))
				return false;
		}
		if (!f.attributes.empty() &&
		    !run_quietly("mattrib -i '" + image + "' " + f.attributes + " '" + at + "'"))
			return false;
	}
	return true;
}

// Each file's and directory's attribute letters on the image, as mattrib lists them: "A  HR".
std::map<std::string, std::string> image_attributes(const std::string &image)
{
	std::map<std::string, std::string> out;
	std::istringstream in(output_of("mattrib -i '" + image + "' -/ ::/"));
	std::string line;

	// Each line: the attribute columns, then "::/PATH".
	while (std::getline(in, line)) {
		size_t at = line.find("::/");

		if (at == std::string::npos || at + 3 == line.size())
			continue;
		std::string attrs = line.substr(0, at);
		std::string letters;
		for (char c : attrs)
			if (c != ' ')
				letters += c;
		std::sort(letters.begin(), letters.end());
		out[line.substr(at + 3)] = letters;
	}
	return out;
}

// Lines of a batch that keep each command's exit code in L:\NAME.RC, as one line for each
// level it reaches. (DOSBox's shell makes a redirection's file even where the IF is false:
// appending keeps what the others wrote.)
std::string recorded(const std::string &name, const std::string &command)
{
	std::string lines = command + " >L:\\" + name + ".OUT\n";

	for (int code = 1; code <= 4; code++)
		lines += "if errorlevel " + std::to_string(code) + " echo " + std::to_string(code) +
			 " >>L:\\" + name + ".RC\n";
	return lines;
}

int exit_code(const DosboxDrives &dos, const std::string &name)
{
	std::string rc = dos.dir + "/L/" + name + ".RC";
	std::string text = path_exists(rc) ? read_file(rc) : "";

	return (int)std::count(text.begin(), text.end(), '\n');
}

std::string output(const DosboxDrives &dos, const std::string &name)
{
	return read_file(dos.dir + "/L/" + name + ".OUT");
}

const std::vector<ImageFile> SOURCE = {
	{"SRC/", "", ""},
	{"SRC/PLAIN.TXT", "plain\r\n", ""},
	{"SRC/RO.TXT", "read-only\r\n", "+r"},
	{"SRC/HID.TXT", "hidden\r\n", "+h"},
	{"SRC/SYS.TXT", "system\r\n", "+s"},
	{"SRC/ROHID.TXT", "read-only and hidden\r\n", "+r +h"},
	{"SRC/NOTE.DOC", "not a text\r\n", "+h"},
	// DOSBox 0.74 finds no path through a hidden directory, where DOS does: read-only here.
	{"SRC/RODIR/", "", "+r"},
	{"SRC/RODIR/IN.TXT", "in a read-only directory\r\n", "-a"},
};

// mtools' letters for each attribute bit the kit keeps; a file mcopy made has A. Directories
// too, or files alone.
std::map<std::string, std::string> expected_attributes(bool directories)
{
	std::map<std::string, std::string> out;

	for (const ImageFile &f : SOURCE) {
		if (f.path.back() == '/' && !directories)
			continue;
		std::string path = f.path, letters = f.path.back() == '/' ? "" : "A";

		if (path.back() == '/')
			path.pop_back();
		for (size_t i = 0; i + 1 < f.attributes.size(); i += 3) {
			char sign = f.attributes[i], c = (char)toupper(f.attributes[i + 1]);

			if (sign == '+')
				letters += c;
			else if (letters.find(c) != std::string::npos)
				letters.erase(letters.find(c), 1);
		}
		std::sort(letters.begin(), letters.end());
		out[path] = letters;
	}
	return out;
}

// The letters of an attribute byte, as mattrib shows them.
std::string letters_of(unsigned attribute)
{
	std::string out;

	for (const auto &[bit, letter] :
	     {std::pair{0x20u, 'A'}, {0x02u, 'H'}, {0x01u, 'R'}, {0x04u, 'S'}})
		if (attribute & bit)
			out += letter;
	return out;
}

// Packed by LHAPACK.EXE from one image, unpacked by LHA.EXE onto a fresh one: every file, with
// its bytes and its read-only, hidden, system and archive bits. DOSBox 0.74 gives a directory
// no attributes (its 4301h changes nothing, its 39h makes them plain): the header keeps them.
TEST(DosFiles, HiddenSystemAndReadOnlyFilesComeBackWithTheirAttributes)
{
	NEED_DOSBOX_AND_MTOOLS();
	std::string dir = scratch_for_current_test();
	DosboxDrives dos = dosbox_drives(dir, "C");

	ASSERT_TRUE(make_image(dir + "/d.img", SOURCE));
	ASSERT_TRUE(make_image(dir + "/e.img", {}));
	dos.images['D'] = {"d.img"};
	dos.images['E'] = {"e.img"};
	dos.tools = {"LHA.EXE"};
	dos.start_drive = 'D';
	dos.batch = recorded("PACK", "P:\\LHAPACK.EXE C:\\ALL.LZH SRC") +
		    recorded("ONE", "P:\\LHAPACK.EXE C:\\ONE.LZH SRC\\HID.TXT") +
		    recorded("UNPACK", "P:\\LHA.EXE X C:\\ALL.LZH E:\\");
	DosRun run = run_in_dosbox(dos, "LHAPACK.EXE", "", false);

	ASSERT_NE(run.status, -1) << run.dosbox_output;
	EXPECT_EQ(exit_code(dos, "PACK"), 0) << output(dos, "PACK");
	EXPECT_EQ(exit_code(dos, "ONE"), 0) << output(dos, "ONE");
	EXPECT_EQ(exit_code(dos, "UNPACK"), 0) << output(dos, "UNPACK");
	// lhasa finds every file of the tree, each with its bytes.
	ASSERT_EQ(lhasa_unpack(dos.drive('C') + "/ALL.LZH", dir + "/lhasa"), 0);
	for (const ImageFile &f : SOURCE)
		if (f.path.back() != '/') {
			std::string lower = f.path;
			for (char &c : lower)
				c = (char)tolower(c);
			EXPECT_EQ(read_file(dir + "/lhasa/" + lower), f.content) << f.path;
		}
	std::vector<LhasaEntry> one = lhasa_entries(read_file(dos.drive('C') + "/ONE.LZH"), true);
	ASSERT_EQ(one.size(), 1u);
	EXPECT_EQ(one[0].path, "src/hid.txt");
	std::map<std::string, std::string> stored, unpacked = image_attributes(dir + "/e.img");
	for (const DecodedEntry &e : decode_archive(read_file(dos.drive('C') + "/ALL.LZH")).entries)
		stored[dos_key(e.header.path)] = letters_of(e.header.attribute);
	EXPECT_EQ(stored, expected_attributes(true));
	for (const ImageFile &f : SOURCE)
		if (f.path.back() == '/')
			unpacked.erase(f.path.substr(0, f.path.size() - 1));
	EXPECT_EQ(unpacked, expected_attributes(false));
	for (const ImageFile &f : SOURCE)
		if (f.path.back() != '/')
			EXPECT_EQ(output_of("mtype -i '" + dir + "/e.img' '::/" + f.path + "'"),
				  f.content)
				<< f.path;
}

// SRC\*.TXT packs exactly the text files, the hidden one among them, in DOSBox as on the
// emulated PC; a pattern that matches nothing ends with 2 on both.
TEST(DosFiles, WildcardsSelectTheSameFilesOnBothTargets)
{
	NEED_DOSBOX_AND_MTOOLS();
	std::string dir = scratch_for_current_test();
	const std::vector<ImageFile> files = {
		{"SRC/", "", ""},
		{"SRC/A.TXT", "a\r\n", ""},
		{"SRC/BB.TXT", "bb\r\n", ""},
		{"SRC/HID.TXT", "hidden\r\n", "+h"},
		{"SRC/E.BIN", "e\r\n", ""},
		{"SRC/TXT/", "", ""},
		{"SRC/TXT/D.TXT", "d\r\n", ""},
	};
	DosboxDrives dos = dosbox_drives(dir + "/dos", "C");
	std::string host = dir + "/host";

	ASSERT_TRUE(make_image(dos.dir + "/d.img", files));
	dos.images['D'] = {"d.img"};
	dos.start_drive = 'D';
	dos.batch = recorded("TXT", "P:\\LHAPACK.EXE C:\\TXT.LZH SRC\\*.TXT") +
		    recorded("NONE", "P:\\LHAPACK.EXE C:\\NONE.LZH SRC\\*.EXE");
	DosRun run = run_in_dosbox(dos, "LHAPACK.EXE", "", false);
	for (const ImageFile &f : files)
		if (f.path.back() == '/')
			fs::create_directories(host + "/" + f.path);
		else
			write_file(host + "/" + f.path, f.content);
	std::string cmd = "cd '" + host + "' && DOS_DRIVE_C='" + host + "' '" LHAPACK_BIN "' ";
	int txt = system((cmd + "TXT.LZH 'SRC\\*.TXT' >/dev/null").c_str());
	int none = system((cmd + "NONE.LZH 'SRC\\*.EXE' >/dev/null").c_str());

	ASSERT_NE(run.status, -1) << run.dosbox_output;
	EXPECT_EQ(exit_code(dos, "TXT"), 0) << output(dos, "TXT");
	EXPECT_EQ(exit_code(dos, "NONE"), 2) << output(dos, "NONE");
	EXPECT_NE(output(dos, "NONE").find("nothing matches SRC\\*.EXE"), std::string::npos);
	EXPECT_FALSE(path_exists(dos.drive('C') + "/NONE.LZH"));
	EXPECT_EQ(WEXITSTATUS(txt), 0);
	EXPECT_EQ(WEXITSTATUS(none), 2);
	EXPECT_FALSE(path_exists(host + "/NONE.LZH"));
	const std::vector<std::string> want = {"src/a.txt", "src/bb.txt", "src/hid.txt"};
	for (const std::string &archive : {dos.drive('C') + "/TXT.LZH", host + "/TXT.LZH"}) {
		std::vector<std::string> paths;

		for (const LhasaEntry &e : lhasa_entries(read_file(archive), true)) {
			paths.push_back(e.path);
			EXPECT_TRUE(e.data_ok) << archive << ": " << e.path;
		}
		EXPECT_EQ(paths, want) << archive;
	}
}

// A folder of 5,000 files packed by LHAPACK.EXE in DOSBox, each name one record of the store:
// lhasa gives every file back.
TEST(DosFiles, AFolderOfFiveThousandFilesIsPackedWhole)
{
	NEED_DOSBOX_AND_MTOOLS();
	std::string dir = scratch_for_current_test();
	DosboxDrives dos = dosbox_drives(dir + "/dos", "C");
	const int files = 5000;
	char name[16];

	for (int i = 0; i < files; i++) {
		snprintf(name, sizeof(name), "%05d.TXT", i);
		write_file(dos.drive('C') + "/MANY/" + name, std::string(name) + "\r\n");
	}
	dos.batch = recorded("MANY", "P:\\LHAPACK.EXE /M0 MANY.LZH MANY");
	dos.timeout = 300;
	DosRun run = run_in_dosbox(dos, "LHAPACK.EXE", "", false);

	ASSERT_NE(run.status, -1) << run.dosbox_output;
	ASSERT_EQ(exit_code(dos, "MANY"), 0) << output(dos, "MANY").substr(0, 2000);
	ASSERT_EQ(lhasa_unpack(dos.drive('C') + "/MANY.LZH", dir + "/lhasa"), 0);
	int count = 0;
	for (const auto &e : fs::directory_iterator(dir + "/lhasa/many")) {
		std::string n = e.path().filename().string();

		for (char &c : n)
			c = (char)toupper(c);
		EXPECT_EQ(read_file(e.path().string()), n + "\r\n");
		count++;
	}
	EXPECT_EQ(count, files);
}

// With too little memory each program says how much more it needs and how much DOS has, in
// KB, and ends with its own code: what it needs is more than DOS has.
TEST(DosFiles, TooLittleMemoryIsToldWithWhatIsNeededAndWhatDosHas)
{
	NEED_DOSBOX_AND_MTOOLS();
	std::string dir = scratch_for_current_test();
	DosboxDrives dos = dosbox_drives(dir, "C");
	const struct {
		const char *name, *kb, *command;
		int status;
	} rows[] = {
		{"LHAPACK", "150", "P:\\LHAPACK.EXE /M5 C:\\T.LZH IN", 4},
		{"PACKBEST", "340", "P:\\LHAPACK.EXE /M7 /B C:\\T.LZH IN", 4},
		// Room for the program, its buffer and one block of 512 names, not for two.
		{"NAMES", "78", "P:\\LHAPACK.EXE /M0 C:\\T.LZH MANY", 4},
		{"LHA", "64", "P:\\LHA.EXE X C:\\A.LZH C:\\OUT", 3},
		{"CHECKSET", "64", "P:\\CHECKSET.EXE C:\\IN", 3},
	};

	write_file(dos.drive('C') + "/IN/TEXT.TXT", "a text to pack\r\n");
	write_file(dos.drive('C') + "/A.LZH", "");
	for (int i = 0; i < 1500; i++)
		write_file(dos.drive('C') + "/MANY/" + std::to_string(i) + ".TXT", "");
	dos.tools = {"LOWMEM.COM", "LHA.EXE", "CHECKSET.EXE"};
	for (const auto &r : rows)
		dos.batch += recorded(r.name,
				      std::string("P:\\LOWMEM.COM ") + r.kb + " " + r.command);
	DosRun run = run_in_dosbox(dos, "LHAPACK.EXE", "", false);

	ASSERT_NE(run.status, -1) << run.dosbox_output;
	for (const auto &r : rows) {
		std::string said = output(dos, r.name);
		size_t at = said.find("not enough memory");
		long need = -1, has = -1;

		EXPECT_EQ(exit_code(dos, r.name), r.status) << r.name << ": " << said;
		ASSERT_NE(at, std::string::npos) << r.name << ": " << said;
		at = said.find("it needs ", at);
		ASSERT_NE(at, std::string::npos) << r.name << ": " << said;
		ASSERT_EQ(sscanf(said.c_str() + at, "it needs %ld KB more, DOS has %ld KB", &need,
				 &has),
			  2)
			<< r.name << ": " << said;
		EXPECT_GT(need, has) << r.name << ": " << said;
		EXPECT_LT(has, atol(r.kb)) << r.name << ": " << said;
	}
	EXPECT_FALSE(path_exists(dos.drive('C') + "/T.LZH"));
}

} // namespace
