/* The distribution disks: manifests, disk changes and the archiver. */
#include "console.h"
#include "disks.h"
#include "stages.h"
#include "../platform/platform.h"

enum { WORD_SIZE = 64, TEXT_SIZE = 128 };

static const char *const example_dirs[] = {
	"\\EX0", "\\EX1", "\\EX2", "\\EX3", "\\EX4", "\\EX5",
};

int run_archiver(const char *archive, const char *destination,
		 const char *source_drive)
{
	char program[PATH_SIZE];
	const char *args[4];

	format(program, sizeof(program), "%s\\LHA.EXE", source_drive);
	args[0] = "X";
	args[1] = archive;
	args[2] = destination;
	args[3] = 0;
	return run_and_wait(program, args);
}

void read_question_text(Stream *manifest, char *text, unsigned size)
{
	unsigned n = 0;
	int c;

	/*
	 * Past size - 1 characters the rest is passed over, so that word
	 * reading resumes behind the "~".
	 */
	while ((c = stream_getc(manifest)) >= 0 && c != '~')
		if (n + 1 < size)
			text[n++] = (char)c;
	text[n] = 0;
}

/* Opens the manifest of this disk, asking for the disk for as long as it does not open. */
static Stream *open_manifest(i16 disk_number, char *message)
{
	for (;;) {
		Stream *manifest;

		format(message, TEXT_SIZE, "DDISK%03d.ID", disk_number);
		manifest = stream_open(message, "r");
		if (manifest)
			return manifest;
		clear_screen();
		format(message, TEXT_SIZE, "Please insert disk #%d", disk_number);
		print_centered(message, 2);
		print_centered("Press any key when ready ...", 20);
		read_key();
	}
}

static void create_example_dirs(const InstallContext *ctx)
{
	select_drive(drive_number(ctx->target_drive));
	for (unsigned i = 0; i < ARRAY_SIZE(example_dirs); i++)
		make_subdir(example_dirs[i], ctx->target_path);
	select_drive(drive_number(ctx->source_drive));
	set_background(BLACK);
	clear_screen();
}

/*
 * An archive the archiver could not unpack is counted for the closing
 * screen, and the archiver's lines stay up until a key: the next screen
 * would clear them before anyone could read why.
 */
static void install_archive(InstallContext *ctx, const char *archive,
			    const char *subdir, const char *title,
			    char *message)
{
	char destination[PATH_SIZE];

	clear_screen();
	format(message, TEXT_SIZE, "Installing %s", title);
	print_centered(message, 2);
	/* The archiver's own output begins at the start of row 3. */
	write_stdout("\n");
	format(destination, sizeof(destination), "%s%s%s", ctx->target_drive,
	       ctx->target_path, subdir);
	if (run_archiver(archive, destination, ctx->source_drive) == 0)
		return;
	ctx->failed_archives++;
	format(message, TEXT_SIZE, "\n%s could not be unpacked. Press any key to continue ...",
	       archive);
	write_stdout(message);
	read_whole_key();
}

/*
 * A manifest whose data end before "END" or "LAST", or inside an archive
 * entry, ends the stage as "LAST" would: an entry cut short is not unpacked.
 */
void process_distribution_disks(InstallContext *ctx)
{
	char word1[WORD_SIZE], word2[WORD_SIZE], word3[WORD_SIZE];
	char message[TEXT_SIZE];
	Stream *manifest = open_manifest(ctx->disk_number, message);

	while (stream_read_word(manifest, word1, sizeof(word1)) == 0 &&
	       str_compare(word1, "LAST")) {
		if (!str_compare(word1, "END")) {
			ctx->disk_number++;
			stream_close(manifest);
			manifest = open_manifest(ctx->disk_number, message);
		} else if (!str_compare(word1, "GENERIC")) {
			clear_screen();
			read_question_text(manifest, message, TEXT_SIZE);
			if (!ask_yes_no(message, 2))
				break;
		} else if (!str_compare(word1, "LARGE-EXAMPLES")) {
			clear_screen();
			if (!ask_yes_no("Do you want to install larger project "
					"examples [y/n] ? ",
					2))
				break;
			create_example_dirs(ctx);
		} else {
			if (stream_read_word(manifest, word2, sizeof(word2)) ||
			    stream_read_word(manifest, word3, sizeof(word3)))
				break;
			install_archive(ctx, word1, word2, word3, message);
		}
	}
	stream_close(manifest);
}
