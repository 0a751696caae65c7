/* Where makeset finds the kit's DOS programs when no --kit names them. */
#ifndef SETS_MAKESET_KIT_FOLDER_H
#define SETS_MAKESET_KIT_FOLDER_H

#include <filesystem>

/*
 * The folder of LHA.EXE and MORVTEST.COM for the disks: the installed kit's beside this
 * program, else the build tree's; the first of them when neither holds LHA.EXE.
 */
std::filesystem::path default_kit_folder();

#endif
