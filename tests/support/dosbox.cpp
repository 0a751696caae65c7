// The DOSBox harness: the genuine DOS programs run headless on mounted scratch folders.
#include "dosbox.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

std::string dos_program(const std::string &name)
{
	return std::string(DOS_PROGRAMS_DIR) + "/" + name;
}

const std::string HOST_RECORD =
	"#!/bin/sh\n"
	"printf '\\nrecorded: %s\\n' \"$*\"\n"
	"[ -n \"$RECORD_LOG\" ] && printf 'tail %s\\r\\n' \"$*\" >> \"$RECORD_LOG\"\n"
	"i=0; while [ $i -lt ${RECORD_TIMES:-1} ]; do printf '%s' \"$RECORD_SAY\"; i=$((i+1)); done\n"
	"exit ${RECORD_EXIT:-0}\n";

std::string dosbox_missing()
{
	if (system("command -v dosbox >/dev/null 2>&1") != 0)
		return "DOSBox is not installed (Debian's package dosbox): the DOS programs "
		       "were not run";
	return "";
}

DosboxDrives dosbox_drives(const std::string &dir, const std::string &drives)
{
	DosboxDrives dos;

	dos.dir = dir;
	dos.drives = drives;
	for (char d : drives) {
		fs::remove_all(dos.drive(d));
		fs::create_directories(dos.drive(d));
	}
	if (drives.find('C') == std::string::npos && !drives.empty())
		dos.start_drive = drives[0];
	return dos;
}

// ERRORLEVEL n is true for every code of n and above: test from the top.
static std::string status_lines()
{
	std::ostringstream b;

	b << "if errorlevel 255 goto s255\n";
	for (int n = 254; n >= 1; n--)
		b << "if errorlevel " << n << " goto s" << n << "\n";
	b << "goto s0\n";
	for (int n = 0; n <= 255; n++)
		b << ":s" << n << "\necho " << n << " >L:\\STATUS.TXT\ngoto done\n";
	b << ":done\n";
	return b.str();
}

