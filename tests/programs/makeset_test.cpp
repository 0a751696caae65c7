// makeset and tools/check-set: the refusals, one set built twice, a generated product installed from 720 KB disks.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "dosbox_x.h"
#include "harness.h"
#include "keys.h"
#include "sample_set.h"

namespace fs = std::filesystem;

namespace {

struct Made {
	int status = -1;
	std::string out, err;
};

// makeset on DESCRIPTION into OUTPUT, the kit's DOS programs from the dos preset, with more
// options and with settings (NAME=VALUE ...) before it; its standard output and error beside
// OUTPUT, never in it.
Made makeset(const std::string &description, const std::string &output,
	     const std::string &options = "", const std::string &settings = "")
{
	std::string log = output + ".log",
		    cmd = "env -u SOURCE_DATE_EPOCH " + settings +
			  " '" MAKESET_BIN "' --kit '" DOS_PROGRAMS_DIR "' " + options + " ";
	Made m;

	cmd += "'" + description + "' '" + output + "' >'" + log + ".out' 2>'" + log + ".err'";
	int status = system(cmd.c_str());
	m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	m.out = read_file(log + ".out");
	m.err = read_file(log + ".err");
	return m;
}

// The emulated PC's disks beside the DOS ones. The generated product's folders lie deeper than
// the installer's longest directory leaves room for: its warning is expected.
const std::string HOST_DISKS = "--host-kit '" HOST_BIN_DIR "' --accept-warnings";

struct Checked {
	int status = -1;
	std::string report;
};

Checked check_set(const std::string &set, bool kit = true)
{
	std::string log = set + ".check";
	std::string cmd = "CHECKSET='" CHECKSET_BIN "' '" CHECK_SET "' " +
			  std::string(kit ? "--kit '" DOS_PROGRAMS_DIR "' " : "") + "'" + set +
			  "' >'" + log + "' 2>&1";
	int status = system(cmd.c_str());

	return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(log)};
}

bool have_mtools()
{
	return system("command -v mformat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1") ==
	       0;
}

// ---- The refusals: each a description the installer would misread, or a tree DOS cannot hold.

// A question of 77 characters: with the blank before it and the one behind it 79, one over
// the 78 that leave the answer's echo on the row. A word one over the manifest's 63.
const std::string WIDE_QUESTION(77, 'q'), LONG_WORD(64, 'W');
// Seven components of a destination: \MRV and these are 69 characters, six over DOS's 63.
const std::string DEEP = "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGG";
// Six and a short one: 4 + 58 characters, so that only what lies below it is too long.
const std::string DEEP_ENOUGH =
	"\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGG";

// Bytes no packer shrinks: a generator of our own, the same on every run.
std::string noise(size_t bytes, uint32_t seed)
{
	std::string s(bytes, '\0');

	for (char &c : s) {
		seed ^= seed << 13;
		seed ^= seed >> 17;
		seed ^= seed << 5;
		c = (char)(seed >> 24);
	}
	return s;
}

struct Refusal {
	const char *name;
	std::string description;		  // SET.TXT
	std::map<std::string, std::string> files; // the product tree beside it, by path
	std::vector<std::string> messages;	  // each behind "makeset: "
	std::map<std::string, std::string> links =
		{}; // symbolic links in the tree, to their targets
};

const std::map<std::string, std::string> APP = {{"app/WIDGET.TXT", "Widget\r\n"}};

std::map<std::string, std::string> with(std::map<std::string, std::string> files)
{
	files.insert(APP.begin(), APP.end());
	return files;
}

