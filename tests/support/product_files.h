// What an installation leaves in its directory: the tree and the files the installer writes, as they should stand.
#ifndef TESTS_PRODUCT_FILES_H
#define TESTS_PRODUCT_FILES_H

#include <string>
#include <vector>

// The installation tree as DOS names it below the installation path, in the order of creation.
inline const char *const INSTALLATION_TREE[] = {
	"",	 "\\MODELER", "\\ANIMATOR",	 "\\RENDER", "\\EFFECTS", "\\TOOLS",
	"\\GIF", "\\DXF",     "\\GIF\\TEXTURES", "\\FONTS",  "\\OBJECTS", "\\FLICS",
};

// A DOS path below a drive's root as a path below its host folder: \GIF\TEXTURES is /GIF/TEXTURES.
inline std::string host_path(std::string dos)
{
	for (char &c : dos)
		if (c == '\\')
			c = '/';
	return dos;
}

// Lines as they stand on disk: each ends with CR LF.
inline std::string crlf_lines(const std::vector<std::string> &lines)
{
	std::string text;

	for (const std::string &l : lines)
		text += l + "\r\n";
	return text;
}

// config2.mrv for an installation path such as \MRV.
inline std::string expected_config(const std::string &p)
{
	return crlf_lines({
		p + "\\objects",
		p + "\\gif",
		p + "\\flics",
		p + "\\animator",
		p + "\\animator",
		p + "\\render",
		p + "\\fonts",
		p + "\\dxf",
		p + "\\modeler",
		p + " ",
		p + "\\fonts",
		p + "\\modeler",
		p + "\\effects",
		p + " ",
		"104 120 104 100 100 124",
		"236 228 0 252 252 0",
		"84 84 84 120 120 128",
		"188 80 80 172 0 0",
		"216 216 216 216 216 216",
		"104 104 104 136 132 184",
		"64 64 64 64 64 64",
		"252 252 252 228 228 228",
		"84 116 84 76 76 140",
		"168 168 168 168 168 168",
		"0 60 124 0 60 124",
		"0 0 252 120 120 168",
		"28 212 44 24 28 204",
		"0 252 252 156 192 152",
		"0 0 0 0 0 0",
		"252 252 252 216 216 216",
		"1",
		"7",
		"1",
		"3",
		"1",
		"3",
		"14",
		"1",
		"13",
	});
}

// SHADERC.SCR; drive_path is the drive and installation path, such as C:\MRV.
inline std::string expected_shaderc(const std::string &drive_path)
{
	return crlf_lines({
		"Morvalon-3D",
		"Render-Script",
		"e 0.0 0.0 0.0",
		"  0.0 0.0 0.0",
		"  1.597 1.916 1.597",
		"  0 0 0.0",
		"o " + drive_path + "\\RENDER\\SHADERC.SCE",
		"0",
		"  321.0 194264.0 -4182.0",
		"  -9.0 -56.0 51.0",
		"  1.000 1.000 1.000",
		"  0 0 0.0 0 1.000",
		"l 0",
		"  235 235 235",
		"  37052.0 6862.0 29989.0",
		"  0.0 0.0 0.0",
		"  0 0 0.0",
		"s 128 60 60",
		"  0 128 255",
		"  0.0 0.10 0.08",
		"  0 0 0",
		"  0 0 0",
		"  0",
		"l 0",
		"  185 185 185",
		"  -141881.0 258093.0 128666.0",
		"  0.0 0.0 0.0",
		"  0 0 0.0",
		"f",
		"q",
	});
}

inline std::string expected_shaders(const std::string &drive_path)
{
	return crlf_lines({
		"Morvalon-3D",
		"Render-Script",
		"e 0.0 0.0 0.0",
		"  0.0 0.0 0.0",
		"  1.000 1.200 1.000",
		"  0 0 0.0",
		"o " + drive_path + "\\RENDER\\SHADERS.SCE",
		"0",
		"  -978.0 81757.0 0.0",
		"  0.0 0.0 0.0",
		"  1.000 1.000 1.000",
		"  0 0 0.0 0 1.000",
		"l 0",
		"  255 255 255",
		"  37052.0 6862.0 29989.0",
		"  0.0 0.0 0.0",
		"  0 0 0.0",
		"s 128 60 60",
		"  0 128 255",
		"  0.0 0.10 0.08",
		"  0 0 0",
		"  0 0 0",
		"  0",
		"f",
		"q",
	});
}

// What follows the copy of AUTOEXEC.BAT, for C: and \MRV.
inline const std::vector<std::string> NOTES_C_MRV = {
	"REM",
	"REM  Un comment the command lines below to automatically go",
	"REM  to the Morvalon directory and execute the program.",
	"REM",
	"REM  CD C:\\MRV",
	"REM  MORVDEMO.EXE",
};

// MORVDEMO.BAT for C:\MRV.
inline const std::vector<std::string> MORVDEMO_C_MRV = {
	"ECHO OFF",
	"REM",
	"REM  This batch file sets up the environment",
	"REM  and executes MORVALON 3D.",
	"REM",
	"SET mvt=C:\\",
	"REM",
	"REM  If you unREM the following two SET commands Morvalon will use",
	"REM  the variables to try to find models and image maps when the",
	"REM  embedded drive/path combination do not lead anywhere.",
	"REM  Use MVV=to change all unsatisfied references to another drive",
	"REM      SET mvv=C:\\",
	"REM  Use MVP=to change all unsatisfied references to another path",
	"REM      SET mvp=C:\\MRV\\",
	"REM  Note: the last \"\\\" ",
	"REM",
	"C:",
	"CD \\MRV",
	"MORVDEMO.EXE",
};

// The AUTOEXEC.BAT of the fault runs, and its copy for an installation to C:\MRV.
inline const std::string PATH_DOS_AUTOEXEC_BAT = "PATH C:\\DOS\r\n";

inline std::string expected_autoexec_mrv_path_dos()
{
	std::vector<std::string> lines = {"SET mvt=C:\\", "PATH C:\\DOS;C:\\MRV\\TOOLS;"};

	lines.insert(lines.end(), NOTES_C_MRV.begin(), NOTES_C_MRV.end());
	return crlf_lines(lines);
}

#endif
