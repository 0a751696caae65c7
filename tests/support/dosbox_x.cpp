// The DOSBox-X harness: the genuine DOS programs in DOSBox-X under Node, keys typed and disks changed while they run.
#include "dosbox_x.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::string DISK_CHANGE("\0\x61", 2);
const int EMULATOR_RETRIES = 2;

// A string as JSON: bytes outside printable ASCII as \u00XX, which the driver takes back as bytes.
std::string json(const std::string &s)
{
	static const char hex[] = "0123456789abcdef";
	std::string out = "\"";

	for (unsigned char c : s) {
		if (c == '"' || c == '\\') {
			out += '\\';
			out += (char)c;
		} else if (c < 0x20 || c >= 0x7f) {
			out += "\\u00";
			out += hex[c >> 4];
			out += hex[c & 15];
		} else {
			out += (char)c;
		}
	}
	return out + "\"";
}

std::string bytes(const std::string &s)
{
	std::string out = "[";

	for (size_t i = 0; i < s.size(); i++)
		out += (i ? "," : "") + std::to_string((unsigned char)s[i]);
	return out + "]";
}

} // namespace

std::string dosbox_x_missing()
{
	if (system("command -v node >/dev/null 2>&1") != 0)
		return "Node is not installed (Debian's package nodejs): DOSBox-X was not run";
	if (!path_exists(std::string(NODE_MODULES_DIR) + "/emulators/package.json"))
		return "the emulators package is not under " NODE_MODULES_DIR
		       " (make test installs it with npm): DOSBox-X was not run";
	return "";
}

TypedKeys typed_keys(const std::string &keys)
{
	TypedKeys t;
	int read = 1;

	for (size_t i = 0; i < keys.size(); i++) {
		if (keys.compare(i, 2, DISK_CHANGE) == 0) {
			t.changes.push_back(read);
			i++;
		} else if (keys[i] == 0 && i + 1 < keys.size()) {
			t.keys.push_back({read, keys.substr(i, 2)});
			read += 2;
			i++;
		} else {
			t.keys.push_back({read++, keys.substr(i, 1)});
		}
	}
	return t;
}

