/* The disk stage's helper that runs the archiver. */
#ifndef INSTALL_DISKS_H
#define INSTALL_DISKS_H

/* Runs LHA.EXE from the root of the source drive: X, archive, destination. */
int run_archiver(const char *archive, const char *destination, const char *source_drive);

#endif