static bool run_quietly(const std::string &cmd)
{
	return system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// The bytes mtools finds free on an image.
static long image_bytes_free(const std::string &image)
{
	std::string listing = image + ".dir";
	long free_bytes = -1;

	system(("mdir -i '" + image + "' :: >'" + listing + "' 2>&1").c_str());
	std::istringstream in(read_file(listing));
	for (std::string line; std::getline(in, line);)
		if (line.find("bytes free") != std::string::npos) {
			std::string digits;

			for (char c : line)
				if (isdigit((unsigned char)c))
					digits += c;
			free_bytes = std::stol(digits);
		}
	return free_bytes;
}

static const char FILLER[] = "FILLER.BIN";

// The folder's files on a new image, a filler taking all room but free_bytes.
static bool make_image(const std::string &folder, const std::string &image, unsigned free_bytes)
{
	std::string filler = image + ".filler";

	fs::remove(image);
	if (!run_quietly("mformat -C -f 1440 -i '" + image + "' ::"))
		return false;
	for (const auto &e : fs::directory_iterator(folder))
		if (!run_quietly("mcopy -s -i '" + image + "' '" + e.path().string() + "' ::"))
			return false;
	long room = image_bytes_free(image);
	if (room < (long)free_bytes)
		return false;
	write_file(filler, std::string((size_t)(room - free_bytes), '\0'));
	return run_quietly("mcopy -i '" + image + "' '" + filler + "' ::" + FILLER) &&
	       image_bytes_free(image) == (long)free_bytes;
}

// The image's files back in the folder, as DOS left them.
static bool unpack_image(const std::string &image, const std::string &folder)
{
	fs::remove_all(folder);
	fs::create_directories(folder);
	if (!run_quietly("mdel -i '" + image + "' ::" + FILLER))
		return false;
	return run_quietly("cd '" + folder + "' && mcopy -s -n -i '" + image + "' '::*' .");
}

DosRun run_in_dosbox(const DosboxDrives &dos, const std::string &program, const std::string &keys,
		     bool screen_log)
{
	std::string logs = dos.dir + "/L", progs = dos.dir + "/P";
	std::ostringstream conf, batch;
	DosRun run;

	fs::remove_all(logs);
	fs::remove_all(progs);
	fs::create_directories(logs);
	fs::create_directories(progs);
	if (!fs::exists(dos_program(program))) {
		ADD_FAILURE() << dos_program(program) << " is missing: make dos builds it";
		return run;
	}
	fs::copy_file(dos_program(program), progs + "/" + program);
	if (dos.console_keys)
		fs::copy_file(dos_program("PRESS.COM"), progs + "/PRESS.COM");
	for (const std::string &tool : dos.tools)
		fs::copy_file(dos_program(tool), progs + "/" + tool);
	write_file(logs + "/KEYS.BIN", keys);

	conf << "[sdl]\noutput=surface\n"
	     << "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
	     << "[cpu]\ncore=normal\ncycles=" << dos.cycles << "\n"
	     << "[dos]\numb=" << (dos.umb ? "true" : "false") << "\n"
	     << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
	     << "[autoexec]\n@echo off\n";
	for (char d : dos.drives) {
		if (dos.image_free.count(d)) {
			std::string image = dos.drive(d) + ".img";

			if (!make_image(dos.drive(d), image, dos.image_free.at(d))) {
				ADD_FAILURE() << "cannot make " << image << " (mtools)";
				return run;
			}
			conf << "imgmount " << d << " \"" << image << "\" -t floppy\n";
			continue;
		}
		conf << "mount " << d << " \"" << dos.drive(d) << "\""
		     << (dos.read_only.find(d) != std::string::npos ? " -t cdrom"
			 : d == 'A' || d == 'B'			    ? " -t floppy"
								    : "")
		     << "\n";
	}
	for (const auto &drive : dos.images) {
		conf << "imgmount " << drive.first;
		for (const std::string &image : drive.second)
			conf << " \"" << image << "\"";
		conf << " -t floppy\n";
	}
	conf << "mount l \"" << logs << "\"\nmount p \"" << progs << "\"\n"
	     << dos.start_drive << ":\ncall L:\\RUN.BAT\nexit\n";

	batch << "@echo off\n";
	if (screen_log)
		batch << "set DOS_SCREEN_LOG=L:\\SCREEN.LOG\n";
	batch << "set RECORD_LOG=L:\\RECORD.LOG\n";
	for (const auto &kv : dos.env)
		batch << "set " << kv.first << "=" << kv.second << "\n";
	if (dos.console_keys)
		batch << "P:\\PRESS.COM L:\\KEYS.BIN\n";
	if (!dos.batch.empty())
		batch << dos.batch;
	else {
		if (!dos.launcher.empty())
			batch << dos.launcher << " ";
		batch << "P:\\" << program << (dos.args.empty() ? "" : " " + dos.args)
		      << (dos.console_keys ? "" : " <L:\\KEYS.BIN")
		      << (dos.capture_output ? " >L:\\OUTPUT.TXT" : "") << "\n";
	}
	batch << status_lines();

	std::string text = batch.str(), crlf;
	for (char c : text) {
		if (c == '\n')
			crlf += '\r';
		crlf += c;
	}
	write_file(logs + "/RUN.BAT", crlf);
	write_file(dos.dir + "/dosbox.conf", conf.str());

	// HOME in the scratch folder: DOSBox writes its own settings file there.
	std::string cmd = "cd '" + dos.dir + "' && HOME='" + dos.dir +
			  "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " +
			  std::to_string(dos.timeout) +
			  " dosbox "
			  "-conf dosbox.conf >dosbox.out 2>&1";
	int rc = system(cmd.c_str());

	run.dosbox_output = read_file(dos.dir + "/dosbox.out");
	for (const auto &d : dos.image_free)
		if (!unpack_image(dos.drive(d.first) + ".img", dos.drive(d.first)))
			ADD_FAILURE()
				<< "cannot read back " << dos.drive(d.first) << ".img (mtools)";
	if (rc != 0 || !path_exists(logs + "/STATUS.TXT")) {
		run.dosbox_output += "\n(dosbox ended with " + std::to_string(rc) + ")";
		return run;
	}
	run.status = std::stoi(read_file(logs + "/STATUS.TXT"));
	if (path_exists(logs + "/SCREEN.LOG")) {
		run.screen_log = read_file(logs + "/SCREEN.LOG");
		run.snapshots = parse_screen_log(run.screen_log);
	}
	if (path_exists(logs + "/OUTPUT.TXT"))
		run.output = read_file(logs + "/OUTPUT.TXT");
	if (path_exists(logs + "/RECORD.LOG"))
		run.records = read_file(logs + "/RECORD.LOG");
	return run;
}
