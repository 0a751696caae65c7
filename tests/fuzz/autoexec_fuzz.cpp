// Fuzzes the AUTOEXEC.BAT copier: the copy is the user's file line for line, the first PATH line amended.
#include <cstdint>
#include <fstream>
#include <sstream>

#include "machine_fuzz.h"
#include "../../install/stages.h"
#include "../../platform/platform.h"

static std::string slurp(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;

	s << in.rdbuf();
	return s.str();
}

// What the copy must hold: text mode's view of the file, then the notes.
static std::string expected_copy(const std::string &bytes)
{
	std::string text, out, line;
	bool amended = false;

	for (char c : bytes) {
		if (c == 0x1a)
			break;
		if (c != '\r')
			text += c;
	}
	std::istringstream lines(text);
	while (std::getline(lines, line)) {
		bool path = !amended && line.size() >= 4 && (line[0] | 0x20) == 'p' &&
			    (line[1] | 0x20) == 'a' && (line[2] | 0x20) == 't' &&
			    (line[3] | 0x20) == 'h';
		if (path) {
			out += "SET mvt=C:\\\n";
			line += (line.back() == ';' ? "" : ";") + std::string("C:\\MRV\\TOOLS;");
			amended = true;
		}
		out += line + "\n";
	}
	if (!amended)
		out += "PATH %PATH%;C:\\MRV\\TOOLS;\nSET mvt=C:\\\n";
	out += "REM\nREM  Un comment the command lines below to automatically go\n"
	       "REM  to the Morvalon directory and execute the program.\nREM\n"
	       "REM  CD C:\\MRV\nREM  MORVDEMO.EXE\n";
	std::string crlf;
	for (char c : out) {
		if (c == '\n')
			crlf += '\r';
		crlf += c;
	}
	return crlf;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string &c = fuzz_machine("autoexec_fuzz");
	std::string bytes((const char *)data, size);

	std::ofstream(c + "/AUTOEXEC.BAT", std::ios::binary) << bytes;
	machine_feed_keys("");
	select_drive(3);
	try {
		write_boot_files("C:", "\\MRV");
	} catch (const ProgramEnded &) {
		abort(); /* found at once: nothing to ask, nothing to end */
	}
	if (slurp(c + "/AUTOEXEC.BAT") != bytes)
		abort();
	if (slurp(c + "/AUTOEXEC.MRV") != expected_copy(bytes))
		abort();
	return 0;
}
