/* DOS names on host folders: drive letters, case-insensitive lookup, 8.3 names. */
#include "machine.h"

#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "../backend.h"

std::string dos_name(const std::string &component)
{
	static const char invalid[] = "\"*+,/:;<=>?[\\]| ";
	std::string name, ext;
	size_t dot = component.find('.');

	if (component == "." || component == "..")
		return component;
	for (unsigned char c : component)
		if (c < 0x20 || (c < 0x80 && std::string(invalid).find((char)c) !=
						    std::string::npos))
			return "";
	name = component.substr(0, dot);
	if (dot != std::string::npos)
		ext = component.substr(dot + 1);
	/* DOS cuts an over-long name and extension rather than refusing them. */
	if (name.empty() || ext.find('.') != std::string::npos)
		return "";
	name = name.substr(0, 8);
	ext = ext.substr(0, 3);
	for (char &c : name)
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 'a' + 'A');
	for (char &c : ext)
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 'a' + 'A');
	return ext.empty() ? name : name + "." + ext;
}

static std::string upper(std::string s)
{
	for (char &c : s)
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 'a' + 'A');
	return s;
}

/*
 * The entry of folder that DOS would call name: its own name when that is the
 * DOS name already, else the first, in sorted order, that reads so in upper case.
 */
bool find_entry(const std::string &folder, const std::string &name,
		std::string *found)
{
	DIR *dir = opendir(folder.c_str());
	std::string best;
	struct dirent *e;

	if (!dir)
		return false;
	while ((e = readdir(dir))) {
		std::string entry = e->d_name;

		if (entry == name) {
			best = entry;
			break;
		}
		if (upper(entry) == name && (best.empty() || entry < best))
			best = entry;
	}
	closedir(dir);
	if (best.empty())
		return false;
	*found = best;
	return true;
}

static bool host_is_dir(const std::string &path)
{
	struct stat st;

	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int resolve_path(const char *path, Resolved *r)
{
	std::vector<std::string> parts;
	std::string p = path, rest;
	int drive = machine.current;

	if (p.size() >= 2 && p[1] == ':') {
		int letter = p[0] & ~0x20;

		if (letter < 'A' || letter > 'Z')
			return ERROR_PATH_NOT_FOUND;
		drive = letter - 'A';
		p = p.substr(2);
	}
	Drive &d = machine.drives[drive];
	if (!d.mapped)
		return ERROR_PATH_NOT_FOUND;
	if (p.empty() || (p[0] != '\\' && p[0] != '/'))
		p = d.cwd + "\\" + p;

	size_t start = 0;
	while (start <= p.size()) {
		size_t end = p.find_first_of("\\/", start);
		std::string part = p.substr(start, end == std::string::npos ?
							   std::string::npos :
							   end - start);

		if (!part.empty()) {
			std::string name = dos_name(part);

			if (name.empty())
				return ERROR_PATH_NOT_FOUND;
			if (name == "..") {
				if (parts.empty())
					return ERROR_PATH_NOT_FOUND;
				parts.pop_back();
			} else if (name != ".") {
				parts.push_back(name);
			}
		}
		if (end == std::string::npos)
			break;
		start = end + 1;
	}

	std::string folder = d.folder;
	for (size_t i = 0; i + 1 < parts.size(); i++) {
		std::string entry;

		if (!find_entry(folder, parts[i], &entry) ||
		    !host_is_dir(folder + "/" + entry))
			return ERROR_PATH_NOT_FOUND;
		folder += "/" + entry;
	}

	r->dos = "";
	for (const std::string &part : parts)
		r->dos += "\\" + part;
	if (r->dos.empty())
		r->dos = "\\";
	r->drive = drive;
	if (parts.empty()) {
		r->host = folder;
		r->exists = true;
		r->is_dir = true;
		return 0;
	}
	std::string entry;
	r->exists = find_entry(folder, parts.back(), &entry);
	r->host = folder + "/" + (r->exists ? entry : parts.back());
	r->is_dir = r->exists && host_is_dir(r->host);
	return 0;
}
