/* The installation sequence: eleven stages, run once from the banner to the closing notes. */
#include "console.h"
#include "stages.h"
#include "tree.h"
#include "../platform/platform.h"

struct ScreenLine {
	u8 row;
	const char *text;
};

struct BannerLine {
	u8 row;
	u8 colour;
	const char *text;
};

static const BannerLine banner[] = {
	{3, WHITE, "================================================================="},
	{4, WHITE, "========       Morvalon 3D Demonstration Version         ========"},
	{5, WHITE, "========    Copyright (c) 1994 Morvalon Software Ltd.    ========"},
	{6, WHITE, "================================================================="},
	{9, LIGHT_RED, ".........."},
	{10, WHITE, "Please note the settings of the environment variables."},
	{13, LIGHT_RED, "This is a VERY reduced version of Morvalon 3D."},
	{14, LIGHT_RED, "THE MODELER MODULE HAS BEEN COMPLETELY OMITTED !"},
	{15, LIGHT_RED, "It is intended to demonstrate the Animation capabilities."},
	{16, LIGHT_RED, "Experiment with included examples, and render images of the"},
	{17, LIGHT_RED, "models, ALL of them (except the piston - a DXF import)"},
	{18, LIGHT_RED, "were built in Morvalon."},
	{19, LIGHT_RED, ".........."},
	{22, YELLOW, "PRESS ESCAPE TO ABORT - ANY OTHER KEY TO CONTINUE"},
};

#define NOTE_LINE "***************** NOTE ******************"

static const ScreenLine test_offer[] = {
	{2, "Morvalon 3D installation can test your system for"},
	{3, "compatibility. It will check that your 386 processor"},
	{4, "can cope with the protected mode program. It also"},
	{5, "checks available memory, whether a mouse driver is loaded"},
	{6, "and if the graphics card is capable of display in SVGA modes,"},
	{7, "if it is the FULL VERSION will display images and play animations"},
	{8, "in resolutions above 320 by 200, you may also execute the"},
	{9, "Animator and Modeler at a higher resolutions as well."},
	{11, NOTE_LINE},
	{12, "If the tests indicates that your system configuration needs"},
	{13, "to be adjusted, you can exit the installation program now to make"},
	{14, "the changes. After installation you can run the program MORVTEST.EXE"},
	{15, "to check compatibility should you adjust your system for any"},
	{16, "reason. Eg. install extra RAM or a new version of DOS"},
	{17, NOTE_LINE},
};

static const ScreenLine requirements[] = {
	{3, "*** Morvalon 3D will need ***"},
	{15, "A minimum of 4Mb ram, 8Mb recommended."},
	{16, "A minimum of 5Mb free disk space."},
	{24, "Press ESCAPE to abort installation."},
};

static const ScreenLine no_coprocessor[] = {
	{17, "A math co-processor has << NOT >> been found "},
	{18, "Morvalon 3D will NOT run on this machine "},
	{20, "Press any key to terminate the installation"},
};

static const ScreenLine settings_note[] = {
	{2, "Morvalon 3D requires an  environment variable to be set"},
	{3, "to specify the directory for temporary files. It is MVT"},
	{4, "It also needs a path to \\MRV\\TOOLS"},
	{5, "The easiest way to do this is to add the lines..."},
	{7, "SET MVT=C:\\             "},
	{8, "PATH %PATH%;\\MRV\\TOOLS;"},
	{9, "to your AUTOEXEC.BAT file."},
	{12, "A file AUTOEXEC.MRV will be created by reading your"},
	{13, "AUTOEXEC.BAT file and making the necessary ammendments."},
	{14, " "},
	{15, "A file called MORVDEMO.BAT will also be created in the root,"},
	{16, "directory on the boot disk. You can use this batch file to"},
	{17, "set the variable and start MORVALON without having"},
	{18, "to move to the MRV subdirectory"},
};

static const ScreenLine drive_note[] = {
	{2, "************* IMPORTANT NOTE *****************"},
	{4, "You have installed Morvalon to a drive other than drive C:"},
	{5, "The examples were build using drive C: When you load"},
	{6, "the examples you may be told that a model cannot"},
	{7, "be found and prompted to give a replacement. Use the"},
	{8, "file selector to switch to the drive on which you have"},
	{9, "installed Morvalon and choose a model with the same name"},
	{10, "from a subdirectory with the same path. Check the users"},
	{11, "guide on setting the MVV and MVP environment variables"},
	{12, "to locate models and image maps when the built in names"},
	{13, "do not conform to your directory structure."},
};

static void print_lines(const ScreenLine *lines, unsigned count)
{
	for (unsigned i = 0; i < count; i++)
		print_centered(lines[i].text, lines[i].row);
}

/* A screen of notes, drawn again until the user says yes. */
static void notes_until_yes(const ScreenLine *lines, unsigned count, const char *question)
{
	do {
		clear_screen();
		print_lines(lines, count);
	} while (!ask_yes_no(question, 20));
}

static void show_banner(void)
{
	set_background(BLUE);
	clear_screen();
	for (unsigned i = 0; i < ARRAY_SIZE(banner); i++) {
		set_foreground(banner[i].colour);
		print_centered(banner[i].text, banner[i].row);
	}
	if (read_whole_key() == KEY_ESC_CODE)
		abort_install();
}

static void ask_drive(const char *prompt, char *drive)
{
	for (;;) {
		int key;

		clear_screen();
		print_centered("Press ESCAPE to abort installation.", 2);
		print_centered(prompt, 5);
		key = read_whole_key();
		if (key == KEY_ESC_CODE)
			abort_install();
		if (!is_letter(key))
			continue;
		drive[0] = (char)to_upper(key);
		drive[1] = ':';
		drive[2] = 0;
		write_at_cursor(drive);
		if (ask_yes_no("Is this correct [y/n] ? ", 7))
			return;
	}
}