// clang-format off
const Refusal refusals[] = {
	{"the vendor's title of two words",
	 "ARCHIVE APP.LZH app \\APP Widget program\n", APP,
	 {"SET.TXT line 1: a destination or title must be one word, or the installer reads the next as an archive: Widget program"}},
	{"a destination with a blank",
	 "ARCHIVE APP.LZH app \\MY APP Widget\n", APP,
	 {"SET.TXT line 1: a destination or title must be one word, or the installer reads the next as an archive: APP Widget"}},
	{"a word over 63 characters",
	 "ARCHIVE APP.LZH app \\APP " + LONG_WORD + "\n", APP,
	 {"SET.TXT line 1: the title is over 63 characters: " + LONG_WORD}},
	{"an archive named as a keyword",
	 "ARCHIVE APP.LZH app \\APP Widget\nARCHIVE END app \\END Ending\n", APP,
	 {"SET.TXT line 2: the archive's name spells a keyword of the manifest: END"}},
	{"a question carried on to a second line",
	 "ARCHIVE APP.LZH app \\APP Widget\nGENERIC Install the data [y/n] ?\n+ (a further megabyte)\n",
	 APP, {"SET.TXT line 3: a question is one line: the installer writes a line break as a character on the question's row, so no + line carries it on"}},
	{"a question wider than its row with its answer",
	 "# the data\n\nGENERIC " + WIDE_QUESTION + "\nARCHIVE APP.LZH app \\APP Widget\n", APP,
	 {"SET.TXT line 3: the question is 79 characters with its blanks: the installer centres it on one row of 80, its answer behind it, so 78 fit"}},
	{"a tilde inside a question",
	 "GENERIC Go on ~ or not [y/n] ?\nARCHIVE APP.LZH app \\APP Widget\n", APP,
	 {"SET.TXT line 1: a question cannot hold a ~: it ends the question"}},
	{"a question of two lines with a tilde",
	 "GENERIC Go on ~ or not\n+ [y/n] ?\nMORVTEST\nARCHIVE APP.LZH app \\APP Widget\n", APP,
	 {"SET.TXT line 1: a question cannot hold a ~: it ends the question",
	  "SET.TXT line 2: a question is one line: the installer writes a line break as a character on the question's row, so no + line carries it on"}},
	{"a tab inside a question",
	 "GENERIC Go on\t[y/n] ?\nARCHIVE APP.LZH app \\APP Widget\n", APP,
	 {"SET.TXT line 1: the question holds a control character (a tab?), which the installer shows as a character on the question's row"}},
	{"a switch lhapack does not know",
	 "ARCHIVE APP.LZH app \\APP Widget /M7 /M8\n", APP,
	 {"SET.TXT line 1: an unknown switch: /M8 (lhapack's are /M0 /M5 /M6 /M7 /H0 /H1 /H2 /B)"}},
	{"a switch in place of the title",
	 "ARCHIVE APP.LZH app \\APP /M7\n", APP,
	 {"SET.TXT line 1: ARCHIVE needs a name, a folder, a destination and a title"}},
	{"a destination without its leading backslash",
	 "ARCHIVE APP.LZH app APP Widget\n", APP,
	 {"SET.TXT line 1: the destination needs its leading backslash, or it is glued to the installation directory: APP"}},
	{"a destination too long for DOS",
	 "ARCHIVE APP.LZH app " + DEEP + " Widget\n", APP,
	 {"SET.TXT line 1: the destination is too long for DOS under C:\\MRV: " + DEEP}},
	{"a destination of a name longer than 8.3",
	 "ARCHIVE APP.LZH app \\APP\\WIDGETPROGRAM Widget\n", APP,
	 {"SET.TXT line 1: the destination is no DOS path: \\APP\\WIDGETPROGRAM"}},
	{"a destination of two dots in a name",
	 "ARCHIVE APP.LZH app \\APP.V1.2 Widget\n", APP,
	 {"SET.TXT line 1: the destination is no DOS path: \\APP.V1.2"}},
	{"a folder below the destination too long for DOS",
	 "ARCHIVE APP.LZH app " + DEEP_ENOUGH + " Widget\n", with({{"app/doc/HELP.TXT", "Help\r\n"}}),
	 {"SET.TXT line 1: the path is too long for DOS under C:\\MRV" + DEEP_ENOUGH + ": DOC\\HELP.TXT"}},
	{"a file name DOS cannot hold",
	 "ARCHIVE APP.LZH app \\APP Widget\n",
	 with({{"app/read me.txt", "x"}, {"app/widgetprogram.txt", "y"}}),
	 {"SET.TXT line 1: DOS cannot hold the name app/read me.txt",
	  "SET.TXT line 1: DOS cannot hold the name app/widgetprogram.txt"}},
	{"two names DOS would make one",
	 "ARCHIVE APP.LZH app \\APP Widget\n",
	 with({{"app/doc/Help.txt", "a"}, {"app/doc/HELP.TXT", "b"}}),
	 {"SET.TXT line 1: DOS would make one file of app/doc/HELP.TXT and app/doc/Help.txt"}},
	{"a symbolic link that makes a folder hold itself, and one to nothing",
	 "ARCHIVE APP.LZH app \\APP Widget\n", APP,
	 {"SET.TXT line 1: a symbolic link to nothing: app/GONE.TXT",
	  "SET.TXT line 1: a symbolic link makes a folder hold itself: app/doc/UP"},
	 {{"app/GONE.TXT", "NOWHERE.TXT"}, {"app/doc/UP", ".."}}},
	// Found only once the files are packed: still nothing written.
	{"a file larger than a disk",
	 "DISK-SIZE 360\nARCHIVE APP.LZH app \\APP Widget\nARCHIVE DATA.LZH data \\DATA Data\n",
	 with({{"data/SMALL.DAT", "small"}, {"data/NOISE.DAT", noise(400000, 19)}}),
	 {"SET.TXT line 3: a file too large for one disk, even packed (400036 bytes): data/NOISE.DAT"}},
};
// clang-format on

// By its name in CTest's list, not as bytes.
void PrintTo(const Refusal &r, std::ostream *os)
{
	*os << r.name;
}

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, NamesTheLineAndWritesNothing)
{
	const Refusal &c = GetParam();
	std::string dir = scratch_for_current_test(), want;

	write_file(dir + "/vendor/SET.TXT", c.description);
	for (const auto &[path, bytes] : c.files)
		write_file(dir + "/vendor/" + path, bytes);
	for (const auto &[path, target] : c.links) {
		fs::create_directories(fs::path(dir + "/vendor/" + path).parent_path());
		fs::create_symlink(target, dir + "/vendor/" + path);
	}
	for (const std::string &m : c.messages)
		want += "makeset: " + m + "\n";
	want += "makeset: nothing written\n";

	Made m = makeset(dir + "/vendor/SET.TXT", dir + "/out");
	EXPECT_EQ(m.err, want);
	EXPECT_EQ(m.status, 1);
	EXPECT_FALSE(fs::exists(dir + "/out"));
}

