/* Faults of the emulated PC, switched on by DOS_FAULTS for tests: drives that refuse, a disk that fills up, calls that fail, the power. */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine.h"

/* The names of the kinds of call in DOS_FAULTS, in FaultKind's order. */
static const char *const kind_names[FAULT_KINDS] = {
	"create",     "open", "read", "write",	  "close",  "make-dir",
	"change-dir", "exec", "seek", "set-time", "delete",
};

enum { MAX_COUNTDOWNS = 8, SHARED_MAGIC = 0x464c5444 };

/* fail=KIND:N:MODE:ERROR: the Nth call of a kind, once or from then on; a write may come up short ("full"). */
struct Countdown {
	FaultKind kind;
	unsigned long at;
	bool from_then_on;
	int error;
};

/*
 * What the machine's programs share, in memory a child inherits: a program
 * run by another goes on counting calls and filling the disks where its
 * parent stands, as one PC would.
 */
struct SharedFaults {
	unsigned magic;
	long disk_room; /* bytes the disks still take, -1 without limit */
	unsigned long calls[FAULT_KINDS];
	unsigned char reached[MAX_COUNTDOWNS]; /* a byte, whatever a child writes there */
};

/*
 * A child can spend the room and make calls, but it could also write
 * anything there: what this program last knew is kept beside it, and a
 * value read back that could not have come from spending is not believed.
 */
struct KnownFaults {
	long disk_room;
	unsigned long calls[FAULT_KINDS];
};

static Countdown countdowns[MAX_COUNTDOWNS];
static KnownFaults known;
static unsigned countdown_count;
static SharedFaults *shared;
static int shared_fd = -1;
static bool shared_is_ours; /* made by this program, not a parent's */
static std::string setting_text;

static const char state_variable[] = "DOS_FAULT_STATE";

static void release_shared(void)
{
	if (shared)
		munmap(shared, sizeof(*shared));
	if (shared_fd >= 0 && shared_is_ours)
		close(shared_fd);
	shared = 0;
	shared_fd = -1;
	shared_is_ours = false;
}

/* The parent's state, named by DOS_FAULT_STATE: 0, or -1 when it is not one. */
static int attach_parent_state(const char *value)
{
	char *stop;
	long fd = strtol(value, &stop, 10);
	struct stat st;
	void *map;

	if (*stop || stop == value || fd < 0 || fd > 1023 || fstat((int)fd, &st) ||
	    st.st_size != (off_t)sizeof(SharedFaults))
		return -1;
	map = mmap(0, sizeof(SharedFaults), PROT_READ | PROT_WRITE, MAP_SHARED, (int)fd, 0);
	if (map == MAP_FAILED)
		return -1;
	shared = (SharedFaults *)map;
	shared_fd = (int)fd;
	if (shared->magic != SHARED_MAGIC) {
		release_shared();
		return -1;
	}
	known.disk_room = shared->disk_room < 0 ? -1 : shared->disk_room;
	for (int k = 0; k < FAULT_KINDS; k++)
		known.calls[k] = shared->calls[k];
	return 0;
}

/*
 * The room as the programs left it: less than this program last knew, as
 * spent by a child, or what it knew when the value is out of that range
 * (more room than there was, or none of a limit).
 */
static long room_now(void)
{
	long room = shared->disk_room;

	if (known.disk_room < 0)
		return -1;
	if (room < 0 || room > known.disk_room)
		shared->disk_room = room = known.disk_room;
	return known.disk_room = room;
}

/* A kind's count so far: counts only grow, so a smaller one is this program's own. */
static unsigned long calls_now(int kind)
{
	unsigned long n = shared->calls[kind];

	if (n < known.calls[kind])
		n = known.calls[kind];
	return n;
}

/* Linux 6.3's: a memfd that can never be executed (older headers do not name them). */
enum { NOEXEC_SEAL = 0x0008u };

/*
 * A new state, inherited by the programs this one runs: 0, or -1. Sealed at
 * its size, so that no child can shrink it under this program's map (which
 * would end it on the next access) nor grow it; never executable.
 */
static int make_state(long disk_room)
{
	/* Not close-on-exec: the children find it by its number. */
	int fd = memfd_create("dos-faults", MFD_ALLOW_SEALING | NOEXEC_SEAL);
	void *map;

	if (fd < 0)
		fd = memfd_create("dos-faults", MFD_ALLOW_SEALING);
	if (fd < 0)
		return -1;
	if (ftruncate(fd, sizeof(SharedFaults)) || fchmod(fd, 0600) ||
	    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) ||
	    (map = mmap(0, sizeof(SharedFaults), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) ==
		    MAP_FAILED) {
		close(fd);
		return -1;
	}
	shared = (SharedFaults *)map;
	shared_fd = fd;
	shared_is_ours = true;
	memset(shared, 0, sizeof(*shared));
	shared->magic = SHARED_MAGIC;
	shared->disk_room = disk_room;
	memset(&known, 0, sizeof(known));
	known.disk_room = disk_room;
	return 0;
}

/*
 * A number of a setting: digits alone, from 1 (or 0 where zero_too) up to
 * max; no blank, sign or other character, and one past max is refused, not
 * taken as max.
 */
