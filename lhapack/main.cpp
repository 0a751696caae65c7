/* LHAPACK.EXE packs files and directory trees into an LZH archive, for a vendor's set. */
#include "lhapack.h"

enum { WORDS = 64 };

Job job;

static int take_memory(FarBlock *block, u16 paragraphs)
{
	u16 largest;

	if (!far_alloc(paragraphs, block, &largest))
		return 0;
	say("LHAPACK: not enough memory: DOS has ");
	say_number(largest / 64);
	say(" KB free\n");
	return EXIT_NO_MEMORY;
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
	int code;

	n = command_words(tail, words, WORDS);
	if ((code = read_command_line(words, n, &first)))
		return code;
	archive_name(words[first], name);
	job.name = name;
	str_copy(job.path, name, sizeof(job.path));
	stored_form(job.self, &job.self_flags);
	if ((code = take_memory(&job.buffer, BUFFER_PARAGRAPHS)))
		return code;
	if ((code = take_memory(&job.names, NAMES_PARAGRAPHS)))
		return code;
	if (job.method) {
		if (pack_work_alloc(&job.work, job.best ? PACK_BEST : PACK_DEFAULT)) {
			say("LHAPACK: not enough memory for the method\n");
			return EXIT_NO_MEMORY;
		}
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
