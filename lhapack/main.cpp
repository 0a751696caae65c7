/* LHAPACK.EXE packs files and directory trees into an LZH archive, for a vendor's set. */
#include "lhapack.h"

enum { WORDS = 64 };

Job job;

/* The largest block DOS has free now, in paragraphs. */
static u16 largest_free(void)
{
	FarBlock block;
	u16 largest = 0;

	if (far_alloc(0xffff, &block, &largest))
		return largest;
	far_free(block);
	return 0xffff;
}

static int pack_all(char **paths, unsigned n)
{
	unsigned i;
	int code = 0;
	u8 end = 0;

	for (i = 0; i < n && !code; i++)
		code = pack_path(paths[i]);
	if (code)
		return code;
	/* An archive that lacks an entry of the tree is no set to ship. */
	if (job.left_out) {
		say("LHAPACK: ");
		say_number(job.left_out);
		say(job.left_out == 1 ? " entry" : " entries");
		say(" left out: the archive would lack them\n");
		return EXIT_BAD_INPUT;
	}
	archive_write(&job.archive.writer, &end, 1);
	if (archive_flush(&job.archive))
		return failed(EXIT_NOT_WRITTEN, "cannot write ", job.name, job.archive.error);
	return 0;
}

int program_main(void)
{
	static char tail[COMMAND_TAIL_SIZE], name[PATH_SIZE];
	char *words[WORDS];
	unsigned n, first;
	u16 largest;
	int code;

	n = command_words(tail, words, WORDS);
	if ((code = read_command_line(words, n, &first)))
		return code;
	archive_name(words[first], name);
	job.name = name;
	str_copy(job.path, name, sizeof(job.path));
	stored_form(job.self, &job.self_flags);
	/* The names' first block comes before the method's work, which takes what it finds. */
	if (far_alloc(BUFFER_PARAGRAPHS, &job.buffer, &largest))
		return no_memory("its buffer", BUFFER_PARAGRAPHS, largest);
	if (far_alloc(NAME_BLOCK_RECORDS, &job.names[0], &largest))
		return no_memory("the names of the directories", NAME_BLOCK_RECORDS, largest);
	job.name_blocks = 1;
	if (job.method) {
		u8 level = job.best ? PACK_BEST : PACK_DEFAULT;

		if (pack_work_alloc(&job.work, level, job.method, 0xffff))
			return no_memory("the method", pack_work_paragraphs(level, job.method),
					 largest_free());
		job.have_work = 1;
	}
	job.archive.writer.write = archive_write;
	job.archive.limit = NO_LIMIT;
	if (file_create(name, &job.archive.handle))
		return failed(EXIT_NOT_WRITTEN, "cannot create ", name, dos_error);
	code = pack_all(words + first + 1, n - first - 1);
	if (file_close(job.archive.handle) && !code)
		code = failed(EXIT_NOT_WRITTEN, "cannot write ", name, dos_error);
	/* An archive is never left behind cut short, as if it were whole. */
	if (code) {
		file_delete(name);
		say("LHAPACK: ");
		say(name);
		say(" deleted\n");
		return code;
	}
	if (job.have_work)
		pack_work_free(&job.work);
	say_number(job.files);
	say(job.files == 1 ? " file, " : " files, ");
	say_number(job.dirs);
	say(job.dirs == 1 ? " directory: " : " directories: ");
	say_number(job.original);
	say(" bytes packed into ");
	say_number(job.archive.pos);
	say("\n");
	return EXIT_OK;
}
