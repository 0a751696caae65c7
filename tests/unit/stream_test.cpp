// Text streams on the emulated drives: CR LF on disk, CR dropped and Ctrl-Z obeyed on reading, lines and words.
#include "harness.h"
#include "in_process.h"

#include "../../platform/platform.h"

using Streams = MachineTest;

TEST_F(Streams, WritingPutsCrLfOnDiskAndReplacesTheFile)
{
	write_file(drive('C') + "/OUT.TXT", "old content that is longer than the new");
	Stream *s = stream_open("C:\\out.txt", "w");
	ASSERT_TRUE(s);
	stream_puts(s, "one\ntwo");
	stream_printf(s, "%s%03d\n", "\n", 7);
	EXPECT_EQ(stream_close(s), 0);
	EXPECT_EQ(read_file(drive('C') + "/OUT.TXT"), "one\r\ntwo\r\n007\r\n");
}

TEST_F(Streams, ALargeWriteArrivesWhole)
{
	std::string line(700, 'x'), want;
	Stream *s = stream_open("BIG.TXT", "w");

	ASSERT_TRUE(s);
	for (int i = 0; i < 20; i++) {
		stream_printf(s, "%s\n", line.c_str());
		want += line + "\r\n";
	}
	EXPECT_EQ(stream_close(s), 0);
	EXPECT_EQ(read_file(drive('C') + "/BIG.TXT"), want);
}

TEST_F(Streams, ReadingDropsCrAndStopsAtCtrlZ)
{
	write_file(drive('C') + "/IN.TXT", "a\r\nb\rc\r\n\x1a"
					   "after\n");
	Stream *s = stream_open("IN.TXT", "r");
	std::string got;
	int c;

	ASSERT_TRUE(s);
	while ((c = stream_getc(s)) >= 0)
		got += (char)c;
	EXPECT_EQ(got, "a\nbc\n");
	EXPECT_EQ(stream_getc(s), -1);
	stream_close(s);
}

TEST_F(Streams, LinesComeInPiecesOfAtMostSizeLessOne)
{
	write_file(drive('C') + "/L.TXT", "short\r\n" + std::string(12, 'y') + "\nlast");
	Stream *s = stream_open("L.TXT", "r");
	char buf[6];
	std::vector<std::string> pieces;

	ASSERT_TRUE(s);
	while (stream_gets(buf, sizeof(buf), s))
		pieces.push_back(buf);
	std::vector<std::string> want = {"short", "\n", "yyyyy", "yyyyy", "yy\n", "last"};
	EXPECT_EQ(pieces, want);
	stream_close(s);
}

TEST_F(Streams, WordsAreSeparatedByBlanksTabsAndLineBreaks)
{
	write_file(drive('C') + "/W.TXT", "  ANIM.LZH\t\\ANIMATOR\r\n\n Animator " +
						  std::string(70, 'L') + " GENERIC Question~");
	Stream *s = stream_open("W.TXT", "r");
	char w[64];
	std::vector<std::string> words;

	ASSERT_TRUE(s);
	for (int i = 0; i < 5; i++) {
		ASSERT_EQ(stream_read_word(s, w, sizeof(w)), 0);
		words.push_back(w);
	}
	std::vector<std::string> want = {"ANIM.LZH", "\\ANIMATOR", "Animator", std::string(63, 'L'),
					 "GENERIC"};
	EXPECT_EQ(words, want);
	// The separator behind a word is left for whoever reads on.
	EXPECT_EQ(stream_getc(s), ' ');
	EXPECT_EQ(stream_read_word(s, w, sizeof(w)), 0);
	EXPECT_STREQ(w, "Question~");
	EXPECT_EQ(stream_read_word(s, w, sizeof(w)), -1);
	EXPECT_STREQ(w, "");
	stream_close(s);
}

TEST_F(Streams, OpenFailsWithoutLeakingSlots)
{
	for (int i = 0; i < 50; i++)
		EXPECT_FALSE(stream_open("MISSING.TXT", "r"));
	Stream *a = stream_open("A.TXT", "w"), *b = stream_open("B.TXT", "w"),
	       *c = stream_open("C.TXT", "w");
	ASSERT_TRUE(a && b && c);
	EXPECT_FALSE(stream_open("D.TXT", "w"));
	stream_close_all();
	EXPECT_TRUE(stream_open("D.TXT", "w"));
	stream_close_all();
}
