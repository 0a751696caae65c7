/* The stage operations that the installation sequence calls at fixed points. */
#ifndef INSTALL_STAGES_H
#define INSTALL_STAGES_H

#include "context.h"

void run_installation(void) __attribute__((noreturn));

void enter_target_path(InstallContext *ctx);
void make_subdir(const char *sub_path, const char *target_path);
void write_config_file(const char *target_drive, const char *target_path);
void write_shader_scripts(const char *target_drive, const char *target_path);
void process_distribution_disks(InstallContext *ctx);
void write_boot_files(const char *target_drive, const char *target_path);

#endif
