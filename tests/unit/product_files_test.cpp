// config2.mrv and the two render scripts: written byte for byte, replaced, and the screens when they cannot be.
#include "in_process.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <sys/resource.h>

#include "harness.h"
#include "product_files.h"

#include "../../install/console.h"
#include "../../install/stages.h"

namespace fs = std::filesystem;

namespace {

const int YELLOW = 0x1e;
const std::string READY = "Ready to continue ? [y] ? ";
const std::string CONFIG_FAILED = "Configuration file could not be installed.";
const std::string SCRIPT_FAILED = "SHADERS preview could not be installed.";

class ProductFiles : public MachineTest {
protected:
	std::string log;

	void SetUp() override
	{
		MachineTest::SetUp();
		log = root + "/screen.log";
		setenv("DOS_SCREEN_LOG", log.c_str(), 1);
		map("CD");
		// As the sequence calls them: yellow on blue, the screen cleared.
		set_background(9);
		set_foreground(14);
		clear_screen();
	}
	std::vector<Snapshot> snapshots()
	{
		return parse_screen_log(read_file(log));
	}
	bool screen_blank()
	{
		for (int r = 0; r < 25; r++)
			if (row(r) != std::string(80, ' '))
				return false;
		return true;
	}
};

Screen failure(const std::string &message, const std::string &echo = "")
{
	Screen s(YELLOW);
	s.centered(4, message, YELLOW).centered(20, READY, YELLOW);
	if (!echo.empty())
		s.at(20, 53, echo, YELLOW);
	return s;
}

TEST_F(ProductFiles, WrittenByteForByte)
{
	struct Case {
		const char *drive;
		std::string path, host;
	} cases[] = {
		{"C:", "\\MRV", "/C/MRV"},
		{"C:", "\\b1", "/C/B1"},
		{"D:", "\\MORVALON\\DEMO3D\\VERSION1\\INSTALL\\FILES",
		 "/D/MORVALON/DEMO3D/VERSION1/INSTALL/FILES"},
	};

	for (const Case &c : cases) {
		std::string dir = root + c.host;

		fs::create_directories(dir + "/RENDER");
		write_config_file(c.drive, c.path.c_str());
		write_shader_scripts(c.drive, c.path.c_str());
		EXPECT_EQ(read_file(dir + "/CONFIG2.MRV"), expected_config(c.path)) << c.path;
		EXPECT_EQ(read_file(dir + "/RENDER/SHADERC.SCR"),
			  expected_shaderc(c.drive + c.path))
			<< c.path;
		EXPECT_EQ(read_file(dir + "/RENDER/SHADERS.SCR"),
			  expected_shaders(c.drive + c.path))
			<< c.path;
		EXPECT_TRUE(screen_blank()) << c.path;
	}
	EXPECT_TRUE(snapshots().empty());
}

TEST_F(ProductFiles, TheDefaultConfigurationReadsAsItsTable)
{
	fs::create_directories(drive('C') + "/MRV");
	write_config_file("C:", "\\MRV");
	std::string text = read_file(drive('C') + "/MRV/CONFIG2.MRV");

	EXPECT_EQ(text.substr(0, 14), "\\MRV\\objects\r\n");
	EXPECT_NE(text.find("\r\n\\MRV \r\n\\MRV\\fonts\r\n"), std::string::npos);
	EXPECT_EQ(text.substr(text.size() - 9), "\r\n1\r\n13\r\n");
	EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 39);
	EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);
}

TEST_F(ProductFiles, OlderFilesAreReplacedWhateverTheyHeld)
{
	std::string dir = drive('C') + "/MRV";
	std::string old(5000, 'x');

	write_file(dir + "/CONFIG2.MRV", old);
	// An older script under a lower-case host name is the same DOS file.
	write_file(dir + "/RENDER/shaderc.scr", old);
	write_file(dir + "/RENDER/SHADERS.SCR", old);
	write_config_file("C:", "\\MRV");
	write_shader_scripts("C:", "\\MRV");
	EXPECT_EQ(read_file(dir + "/CONFIG2.MRV"), expected_config("\\MRV"));
	EXPECT_EQ(read_file(dir + "/RENDER/shaderc.scr"), expected_shaderc("C:\\MRV"));
	EXPECT_EQ(read_file(dir + "/RENDER/SHADERS.SCR"), expected_shaders("C:\\MRV"));
	EXPECT_FALSE(fs::exists(dir + "/RENDER/SHADERC.SCR"));
}

