// DOS names: lookups cut or refused as by DOS; the archiver's stored names beneath the destination.
#include <gtest/gtest.h>

#include <cstring>

#include "../../lha/names.h"
#include "../../platform/dos_names.h"

namespace {

// When dos is nullptr the test reads neither flags nor the output; otherwise flags must match
// exactly, so an extra flag fails the case as much as a missing one.
struct NameCase {
	const char *stored;
	int without_dirs;
	const char *dos; // nullptr: nothing is left, the destination itself
	int flags;
};

// A ".." takes back the directory before it, and only one with nothing left to take back counts as
// dropped. In foo\..\..\evil.txt the first ".." cancels foo and the second sets
// NAME_DROPPED_PARENT, while a\..\b sets nothing. NAME_CUT also marks replaced characters and the
// underscore put before a device name; LPT10 is no device and stays as it is.
const NameCase name_cases[] = {
	{"ANIMATOR.TXT", 0, "ANIMATOR.TXT", 0},
	{"keys\\walk.key", 0, "KEYS\\WALK.KEY", 0},
	{"keys\\walk.key", 1, "WALK.KEY", 0},
	{"C:\\AUTOEXEC.BAT", 0, "AUTOEXEC.BAT", NAME_DROPPED_DRIVE | NAME_DROPPED_ROOT},
	{"c:x.txt", 0, "X.TXT", NAME_DROPPED_DRIVE},
	{"\\..\\..\\TMP\\X", 0, "TMP\\X", NAME_DROPPED_ROOT | NAME_DROPPED_PARENT},
	{"a\\..\\b", 0, "B", 0},
	{"foo\\..\\..\\evil.txt", 0, "EVIL.TXT", NAME_DROPPED_PARENT},
	{"foo\\..\\..\\evil.txt", 1, "EVIL.TXT", NAME_DROPPED_PARENT},
	{"a\\b\\..\\c.txt", 0, "A\\C.TXT", 0},
	{"x\\.\\..\\..\\y\\z.txt", 0, "Y\\Z.TXT", NAME_DROPPED_PARENT},
	{"a\\b\\..\\..", 0, nullptr, 0},
	{"a\\.\\\\b", 0, "A\\B", 0},
	{"..\\..", 0, nullptr, 0},
	{"\\", 0, nullptr, 0},
	{"...", 0, nullptr, 0},
	{"", 0, nullptr, 0},
	{"verylongname.text", 0, "VERYLONG.TEX", NAME_CUT},
	{"archive.tar.gz", 0, "ARCHIVE.TAR", NAME_CUT},
	{".profile", 0, "PROFILE", NAME_CUT},
	{"name.", 0, "NAME", 0},
	{"a b?.t*t", 0, "A_B_.T_T", NAME_CUT},
	{"con", 0, "_CON", NAME_CUT},
	{"dir\\Aux.Txt", 0, "DIR\\_AUX.TXT", NAME_CUT},
	{"lpt10.txt", 0, "LPT10.TXT", 0},
	{"\xe4rger.txt", 0, "\xe4RGER.TXT", 0},
	{"del\x7f.t\x01t", 0, "DEL_.T_T", NAME_CUT},
};

TEST(StoredNames, BecomeDosNamesBeneathTheDestination)
{
	for (const NameCase &c : name_cases) {
		char out[64];
		int flags = safe_path(c.stored, c.without_dirs, out, sizeof(out));

		if (!c.dos) {
			EXPECT_EQ(flags, NAME_NOTHING_LEFT) << c.stored;
			continue;
		}
		EXPECT_EQ(flags, c.flags) << c.stored;
		EXPECT_STREQ(out, c.dos) << c.stored;
	}
}

TEST(StoredNames, APathThatDoesNotFitIsRefusedWhole)
{
	// Room for eleven characters and the terminator: ABCDEFGH.TXT has twelve and is refused,
	// ABCDEFG.TXT just fits.
	char out[12];

	EXPECT_EQ(safe_path("ABCDEFGH.TXT", 0, out, sizeof(out)), NAME_TOO_LONG);
	EXPECT_EQ(safe_path("ABCDEFG.TXT", 0, out, sizeof(out)), 0);
	EXPECT_STREQ(out, "ABCDEFG.TXT");
	// Six letters and five backslashes make eleven characters; one more component makes thirteen.
	EXPECT_EQ(safe_path("A\\B\\C\\D\\E\\F", 0, out, sizeof(out)), 0);
	EXPECT_EQ(safe_path("A\\B\\C\\D\\E\\F\\G", 0, out, sizeof(out)), NAME_TOO_LONG);
}

// A component as DOS looks it up: cut to 8.3 in upper case, or refused ("").
TEST(DosNames, ALookupCutsOrRefusesAsDosDoes)
{
	// Lookups are stricter than stored names: .profile is refused here, but unpacks as PROFILE.
	const struct {
		const char *component, *dos;
	} cases[] = {
		{"config2.mrv", "CONFIG2.MRV"},
		{"longfilename.text", "LONGFILE.TEX"},
		{"name.", "NAME"},
		{".", "."},
		{"..", ".."},
		{"\xe4rger", "\xe4RGER"},
		{"a.b.c", ""},
		{".profile", ""},
		{"bad*name", ""},
		{"a b", ""},
		{"del\x7f", ""},
		{"back\\slash", ""},
		{"", ""},
	};

	for (const auto &c : cases) {
		char out[DOS_NAME_SIZE];
		unsigned n = dos_name_check(c.component, (unsigned)strlen(c.component), out);

		// A return of 0 means refused, and out is then not read.
		EXPECT_STREQ(n ? out : "", c.dos) << c.component;
	}
}

} // namespace