static bool parse_number(const std::string &text, unsigned long long max, bool zero_too,
			 unsigned long long *value)
{
	unsigned long long v = 0;

	if (text.empty())
		return false;
	for (char c : text) {
		if (c < '0' || c > '9' || v > (max - (unsigned)(c - '0')) / 10)
			return false;
		v = v * 10 + (unsigned)(c - '0');
	}
	*value = v;
	return v || zero_too;
}

/* One fail= item, "KIND:N:once:ERROR" or "KIND:N:on:ERROR": true when it reads so. */
static bool parse_countdown(const std::string &text, Countdown *c)
{
	std::vector<std::string> f = split_setting(text, ':');
	unsigned long long n;
	int kind = -1;

	if (f.size() != 4)
		return false;
	for (int k = 0; k < FAULT_KINDS; k++)
		if (f[0] == kind_names[k])
			kind = k;
	c->kind = (FaultKind)kind;
	if (kind < 0 || !parse_number(f[1], ULONG_MAX, false, &n))
		return false;
	c->at = (unsigned long)n;
	if (f[2] != "once" && f[2] != "on")
		return false;
	c->from_then_on = f[2] == "on";
	if (f[3] == "full") {
		c->error = FAULT_FULL;
		return kind == FAULT_WRITE;
	}
	if (!parse_number(f[3], 255, false, &n))
		return false;
	c->error = (int)n;
	return true;
}

int faults_parse(const char *setting, std::string *why)
{
	std::string s = setting ? setting : "";
	long disk_room = -1;
	const char *parent = getenv(state_variable);

	release_shared();
	countdown_count = 0;
	setting_text = s;
	for (const std::string &item : split_setting(s, ',')) {
		unsigned long long n;

		if (item.rfind("write-protect=", 0) == 0 && item.size() > 14) {
			for (char c : item.substr(14)) {
				int d = (c & ~0x20) - 'A';

				if (d < 0 || d > 25)
					goto bad;
				machine.drives[d].write_protected = true;
			}
		} else if (item.rfind("disk-full=", 0) == 0) {
			if (!parse_number(item.substr(10), LONG_MAX, true, &n))
				goto bad;
			disk_room = (long)n;
		} else if (item.rfind("fail=", 0) == 0) {
			if (countdown_count == MAX_COUNTDOWNS ||
			    !parse_countdown(item.substr(5), &countdowns[countdown_count]))
				goto bad;
			countdown_count++;
		} else if (item.rfind("power-off=", 0) == 0) {
			if (!parse_number(item.substr(10), LONG_MAX, false, &n))
				goto bad;
			machine.power_off_after = (long)n;
		} else if (!item.empty()) {
			goto bad;
		}
	}
	if (disk_room < 0 && !countdown_count)
		return 0;
	if (parent && *parent) {
		if (attach_parent_state(parent) == 0)
			return 0;
		*why = std::string(state_variable) + "=" + parent +
		       ": not the fault state of the program that started this one";
		return -1;
	}
	if (make_state(disk_room)) {
		*why = "DOS_FAULTS=" + s + ": no memory for the fault state (" + strerror(errno) +
		       ")";
		return -1;
	}
	return 0;
bad:
	*why = "DOS_FAULTS=" + s +
	       ": say write-protect=LETTERS, disk-full=BYTES, "
	       "power-off=PROGRAMS, fail=KIND:N:once:ERROR or fail=KIND:N:on:ERROR (KIND one of ";
	for (int k = 0; k < FAULT_KINDS; k++)
		*why += std::string(k ? ", " : "") + kind_names[k];
	*why += "; ERROR a DOS error code, or full for a write)";
	return -1;
}

int fault_call(FaultKind kind)
{
	unsigned long n;

	if (!shared)
		return 0;
	n = shared->calls[kind] = known.calls[kind] = calls_now(kind) + 1;
	for (unsigned i = 0; i < countdown_count; i++) {
		const Countdown &c = countdowns[i];

		if (c.kind == kind && (n == c.at || (c.from_then_on && n > c.at))) {
			shared->reached[i] = 1;
			return c.error;
		}
	}
	return 0;
}

unsigned fault_room(unsigned n)
{
	long room = shared ? room_now() : -1;

	return room < 0 || (long)n <= room ? n : (unsigned)room;
}

void fault_took(unsigned taken)
{
	long room = shared ? room_now() : -1;

	if (room >= 0)
		shared->disk_room = known.disk_room = room > (long)taken ? room - taken : 0;
}

void fault_freed(long long freed)
{
	long room = shared ? room_now() : -1;

	if (room >= 0)
		shared->disk_room = known.disk_room = room + (long)freed;
}

std::string fault_child_setting(void)
{
	if (!shared)
		return "";
	return std::string(state_variable) + "=" + std::to_string(shared_fd);
}

void faults_report(void)
{
	if (!shared || !shared_is_ours)
		return;
	/* A fault test whose fault never came tested nothing: say so. */
	for (unsigned i = 0; i < countdown_count; i++)
		if (!shared->reached[i])
			fprintf(stderr, "DOS_FAULTS: fail=%s:%lu never came (%lu calls)\n",
				kind_names[countdowns[i].kind], countdowns[i].at,
				shared->calls[countdowns[i].kind]);
}
