/* The installation's directories beneath the target path: the plan shows them, the sequence makes them. */
#ifndef INSTALL_TREE_H
#define INSTALL_TREE_H

#include "../platform/types.h"

struct TreeDir {
	const char *sub_path; /* below the installation directory: "" is that directory */
	u8 plan_row;	      /* its line in the directory plan, the installation directory's 0 */
};

/* In the order of creation: GIF before GIF\TEXTURES, which lies inside it. */
inline constexpr TreeDir install_tree[] = {
	{"", 0},	 {"\\MODELER", 1},  {"\\ANIMATOR", 2},
	{"\\RENDER", 3}, {"\\EFFECTS", 4},  {"\\TOOLS", 5},
	{"\\GIF", 7},	 {"\\DXF", 6},	    {"\\GIF\\TEXTURES", 8},
	{"\\FONTS", 9},	 {"\\OBJECTS", 10}, {"\\FLICS", 11},
};

/* The longest sub_path of the tree, for the width of the questions about it. */
constexpr unsigned longest_sub_path()
{
	unsigned longest = 0;

	for (const TreeDir &d : install_tree) {
		unsigned n = 0;

		while (d.sub_path[n])
			n++;
		if (n > longest)
			longest = n;
	}
	return longest;
}

#endif