INSTANTIATE_TEST_SUITE_P(Makeset, Refused, testing::ValuesIn(refusals), CaseName());

// A set made before stays as it was when the next description is refused after packing.
TEST(Makeset, ARefusalAfterPackingLeavesTheEarlierSetAsItWas)
{
	if (!have_mtools())
		GTEST_SKIP()
			<< "mtools is not installed (Debian's package mtools): no floppy images";
	std::string dir = scratch_for_current_test();

	write_file(dir + "/vendor/app/WIDGET.TXT", "Widget\r\n");
	write_file(dir + "/vendor/SET.TXT", "DISK-SIZE 360\nARCHIVE APP.LZH app \\APP Widget\n");
	Made first = makeset(dir + "/vendor/SET.TXT", dir + "/out");
	ASSERT_EQ(first.status, 0) << first.err;
	std::map<std::string, std::string> before = host_tree(dir + "/out");

	write_file(dir + "/vendor/app/NOISE.DAT", noise(400000, 7));
	Made second = makeset(dir + "/vendor/SET.TXT", dir + "/out");
	EXPECT_EQ(second.status, 1);
	EXPECT_EQ(second.err, "makeset: SET.TXT line 2: a file too large for one disk, even packed "
			      "(400036 bytes): app/NOISE.DAT\nmakeset: nothing written\n");
	EXPECT_EQ(host_tree(dir + "/out"), before);
}

// ---- A generated product: several hundred files in nested folders, text and noise.

const char *const WORDS[] = {
	"the",	  "renderer", "draws",	 "each",   "polygon", "of",	"a",	   "model",
	"with",	  "its",      "texture", "and",	   "light",   "camera", "moves",   "along",
	"path",	  "frame",    "by",	 "key",	   "spline",  "shader", "palette", "colour",
	"vertex", "edge",     "face",	 "normal", "scene",   "object",
};

// Lines of words, CR LF, as a product's documentation is: a packer shrinks it well.
std::string text(size_t bytes, uint32_t seed)
{
	std::string s, line;
	std::string r = noise(bytes + 1, seed);

	for (size_t i = 0; s.size() < bytes; i++) {
		line += WORDS[(unsigned char)r[i % r.size()] % std::size(WORDS)];
		if (line.size() > 60 || i % 97 == 96) {
			s += line + "\r\n";
			line.clear();
		} else {
			line += ' ';
		}
	}
	s.resize(bytes);
	return s;
}

struct Folder {
	const char *path; // under the product tree, host names
	int files;
	const char *pattern; // the files' names, numbered
	size_t bytes;	     // the largest; each file some fraction of it
	int noise_every;     // every n-th file noise, the others text (0: text only)
};

// Five archives' folders: core, data (noise that spreads over disks), extras behind the
// GENERIC gate, ex0 and ex1 behind LARGE-EXAMPLES.
const Folder PRODUCT[] = {
	{"core", 6, "readme%d.txt", 3000, 0},
	{"core/bin", 12, "tool%02d.exe", 24000, 1},
	{"core/doc", 30, "page%02d.txt", 9000, 0},
	{"core/doc/guide", 25, "guide%02d.txt", 12000, 5},
	{"core/doc/guide/chap1", 12, "sect%02d.txt", 6000, 0},
	{"core/doc/guide/chap2", 12, "sect%02d.txt", 6000, 4},
	{"core/doc/guide/chap2/figures", 15, "fig%02d.pcx", 16000, 1},
	{"core/doc/ref", 20, "ref%02d.txt", 5000, 0},
	{"core/shaders", 40, "shade%02d.sh", 1500, 0},
	{"core/empty", 0, "", 0, 0},
	{"data", 8, "index%d.txt", 4000, 0},
	{"data/level1", 30, "mesh%02d.dat", 30000, 1},
	{"data/level1/level2", 30, "tex%02d.dat", 28000, 2},
	{"data/level1/level2/level3", 20, "deep%02d.dat", 12000, 3},
	{"extras", 30, "extra%02d.txt", 8000, 3},
	{"extras/fonts", 25, "font%02d.fnt", 10000, 2},
	{"ex0", 20, "scene%02d.scn", 12000, 2},
	{"ex0/frames", 20, "frame%02d.flc", 9000, 1},
	{"ex1", 25, "model%02d.obj", 8000, 3},
	{"ex1/parts", 20, "part%02d.obj", 4000, 0},
};

const std::string PRODUCT_DESCRIPTION =
	"# A generated product of several hundred files on 720 KB disks.\n"
	"DISK-SIZE 720\n"
	"MORVTEST\n"
	"ARCHIVE CORE.LZH product/core \\CORE Core\n"
	"ARCHIVE DATA.LZH product/data \\DATA\\SETS Data /M7\n"
	// 76 characters, 78 with the blanks around them: the answer lands in the row's last column.
	"GENERIC Install the extras, their fonts and the examples (one more megabyte) [y/n] ?\n"
	"ARCHIVE EXTRAS.LZH product/extras \\EXTRAS Extras /M6 /H2\n"
	"LARGE-EXAMPLES\n"
	"ARCHIVE EX0.LZH product/ex0 \\EX0 Example /H0\n"
	"ARCHIVE EX1.LZH product/ex1 \\EX1 Example /M0\n";