static void offer_system_test(InstallContext *ctx)
{
	static const char *const test_args[] = {"1", 0};

	ctx->saved_drive = (u16)current_drive();
	select_drive(drive_number(ctx->source_drive));
	set_background(BLUE);
	clear_screen();
	print_lines(test_offer, ARRAY_SIZE(test_offer));
	if (ask_yes_no("Perform the tests ? [y/n]", 20)) {
		print_centered("Please wait a moment", 22);
		if (run_and_wait("morvtest.exe", test_args) != 0) {
			clear_screen();
			print_centered("The tests could not be performed", 12);
			write_stdout("\n\n\n\n\n\n\n\n\n\n\n\n\n");
		}
		if (!ask_yes_no("Continue with the installation ? [y/n]", 20))
			abort_install();
	}
	select_drive(ctx->saved_drive);
}

static void check_requirements(void)
{
	do {
		clear_screen();
		print_lines(requirements, ARRAY_SIZE(requirements));
		if (!fpu_present()) {
			print_lines(no_coprocessor, ARRAY_SIZE(no_coprocessor));
			/* One read, whatever the key: the program ends either way. */
			read_key();
			abort_install();
		}
		print_centered("A math co-processor has been found ", 19);
	} while (!ask_yes_no("Continue with installation ? ", 22));
}

enum { PLAN_FIRST_ROW = 7, PLAN_NAME_COLUMNS = 15 };
/*
 * After the installation directory's own line in the plan; the lines below
 * it are indented by two, each name and its backslash in PLAN_NAME_COLUMNS.
 */
static const char plan_blanks[] = "                 ";

static void show_directory_plan(const InstallContext *ctx)
{
	char line[128];

	clear_screen();
	print_centered("INSTALL will now create or update the following "
		       "directory structure",
		       4);
	for (const TreeDir &d : install_tree) {
		unsigned pad = *d.sub_path ? PLAN_NAME_COLUMNS - 1 - str_len(d.sub_path)
					   : sizeof(plan_blanks) - 1;

		format(line, sizeof(line), "%s%s%s%s\\%s", *d.sub_path ? "  " : "",
		       ctx->target_drive, ctx->target_path, d.sub_path,
		       plan_blanks + sizeof(plan_blanks) - 1 - pad);
		print_centered(line, (u8)(PLAN_FIRST_ROW + d.plan_row));
	}
	print_centered("Press ESCAPE to abort", 24);
	if (!ask_yes_no("Continue [y/n] ? ", 21))
		abort_install();
}

static void create_tree(const InstallContext *ctx)
{
	clear_screen();
	select_drive(drive_number(ctx->target_drive));
	change_dir("\\");
	for (const TreeDir &d : install_tree)
		make_subdir(d.sub_path, ctx->target_path);
}

static void write_product_files(const InstallContext *ctx)
{
	change_dir(ctx->target_path);
	write_config_file(ctx->target_drive, ctx->target_path);
	write_shader_scripts(ctx->target_drive, ctx->target_path);
	select_drive(drive_number(ctx->source_drive));
	set_background(BLACK);
}

static void __attribute__((noreturn)) close_installation(const InstallContext *ctx)
{
	static const ScreenLine done[] = {{12, "Done"}};

	set_background(BLUE);
	notes_until_yes(settings_note, ARRAY_SIZE(settings_note), "Ready to continue ? [y] ");
	select_drive(drive_number(ctx->target_drive));
	write_boot_files(ctx->target_drive, ctx->target_path);
	notes_until_yes(done, ARRAY_SIZE(done), "Ready to continue ? [y]");
	if (ctx->target_drive[0] != 'C' && ctx->target_drive[0] != 'c')
		notes_until_yes(drive_note, ARRAY_SIZE(drive_note), "Ready to continue ? [y]");
	set_background(BLACK);
	set_foreground(LIGHT_GREY);
	clear_screen();
	if (ctx->failed_archives) {
		char line[80];

		format(line, sizeof(line),
		       ctx->failed_archives == 1
			       ? "\nMorvalon 3D installation incomplete: %d archive "
				 "could not be unpacked."
			       : "\nMorvalon 3D installation incomplete: %d archives "
				 "could not be unpacked.",
		       ctx->failed_archives);
		write_stdout(line);
	} else {
		write_stdout("\nMorvalon 3D installation complete.");
	}
	write_stdout("\nType 'MORVDEMO' (without quotation marks) to run the "
		     "program.");
	select_drive(drive_number(ctx->target_drive));
	change_dir(ctx->target_path);
	/* A run that left archives behind is no complete installation. */
	terminate(ctx->failed_archives ? 1 : 0);
}

void run_installation(void)
{
	InstallContext ctx;

	ctx.target_drive[0] = 0;
	ctx.source_drive[0] = 0;
	ctx.disk_number = 1;
	ctx.saved_drive = 0;
	ctx.failed_archives = 0;

	show_banner();
	set_foreground(YELLOW);
	ask_drive("Enter drive to install demonstration on (eg. C) ... ", ctx.target_drive);
	str_copy(ctx.target_path, DEFAULT_TARGET_PATH, sizeof(ctx.target_path));
	enter_target_path(&ctx);
	ask_drive("Enter drive to install demonstration FROM (eg. A) ... ", ctx.source_drive);
	offer_system_test(&ctx);
	check_requirements();
	show_directory_plan(&ctx);
	create_tree(&ctx);
	write_product_files(&ctx);
	process_distribution_disks(&ctx);
	close_installation(&ctx);
}