DosRun run_in_dosbox_x(const DosboxDrives &m, const std::string &program, const std::string &keys,
		       const DosboxXOptions &opt)
{
	std::string work = m.dir + "/dosbox-x", out = work + "/out";
	std::ostringstream sc;
	DosRun run;

	fs::remove_all(work);
	fs::create_directories(work);
	if (!fs::exists(dos_program(program))) {
		ADD_FAILURE() << dos_program(program) << " is missing: make dos builds it";
		return run;
	}
	std::string command = (m.launcher.empty() ? "" : m.launcher + " ") + "P:\\" + program;
	if (!opt.typed) {
		write_file(work + "/KEYS.BIN", keys);
		command += " <L:\\KEYS.BIN";
	}
	if (m.capture_output)
		command += " >L:\\OUTPUT.TXT";

	sc << "{\n\"files\": [{\"from\": " << json(dos_program(program))
	   << ", \"to\": " << json("P/" + program) << "}";
	for (const std::string &tool : m.tools)
		sc << ",\n {\"from\": " << json(dos_program(tool))
		   << ", \"to\": " << json("P/" + tool) << "}";
	if (!opt.typed)
		sc << ",\n {\"from\": " << json(work + "/KEYS.BIN") << ", \"to\": \"L/KEYS.BIN\"}";
	for (char d : m.drives)
		sc << ",\n {\"from\": " << json(m.drive(d)) << ", \"to\": \"" << d << "\"}";
	for (const auto &drive : m.images)
		for (const std::string &image : drive.second)
			sc << ",\n {\"from\": " << json(m.dir + "/" + image)
			   << ", \"to\": " << json(image) << "}";
	sc << "],\n\"mounts\": [{\"drive\": \"P\", \"folder\": \"P\"}";
	for (char d : m.drives)
		sc << ", {\"drive\": \"" << d << "\", \"folder\": \"" << d
		   << "\", \"floppy\": " << (d == 'A' || d == 'B' ? "true" : "false") << "}";
	sc << "],\n\"images\": [";
	for (const auto &drive : m.images) {
		sc << (drive.first == m.images.begin()->first ? "" : ", ") << "{\"drive\": \""
		   << drive.first << "\", \"files\": [";
		for (size_t i = 0; i < drive.second.size(); i++)
			sc << (i ? ", " : "") << json(drive.second[i]);
		sc << "]}";
	}
	sc << "],\n";
	if (!opt.machine.empty())
		sc << "\"machine\": " << json(opt.machine) << ",\n";
	sc << "\"start\": \"" << m.start_drive
	   << "\",\n\"env\": {\"RECORD_LOG\": \"L:\\\\RECORD.LOG\"";
	for (const auto &kv : m.env)
		sc << ", " << json(kv.first) << ": " << json(kv.second);
	sc << "},\n\"command\": " << json(command)
	   << ",\n\"screen_log\": " << (opt.screen_log ? "true" : "false") << ",\n\"keys\": [";
	if (opt.typed) {
		TypedKeys t = typed_keys(keys);
		for (size_t i = 0; i < t.keys.size(); i++)
			sc << (i ? ",\n " : "") << "{\"at\": " << t.keys[i].first
			   << ", \"dos\": " << bytes(t.keys[i].second) << ", \"ahead\": "
			   << (std::count(opt.typed_ahead.begin(), opt.typed_ahead.end(),
					  t.keys[i].first)
				       ? "true"
				       : "false")
			   << "}";
		sc << "],\n\"changes\": [";
		if (opt.change_on_screens.empty())
			for (size_t i = 0; i < t.changes.size(); i++)
				sc << (i ? ", " : "") << "{\"at\": " << t.changes[i] << "}";
	} else {
		sc << "],\n\"changes\": [";
	}
	for (size_t i = 0; i < opt.change_on_screens.size(); i++)
		sc << (i ? ", " : "") << "{\"screen\": " << json(opt.change_on_screens[i]) << "}";
	sc << "],\n\"seconds\": " << opt.seconds << ",\n\"out\": " << json(out) << "\n}\n";
	write_file(work + "/scenario.json", sc.str());

	// The driver keeps its own time limit; this one is for a Node that never comes back.
	std::string cmd = "cd '" + work + "' && NODE_PATH='" NODE_MODULES_DIR "' timeout " +
			  std::to_string(opt.seconds + 60) +
			  " node '" DOSBOX_X_DRIVER "' scenario.json >node.out 2>&1";
	int rc = system(cmd.c_str());
	// Under load DOSBox-X's WebAssembly now and then traps between two child programs (a null
	// function called), whatever the program does: such a run is made again, and said so.
	for (int again = 1;
	     again <= EMULATOR_RETRIES && rc != 0 &&
	     read_file(out + "/result.json").find("\"DOSBox-X failed") != std::string::npos;
	     again++) {
		std::cerr << "DOSBox-X itself failed (" << read_file(out + "/result.json")
			  << "): run " << again + 1 << "\n";
		rc = system(cmd.c_str());
	}

	run.dosbox_output = read_file(out + "/result.json") + read_file(work + "/node.out") +
			    "\n(DOSBox-X's console in " + out + "/console.txt)";
	if (path_exists(out + "/L/SCREEN.LOG")) {
		run.screen_log = read_file(out + "/L/SCREEN.LOG");
		run.snapshots = parse_screen_log(run.screen_log);
	}
	if (rc != 0) {
		run.dosbox_output += "\n(the driver ended with " + std::to_string(rc) + ")";
		return run;
	}
	run.status = std::stoi(read_file(out + "/L/STATUS.TXT"));
	if (path_exists(out + "/L/OUTPUT.TXT"))
		run.output = read_file(out + "/L/OUTPUT.TXT");
	if (path_exists(out + "/L/RECORD.LOG"))
		run.records = read_file(out + "/L/RECORD.LOG");
	// The drives' folders as the run left them, as DOSBox leaves folders it mounted.
	for (char d : m.drives) {
		fs::remove_all(m.drive(d));
		fs::rename(out + "/" + d, m.drive(d));
	}
	return run;
}

void expect_same_screens(const DosRun &real, const RunResult &host, ScrollFill fill)
{
	ASSERT_EQ(real.snapshots.size(), host.snapshots.size()) << real.dosbox_output;
	for (size_t i = 0; i < host.snapshots.size(); i++) {
		const Snapshot &h = host.snapshots[i], &d = real.snapshots[i];

		EXPECT_EQ(d.header, h.header) << "snapshot " << i;
		EXPECT_EQ(d.cursor_row, h.cursor_row) << h.header;
		EXPECT_EQ(d.cursor_col, h.cursor_col) << h.header;
		for (int row = 0; row < 25; row++) {
			const std::vector<int> &want = h.attrs[row], &got = d.attrs[row];
			// The cells still as a scroll filled them: light grey on the emulated PC, one
			// attribute of the BIOS's own here; a program may since have written over the rest.
			int filled = -1;
			bool only_fill_differs = got.size() == want.size();

			for (size_t c = 0; c < got.size() && only_fill_differs; c++)
				if (got[c] != want[c]) {
					only_fill_differs = want[c] == 0x07 &&
							    (filled < 0 || got[c] == filled);
					filled = got[c];
				}

			EXPECT_EQ(d.row_text(row), h.row_text(row)) << h.header << ", row " << row;
			if (fill == BIOS_SCROLL_FILL && only_fill_differs)
				continue;
			EXPECT_EQ(got, want) << h.header << ", attributes of row " << row;
		}
	}
}