// Where each archive's folder unpacks under C:\MRV.
const Unpacked PRODUCT_ARCHIVES[] = {
	{"product/core", "CORE"}, {"product/data", "DATA/SETS"}, {"product/extras", "EXTRAS"},
	{"product/ex0", "EX0"},	  {"product/ex1", "EX1"},
};

struct Product {
	int files = 0;
	size_t bytes = 0;
};

// The tree under dir, the same on every run: the odd sizes among them empty and one byte.
Product make_product(const std::string &dir)
{
	Product p;
	uint32_t seed = 1;

	for (const Folder &f : PRODUCT) {
		fs::create_directories(dir + "/" + f.path);
		for (int i = 0; i < f.files; i++) {
			char name[32];
			size_t bytes = f.bytes * (size_t)(1 + (i * 7) % 10) / 10;

			if (i == 3)
				bytes = 0;
			else if (i == 4)
				bytes = 1;
			snprintf(name, sizeof(name), f.pattern, i);
			seed = seed * 1103515245u + 12345u;
			write_file(dir + "/" + f.path + "/" + name,
				   f.noise_every && i % f.noise_every == 0 ? noise(bytes, seed | 1)
									   : text(bytes, seed | 1));
			p.files++;
			p.bytes += bytes;
		}
	}
	return p;
}

struct ManifestArchive {
	int disk;
	std::string name, destination;
};

// The words of the set's manifests, read here on their own: the archives with their disks,
// and the keys that answer the disk stage (yes at each gate, a key at each disk's prompt).
struct SetShape {
	int disks = 0;
	std::vector<ManifestArchive> archives;
	std::string stage_keys;
};

SetShape shape_of(const std::string &set)
{
	SetShape s;

	for (int n = 1; path_exists(set + "/disk" + std::to_string(n)); n++) {
		char id[32];

		snprintf(id, sizeof(id), "/DDISK%03d.ID", n);
		std::istringstream in(read_file(set + "/disk" + std::to_string(n) + id));
		std::string w;

		s.disks = n;
		while (in >> w) {
			if (w == "GENERIC") {
				std::getline(in, w, '~');
				s.stage_keys += "y";
			} else if (w == "LARGE-EXAMPLES") {
				s.stage_keys += "y";
			} else if (w == "END") {
				s.stage_keys += DISK_CHANGE + " ";
			} else if (w != "LAST") {
				ManifestArchive a{n, w, ""};
				std::string title;

				in >> a.destination >> title;
				s.archives.push_back(a);
			}
		}
	}
	return s;
}

std::string upper(std::string s)
{
	for (char &c : s)
		c = (char)toupper((unsigned char)c);
	return s;
}

// Every file and directory under a folder, names upper-cased as DOS shows them.
std::map<std::string, std::string> dos_tree(const std::string &root)
{
	std::map<std::string, std::string> t;

	for (const auto &e : fs::recursive_directory_iterator(root))
		t[upper(fs::relative(e.path(), root).string())] =
			e.is_directory() ? "<dir>" : read_file(e.path().string());
	return t;
}

// The product and its set, with the emulated PC's disks, in each test's own folder: CTest runs
// the tests side by side.
class GeneratedSet : public testing::Test {
protected:
	std::string dir, set;
	Product product;
	Made made;

	void SetUp() override
	{
		if (!have_mtools())
			GTEST_SKIP()
				<< "mtools is not installed (Debian's package mtools): no floppy images";
		dir = scratch_for_current_test();
		set = dir + "/first";
		product = make_product(dir + "/vendor/product");
		write_file(dir + "/vendor/SET.TXT", PRODUCT_DESCRIPTION);
		auto start = std::chrono::steady_clock::now();
		made = makeset(dir + "/vendor/SET.TXT", set, HOST_DISKS);
		printf("generated product: %d files, %zu bytes; makeset %.1f s\n%s", product.files,
		       product.bytes,
		       std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
			       .count(),
		       made.out.c_str());
		ASSERT_EQ(made.status, 0) << made.err << made.out;
	}

	std::string keys(const SetShape &shape) const
	{
		const Keys k = Keys().without_tests();

		return k.up_to(DISK_STAGE) + shape.stage_keys + k.from(SETTINGS_NOTE);
	}

	// Each archive's destination under C:\MRV holds its folder under DOS names, file for file,
	// and nothing else.
	std::string differences(const std::string &c) const
	{
		std::string diff = sample_differences(
			dir + "/vendor", c + "/MRV",
			std::vector<Unpacked>(std::begin(PRODUCT_ARCHIVES),
					      std::end(PRODUCT_ARCHIVES)));

		for (const Unpacked &u : PRODUCT_ARCHIVES) {
			std::string target = dos_lookup(c + "/MRV", u.installed);

			if (!target.empty() &&
			    dos_tree(target) != dos_tree(dir + "/vendor/" + u.source))
				diff += std::string(u.installed) +
					" holds more or other than its folder\n";
		}
		return diff;
	}
};

