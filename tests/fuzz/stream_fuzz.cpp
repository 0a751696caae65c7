// Fuzzes the text-stream reader: CR dropping, Ctrl-Z, line pieces and words against a model of text mode.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "../../platform/host/machine.h"
#include "../../platform/platform.h"

static std::string folder;

static void setup(void)
{
	std::string why;

	const char *root = getenv("FUZZ_SCRATCH");

	folder = std::string(root && *root ? root : SCRATCH_ROOT) + "/stream_fuzz." +
		 std::to_string(getpid());
	std::filesystem::create_directories(folder);
	setenv("DOS_DRIVE_C", folder.c_str(), 1);
	if (machine_boot(&why))
		abort();
}

/* What a text-mode reader must give: the bytes up to Ctrl-Z, without CR. */
static std::string text_of(const uint8_t *data, size_t size)
{
	std::string t;

	for (size_t i = 0; i < size && data[i] != 0x1a; i++)
		if (data[i] != '\r')
			t += (char)data[i];
	return t;
}

static bool separator(char c)
{
	return c == ' ' || c == '\t' || c == '\n';
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (folder.empty())
		setup();
	if (size < 1)
		return 0;
	unsigned piece = 2 + data[0] % 40;
	// Texts are NUL-terminated: a NUL byte in a line would only shorten it.
	std::string bytes((const char *)data + 1, size - 1);
	for (char &b : bytes)
		if (!b)
			b = 1;
	std::ofstream(folder + "/IN.TXT", std::ios::binary) << bytes;
	std::string want = text_of((const uint8_t *)bytes.data(), bytes.size());

	// Characters one at a time.
	Stream *s = stream_open("IN.TXT", "r");
	std::string got;
	int c;
	if (!s)
		abort();
	while ((c = stream_getc(s)) >= 0)
		got += (char)c;
	if (got != want || stream_getc(s) != -1)
		abort();
	stream_close(s);

	// Lines: pieces of at most piece - 1 characters that add up to the text.
	char buf[48];
	s = stream_open("IN.TXT", "r");
	got.clear();
	while (stream_gets(buf, piece, s)) {
		size_t n = strlen(buf);
		if (n == 0 || n > piece - 1 || memchr(buf, '\n', n ? n - 1 : 0))
			abort();
		got += buf;
	}
	if (got != want)
		abort();
	stream_close(s);

	// Words: the runs between separators, cut to piece - 1 characters.
	s = stream_open("IN.TXT", "r");
	size_t at = 0;
	for (;;) {
		memset(buf, 0x5a, sizeof(buf));
		int r = stream_read_word(s, buf, piece);
		while (at < want.size() && separator(want[at]))
			at++;
		if (r < 0) {
			if (at != want.size() || buf[0] != 0)
				abort();
			break;
		}
		size_t end = at;
		while (end < want.size() && !separator(want[end]))
			end++;
		std::string word = want.substr(at, end - at).substr(0, piece - 1);
		if (word != buf)
			abort();
		for (size_t i = piece; i < sizeof(buf); i++)
			if (buf[i] != 0x5a)
				abort();
		at = end;
	}
	stream_close(s);
	return 0;
}
