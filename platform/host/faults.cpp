/* Faults of the emulated PC's disks and power, switched on by DOS_FAULTS for tests. */
#include <cstdlib>
#include <cstring>

#include "machine.h"

int faults_parse(const char *setting, std::string *why)
{
	std::string s = setting ? setting : "";

	for (const std::string &item : split_setting(s, ',')) {
		char *stop;

		if (item.rfind("write-protect=", 0) == 0 && item.size() > 14) {
			for (char c : item.substr(14)) {
				int d = (c & ~0x20) - 'A';

				if (d < 0 || d > 25)
					goto bad;
				machine.drives[d].write_protected = true;
			}
		} else if (item.rfind("disk-full=", 0) == 0) {
			machine.disk_room = strtol(item.c_str() + 10, &stop, 10);
			if (*stop || item.size() == 10 || machine.disk_room < 0)
				goto bad;
		} else if (item.rfind("power-off=", 0) == 0) {
			machine.power_off_after = strtol(item.c_str() + 10, &stop, 10);
			if (*stop || item.size() == 10 || machine.power_off_after < 1)
				goto bad;
		} else if (!item.empty()) {
			goto bad;
		}
	}
	return 0;
bad:
	*why = "DOS_FAULTS=" + s +
	       ": say write-protect=LETTERS, disk-full=BYTES and/or power-off=PROGRAMS";
	return 2;
}