TEST_F(GeneratedSet, SpansSeveralDisksAndSplitsAnArchive)
{
	SetShape shape = shape_of(set);
	std::map<std::string, std::set<int>> disks_of; // a destination's disks

	EXPECT_GE(product.files, 300);
	EXPECT_GE(shape.disks, 3);
	for (int n = 1; n <= shape.disks; n++) {
		EXPECT_TRUE(path_exists(set + "/disk" + std::to_string(n) + ".img")) << n;
		EXPECT_TRUE(path_exists(set + "/disk" + std::to_string(n) + "/LHA.EXE")) << n;
	}
	for (const ManifestArchive &a : shape.archives)
		disks_of[a.destination].insert(a.disk);
	// Five archives in the description, each destination once: more entries than that, and
	// one destination on two disks, is an archive split.
	EXPECT_EQ(disks_of.size(), 5u);
	EXPECT_GT(shape.archives.size(), 5u);
	bool split = false;
	for (const auto &[destination, disks] : disks_of)
		split = split || disks.size() > 1;
	EXPECT_TRUE(split) << made.out;
	// DATA.LZH's deepest folder, \DATA\SETS\LEVEL1\LEVEL2\LEVEL3 (31 characters), leaves
	// 66 - 2 - 31 = 33 of the 63 that DOS keeps after C:\.
	EXPECT_NE(made.out.find("warning: paths fit under an installation directory of up to 33 "
				"characters, and the installer takes 39: deeper, DOS cannot make "
				"\\DATA\\SETS\\LEVEL1\\LEVEL2\\LEVEL3\\DEEP"),
		  std::string::npos)
		<< made.out;
	EXPECT_NE(made.out.find(std::to_string(shape.disks) +
				" disks checked: 0 problems, 1 warnings"),
		  std::string::npos)
		<< made.out;
	Checked c = check_set(set);
	EXPECT_EQ(c.status, 1) << c.report;
}

TEST_F(GeneratedSet, TheSameSetBuiltTwiceGivesTheSameImages)
{
	std::string second = dir + "/second";
	Made again = makeset(dir + "/vendor/SET.TXT", second, HOST_DISKS);
	ASSERT_EQ(again.status, 0) << again.err;
	std::map<std::string, std::string> first_tree = host_tree(set, {".makeset"}),
					   second_tree = host_tree(second, {".makeset"});
	int images = 0;

	for (const auto &[path, bytes] : first_tree)
		images += path.size() > 4 && path.substr(path.size() - 4) == ".img";
	EXPECT_EQ(images, shape_of(set).disks);
	// Every image, every disk's file, byte for byte.
	EXPECT_TRUE(first_tree == second_tree);
	for (const auto &[path, bytes] : first_tree)
		EXPECT_TRUE(second_tree.count(path) && second_tree[path] == bytes) << path;

	// And made again in place, over what the first run left.
	Made in_place = makeset(dir + "/vendor/SET.TXT", set, HOST_DISKS);
	ASSERT_EQ(in_place.status, 0) << in_place.err;
	EXPECT_TRUE(host_tree(set, {".makeset"}) == second_tree);
}

TEST_F(GeneratedSet, InstallsOnTheEmulatedPcFileForFile)
{
	SetShape shape = shape_of(set);
	std::string run = dir + "/run", disks;

	for (int n = 1; n <= shape.disks; n++)
		disks += (n > 1 ? ":" : "") + set + "/host/disk" + std::to_string(n);
	write_file(run + "/C/AUTOEXEC.BAT", "@ECHO OFF\r\n");
	RunResult r = run_program(
		INSTALL_BIN,
		{{"DOS_FPU", "80387"}, {"DOS_DRIVE_C", run + "/C"}, {"DOS_DRIVE_A", disks}},
		keys(shape), run);

	ASSERT_EQ(r.status, 0) << r.err << (r.snapshots.empty() ? "" : r.last().row_text(2));
	EXPECT_EQ(differences(run + "/C"), "");
}