TEST_F(ProductFiles, AConfigurationFileThatCannotBeCreatedAsksUntilYes)
{
	std::string dir = drive('C') + "/MRV";

	write_file(dir + "/CONFIG2.MRV/KEEP.TXT", "kept");
	keys("nNy");
	write_config_file("C:", "\\MRV");
	std::vector<Snapshot> shots = snapshots();
	ASSERT_EQ(shots.size(), 3u);
	// A no asks again over the same screen: the echo stays behind the question.
	EXPECT_EQ(compare_screen(shots[0], failure(CONFIG_FAILED)), "");
	EXPECT_EQ(compare_screen(shots[1], failure(CONFIG_FAILED, "N")), "");
	EXPECT_EQ(compare_screen(shots[2], failure(CONFIG_FAILED, "N")), "");
	EXPECT_EQ(shots[0].cursor_row, 20);
	EXPECT_EQ(shots[0].cursor_col, 52);
	EXPECT_TRUE(screen_blank());
	EXPECT_EQ(read_file(dir + "/CONFIG2.MRV/KEEP.TXT"), "kept");
}

TEST_F(ProductFiles, EscAtTheFailureQuestionAbandons)
{
	keys("\x1b");
	EXPECT_ENDS(write_config_file("C:", "\\MRV"), 0);
	EXPECT_EQ(row(1).substr(0, 28), "Morvalon 3D INSTALL aborted.");
}

TEST_F(ProductFiles, WithoutARenderDirectoryTheFailureComesForEachScript)
{
	struct Case {
		const char *name;
		bool render_is_file;
	} cases[] = {{"RENDER is a file", true}, {"RENDER missing", false}};

	for (const Case &c : cases) {
		std::string dir = drive('C') + "/MRV";

		fs::remove_all(dir);
		fs::remove(log);
		fs::create_directories(dir);
		if (c.render_is_file)
			write_file(dir + "/RENDER", "user data");
		clear_screen();
		keys("yy");
		write_shader_scripts("C:", "\\MRV");
		std::vector<Snapshot> shots = snapshots();
		ASSERT_EQ(shots.size(), 2u) << c.name;
		// The screen is cleared between the two.
		EXPECT_EQ(compare_screen(shots[0], failure(SCRIPT_FAILED)), "") << c.name;
		EXPECT_EQ(compare_screen(shots[1], failure(SCRIPT_FAILED)), "") << c.name;
		EXPECT_TRUE(screen_blank()) << c.name;
		if (c.render_is_file)
			EXPECT_EQ(read_file(dir + "/RENDER"), "user data");
		else
			EXPECT_FALSE(fs::exists(dir + "/RENDER"));
	}
}

TEST_F(ProductFiles, AFileCutShortByAFullDiskIsLeftEmptyAndReported)
{
	struct rlimit old, small;
	std::string file = drive('C') + "/MRV/CONFIG2.MRV";

	fs::create_directories(drive('C') + "/MRV");
	// No file may grow past 300 bytes, as on a disk that is nearly full.
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
	small = old;
	small.rlim_cur = 300;
	signal(SIGXFSZ, SIG_IGN);
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	keys("");
	EXPECT_ENDS(write_config_file("C:", "\\MRV"), 3);
	setrlimit(RLIMIT_FSIZE, &old);
	signal(SIGXFSZ, SIG_DFL);
	EXPECT_EQ(row(4).substr(19, CONFIG_FAILED.size()), CONFIG_FAILED);
	EXPECT_EQ(row(20).substr(27, READY.size()), READY);
	ASSERT_TRUE(fs::exists(file));
	EXPECT_EQ(fs::file_size(file), 0u);
}

} // namespace