// The genuine INSTALL.COM and LHA.EXE from the floppy images, a disk change at each prompt,
// against the emulated PC's run on the same set.
TEST_F(GeneratedSet, InstallsInDosboxXWithADiskChangeAtEachPrompt)
{
	if (!dosbox_x_missing().empty())
		GTEST_SKIP() << dosbox_x_missing();
	SetShape shape = shape_of(set);
	std::string run = dir + "/run", disks;
	DosboxDrives m = dosbox_drives(run + "/dos", "C");
	const std::string autoexec = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
	DosboxXOptions o;

	write_file(m.drive('C') + "/AUTOEXEC.BAT", autoexec);
	write_file(run + "/host/C/AUTOEXEC.BAT", autoexec);
	fs::create_directories(m.dir + "/images");
	for (int n = 1; n <= shape.disks; n++) {
		std::string image = "disk" + std::to_string(n) + ".img";

		fs::copy_file(set + "/" + image, m.dir + "/images/" + image);
		m.images['A'].push_back("images/" + image);
		disks += (n > 1 ? ":" : "") + set + "/host/disk" + std::to_string(n);
	}
	o.seconds = 240;
	auto start = std::chrono::steady_clock::now();
	DosRun real = run_in_dosbox_x(m, "INSTALL.COM", keys(shape), o);
	printf("DOSBox-X: %d disks installed in %.1f s\n", shape.disks,
	       std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	RunResult host = run_program(
		INSTALL_BIN,
		{{"DOS_FPU", "80387"}, {"DOS_DRIVE_C", run + "/host/C"}, {"DOS_DRIVE_A", disks}},
		keys(shape), run + "/host");

	ASSERT_EQ(host.status, 0) << host.err;
	ASSERT_EQ(real.status, 0) << real.dosbox_output;
	EXPECT_EQ(differences(m.drive('C')), "");
	EXPECT_TRUE(dos_tree(m.drive('C')) == dos_tree(run + "/host/C"));
	expect_same_screens(real, host);
}

// make floppies' all.img of a set larger than 1.44 MB, as make dos-demo runs it: the whole set
// on one disk in DOSBox, whose own floppies cannot change while a program runs.
TEST_F(GeneratedSet, OnOneImageInstallsInDosbox)
{
	if (!dosbox_missing().empty())
		GTEST_SKIP() << dosbox_missing();
	SetShape shape = shape_of(set);
	DosboxDrives dos = dosbox_drives(dir + "/run", "C");
	std::string stage;

	// The gates' answers alone: the next disk's manifest is already in the drive.
	for (char c : shape.stage_keys)
		if (c == 'y')
			stage += c;
	write_file(dos.drive('C') + "/AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
	ASSERT_EQ(system(("'" MAKE_FLOPPIES "' '" + set + "' '" + dos.dir + "/images' >/dev/null")
				 .c_str()),
		  0);
	ASSERT_EQ(fs::file_size(dos.dir + "/images/all.img"), 2949120u);
	dos.images['A'] = {"images/all.img"};
	dos.timeout = 120;
	DosRun r = run_in_dosbox(dos, "INSTALL.COM", Keys().at(DISK_STAGE, stage).all());

	EXPECT_EQ(r.status, 0) << r.dosbox_output;
	EXPECT_EQ(differences(dos.drive('C')), "");
}

// ---- How a build ends, and what dates it.

// A set whose destination climbs out of the installation directory and whose archive holds a
// boot file: built, ending with the warnings' own code, or with 0 when they are accepted.
TEST(Makeset, WarningsEndWithTheirOwnCodeUnlessAccepted)
{
	std::string dir = scratch_for_current_test();

	write_file(dir + "/vendor/app/AUTOEXEC.BAT", "@ECHO OFF\r\n");
	write_file(dir + "/vendor/SET.TXT", "ARCHIVE APP.LZH app \\.. Boot\n");
	Made warned = makeset(dir + "/vendor/SET.TXT", dir + "/out", "--no-images");
	EXPECT_EQ(warned.status, 3) << warned.err;
	EXPECT_NE(warned.out.find("disk 1, line 1, entry 1 (APP.LZH): warning: the destination "
				  "climbs out of the installation directory: \\..\n"),
		  std::string::npos)
		<< warned.out;
	EXPECT_NE(warned.out.find("disk 1, line 1, entry 1 (APP.LZH): warning: the archive "
				  "replaces the drive's boot file C:\\AUTOEXEC.BAT\n"),
		  std::string::npos)
		<< warned.out;
	EXPECT_TRUE(path_exists(dir + "/out/disk1/APP.LZH"));

	Made accepted = makeset(dir + "/vendor/SET.TXT", dir + "/out",
				"--no-images --accept-warnings");
	EXPECT_EQ(accepted.status, 0) << accepted.err;
	EXPECT_EQ(accepted.out, warned.out);
}

// A command line makeset cannot follow is named before the usage, and nothing is written.
TEST(Makeset, AnUnknownOptionOrAMissingFolderIsNamed)
{
	std::string dir = scratch_for_current_test();

	write_file(dir + "/vendor/app/A.TXT", "A\r\n");
	write_file(dir + "/vendor/SET.TXT", "ARCHIVE APP.LZH app \\APP Widget\n");
	Made unknown = makeset(dir + "/vendor/SET.TXT", dir + "/out", "--images-only");
	EXPECT_EQ(unknown.status, 1);
	EXPECT_EQ(
		unknown.err.rfind("makeset: an unknown option: --images-only\nusage: makeset ", 0),
		0u)
		<< unknown.err;
	int status = system(("'" MAKESET_BIN "' '" + dir + "/vendor/SET.TXT' '" + dir +
			     "/out' --kit 2>'" + dir + "/err'")
				    .c_str());
	EXPECT_EQ(WEXITSTATUS(status), 1);
	EXPECT_EQ(read_file(dir + "/err").rfind("makeset: --kit needs a folder\nusage: ", 0), 0u);
	EXPECT_FALSE(fs::exists(dir + "/out"));
}

// A symbolic link stands for the file or folder it names, packed as the vendor's own.
TEST(Makeset, SymbolicLinksArePackedAsWhatTheyName)
{
	std::string dir = scratch_for_current_test();

	write_file(dir + "/shared/REAL.TXT", "Real\r\n");
	write_file(dir + "/vendor/app/A.TXT", "A\r\n");
	fs::create_directories(dir + "/vendor/app/sub");
	fs::create_symlink(dir + "/shared/REAL.TXT", dir + "/vendor/app/LINK.TXT");
	fs::create_symlink(dir + "/shared", dir + "/vendor/app/sub/SHARED");
	write_file(dir + "/vendor/SET.TXT", "ARCHIVE APP.LZH app \\APP Widget /M0\n");
	Made m = makeset(dir + "/vendor/SET.TXT", dir + "/out", "--no-images");
	ASSERT_EQ(m.status, 0) << m.err;
	EXPECT_NE(m.out.find(" 3 of app\n"), std::string::npos) << m.out;
	// Stored, the linked file's bytes stand in the archive twice: as LINK.TXT and as
	// SUB\SHARED\REAL.TXT.
	std::string archive = read_file(dir + "/out/disk1/APP.LZH");
	size_t first = archive.find("Real\r\n");
	ASSERT_NE(first, std::string::npos);
	EXPECT_NE(archive.find("Real\r\n", first + 1), std::string::npos);
	EXPECT_NE(archive.find("LINK.TXT"), std::string::npos);
}

// What the host refuses is told in the kit's words with its path, and ends with 4.
TEST(Makeset, AHostFailureNamesThePath)
{
	std::string dir = scratch_for_current_test();

	write_file(dir + "/vendor/app/A.TXT", "A\r\n");
	write_file(dir + "/vendor/SET.TXT", "ARCHIVE APP.LZH app \\APP Widget\n");
	write_file(dir + "/file", "not a folder");
	// The log lies beside the file, as OUTPUT cannot have one beside it.
	std::string log = dir + "/makeset.err";
	int status = system(("'" MAKESET_BIN "' --kit '" DOS_PROGRAMS_DIR "' --no-images '" + dir +
			     "/vendor/SET.TXT' '" + dir + "/file/out' >/dev/null 2>'" + log + "'")
				    .c_str());
	EXPECT_EQ(WEXITSTATUS(status), 4);
	EXPECT_EQ(read_file(log),
		  "makeset: cannot use " + dir + "/file/out: a part of its path is no folder\n");
}

// \PRODUCT\VERSION2 and the tree's DOC\GUIDE make a directory of 27 characters, which leaves
// 66 - 2 - 27 = 37 of DOS's directory path for the installation directory: two short of the 39
// the installer takes.
TEST(Makeset, ASetDeeperThanTheInstallerTakesWarnsWithItsFigure)
{
	std::string dir = scratch_for_current_test();

	write_file(dir + "/vendor/app/doc/guide/HELP.TXT", "Help\r\n");
	write_file(dir + "/vendor/SET.TXT", "ARCHIVE APP.LZH app \\PRODUCT\\VERSION2 Widget\n");
	Made m = makeset(dir + "/vendor/SET.TXT", dir + "/out", "--no-images");
	EXPECT_EQ(m.status, 3) << m.err;
	EXPECT_NE(m.out.find("disk 1, line 1, entry 1 (APP.LZH): warning: paths fit under an "
			     "installation directory of up to 37 characters, and the installer "
			     "takes 39: deeper, DOS cannot make "
			     "\\PRODUCT\\VERSION2\\DOC\\GUIDE\\HELP.TXT\n"
			     "1 disks checked: 0 problems, 1 warnings\n"),
		  std::string::npos)
		<< m.out;
}

void set_time(const std::string &path, time_t t)
{
	struct timespec times[2] = {{t, 0}, {t, 0}};

	utimensat(AT_FDCWD, path.c_str(), times, 0);
}

time_t time_of(const std::string &path)
{
	struct stat st;

	return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// A vendor's small tree, every file and folder dated t, the old file older still.
void make_dated_tree(const std::string &vendor, time_t t)
{
	write_file(vendor + "/SET.TXT", "DISK-SIZE 360\nARCHIVE APP.LZH app \\APP Widget /M7\n"
					"ARCHIVE DATA.LZH data \\DATA Data\n");
	write_file(vendor + "/app/WIDGET.TXT", text(5000, 3));
	write_file(vendor + "/app/doc/HELP.TXT", text(2000, 4));
	write_file(vendor + "/data/OLD.DAT", noise(3000, 5));
	fs::create_directories(vendor + "/data/empty");
	for (const char *p : {"/app/WIDGET.TXT", "/app/doc/HELP.TXT", "/data/empty", "/app/doc"})
		set_time(vendor + p, t);
	set_time(vendor + "/data/OLD.DAT", 1500000000);
}

// Two trees of the same files at other times, built with one SOURCE_DATE_EPOCH: the same
// images, byte for byte, the archives' entries among them. The file older than it keeps its
// own date.
TEST(Makeset, SourceDateEpochDatesTheSetWhateverTheTreesTimes)
{
	if (!have_mtools())
		GTEST_SKIP()
			<< "mtools is not installed (Debian's package mtools): no floppy images";
	std::string dir = scratch_for_current_test();
	const time_t epoch = 1650000000;

	make_dated_tree(dir + "/one", 1700000000);
	make_dated_tree(dir + "/two", 1710000000);
	Made one = makeset(dir + "/one/SET.TXT", dir + "/one.out", "",
			   "SOURCE_DATE_EPOCH=" + std::to_string(epoch));
	Made two = makeset(dir + "/two/SET.TXT", dir + "/two.out", "",
			   "SOURCE_DATE_EPOCH=" + std::to_string(epoch));
	ASSERT_EQ(one.status, 0) << one.err;
	ASSERT_EQ(two.status, 0) << two.err;
	EXPECT_TRUE(host_tree(dir + "/one.out", {".makeset"}) ==
		    host_tree(dir + "/two.out", {".makeset"}));
	EXPECT_EQ(time_of(dir + "/one.out/disk1/APP.LZH"), epoch);
	// Without it each tree dates its own set: the archives' entries tell the two apart.
	Made own = makeset(dir + "/two/SET.TXT", dir + "/own.out");
	ASSERT_EQ(own.status, 0) << own.err;
	EXPECT_EQ(time_of(dir + "/own.out/disk1/APP.LZH"), 1710000000);
	EXPECT_NE(read_file(dir + "/own.out/disk1.img"), read_file(dir + "/two.out/disk1.img"));
	// The dates of the vendor's files stay as they were.
	EXPECT_EQ(time_of(dir + "/two/app/WIDGET.TXT"), 1710000000);
	EXPECT_EQ(time_of(dir + "/two/data/OLD.DAT"), 1500000000);
	std::string old_entry = read_file(dir + "/own.out/disk1/DATA.LZH");
	EXPECT_EQ(read_file(dir + "/one.out/disk1/DATA.LZH").substr(0, 40),
		  old_entry.substr(0, 40));

	Made bad = makeset(dir + "/two/SET.TXT", dir + "/bad.out", "",
			   "SOURCE_DATE_EPOCH=yesterday");
	EXPECT_EQ(bad.status, 1);
	EXPECT_EQ(bad.err, "makeset: SOURCE_DATE_EPOCH is no date DOS holds, as seconds since 1970 "
			   "from 1980 to 2107: yesterday\nmakeset: nothing written\n");
}

// The description dates nothing: edited or copied, the set stays the same, dated by the newest
// packed file.
TEST(Makeset, TouchingTheDescriptionChangesNothing)
{
	if (!have_mtools())
		GTEST_SKIP()
			<< "mtools is not installed (Debian's package mtools): no floppy images";
	std::string dir = scratch_for_current_test();

	make_dated_tree(dir + "/vendor", 1700000000);
	set_time(dir + "/vendor/SET.TXT", 1700000000);
	Made before = makeset(dir + "/vendor/SET.TXT", dir + "/before");
	set_time(dir + "/vendor/SET.TXT", 1800000000);
	Made after = makeset(dir + "/vendor/SET.TXT", dir + "/after");
	ASSERT_EQ(before.status, 0) << before.err;
	ASSERT_EQ(after.status, 0) << after.err;
	EXPECT_TRUE(host_tree(dir + "/before", {".makeset"}) ==
		    host_tree(dir + "/after", {".makeset"}));
	EXPECT_EQ(time_of(dir + "/after/disk1/DDISK001.ID"), 1700000000);
}

// ---- tools/check-set on floppy images.

TEST(CheckSet, ImagesPassAndAFlippedByteOfAnArchiveFailsItsCrc)
{
	if (!have_mtools())
		GTEST_SKIP()
			<< "mtools is not installed (Debian's package mtools): no floppy images";
	std::string dir = scratch_for_current_test();

	// Stored (/M0), so that the flipped byte is one of the file's own and the CRC tells.
	write_file(dir + "/vendor/app/WIDGET.TXT", text(3000, 5));
	write_file(dir + "/vendor/SET.TXT",
		   "DISK-SIZE 360\nMORVTEST\nARCHIVE APP.LZH app \\APP Widget /M0\n"
		   "NEW-DISK\nARCHIVE DATA.LZH app \\DATA Data\n");
	Made made = makeset(dir + "/vendor/SET.TXT", dir + "/out");
	ASSERT_EQ(made.status, 0) << made.err;
	// makeset's OUTPUT holds both: each kind on its own here.
	fs::create_directories(dir + "/images");
	fs::create_directories(dir + "/folders");
	for (const char *disk : {"disk1", "disk2"}) {
		fs::copy_file(dir + "/out/" + disk + ".img", dir + "/images/" + disk + ".img");
		fs::copy(dir + "/out/" + disk, dir + "/folders/" + disk);
	}

	Checked folders = check_set(dir + "/folders"), images = check_set(dir + "/images");
	// \DATA, the longest destination, leaves 66 - 2 - 5 = 59 of DOS's directory path.
	const std::string sound =
		"paths fit under an installation directory of up to 59 characters\n"
		"2 disks checked: 0 problems, 0 warnings\n";
	EXPECT_EQ(folders.report, sound);
	EXPECT_EQ(folders.status, 0);
	EXPECT_EQ(images.report, sound);
	EXPECT_EQ(images.status, 0);

	std::string image = read_file(dir + "/images/disk1.img");
	std::string archive = read_file(dir + "/out/disk1/APP.LZH");
	size_t at = image.find(archive);
	ASSERT_NE(at, std::string::npos);
	image[at + archive.size() / 2] ^= 0x20;
	write_file(dir + "/images/disk1.img", image);
	Checked damaged = check_set(dir + "/images");
	EXPECT_EQ(damaged.report,
		  "disk 1, line 1, entry 1 (APP.LZH): a CRC error in the archive: WIDGET.TXT\n"
		  "paths fit under an installation directory of up to 59 characters\n"
		  "2 disks checked: 1 problems, 0 warnings\n");
	EXPECT_EQ(damaged.status, 2);

	// What is no floppy image is not checked.
	write_file(dir + "/images/disk2.img", "not an image");
	Checked no_image = check_set(dir + "/images");
	EXPECT_EQ(no_image.status, 3);
	EXPECT_NE(no_image.report.find("disk2.img is not a floppy image mtools reads"),
		  std::string::npos)
		<< no_image.report;
}

} // namespace
